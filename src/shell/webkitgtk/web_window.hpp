// One top-level window with its web view, as the core sees it (shell::Window), on WindowBase:
// this file only moves what GTK and WebKit report into it, and the program's requests into them.
// GTK and WebKit are touched only on the main thread; other threads hand their requests over to
// it through MainThread::run, and the object holds no lock: its state belongs to the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.hpp"
#include "shell/window_base.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/main_thread.hpp"

namespace sorvik::shell::gtk {

class WebViewWindow final : public WindowBase<WebViewWindow> {
  public:
    // Takes a window and view that already exist (the view inside the window) and follows their
    // signals until the window is destroyed. Main thread only.
    static std::shared_ptr<WebViewWindow> attach(GtkWindow* window, WebKitWebView* view,
                                                 MainThread main_thread);

    Result<void> evaluate_script(std::string script) override;
    Result<void> load(std::string uri) override;
    Result<void> set_always_on_top(bool on) override;
    Result<void> set_decorations(bool on) override;
    Result<void> set_skip_taskbar(bool skip) override;
    void after_first_paint(std::chrono::milliseconds at_most, std::function<void()> then) override;

    // Main thread only, and only while alive().
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }

  private:
    friend class WindowBase<WebViewWindow>;
    WebViewWindow(GtkWindow* window, WebKitWebView* view, MainThread main_thread)
        : window_(window), view_(view), view_ref_(retain(view)), main_(main_thread) {}

    // What WindowBase asks of the engine.
    void post(std::function<void()> work) { main_.run(std::move(work)); }
    void after(std::chrono::milliseconds delay, std::function<void()> then);
    void close_now() { gtk_window_close(window_); }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self);
    static gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                   GTlsCertificateFlags, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_view_event(GtkWidget*, GdkEvent* event, gpointer self);
    static void on_audio_notify(GObject*, GParamSpec*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self);

    GtkWindow* window_;
    WebKitWebView* view_;
    GObjectPtr<WebKitWebView> view_ref_;  // released on the main thread when the window goes
    MainThread main_;
    // Keeps this object alive for as long as GTK can call its signal handlers.
    std::shared_ptr<WebViewWindow> self_;

    // Main thread only.
    int last_x_ = -1, last_y_ = -1, last_width_ = -1, last_height_ = -1;
};

}  // namespace sorvik::shell::gtk
