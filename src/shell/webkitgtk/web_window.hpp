// One top-level window with its web view, as the core sees it (shell::Window). GTK and WebKit are
// touched only on the main thread; other threads hand their requests over to it through
// MainThread::run, and the object holds no lock: its state belongs to the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/main_thread.hpp"

namespace sorvik::shell::gtk {

class WebViewWindow final : public Window, public std::enable_shared_from_this<WebViewWindow> {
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
    void on_window_event(std::function<void(const WindowEvent&)> handler) override;
    void listen(std::string event_name, std::function<void(std::string payload)> handler) override;
    void on_page_loaded(std::function<void(const std::string& uri)> handler) override;
    void on_page_committed(std::function<void(const std::string& uri)> handler) override;
    void on_user_input(std::function<void()> handler) override;
    void on_audio_playing(std::function<void(bool playing)> handler) override;
    std::string local_origin() const override;
    void delay_close(std::chrono::milliseconds delay, std::function<void()> then) override;
    void after_first_paint(std::chrono::milliseconds at_most, std::function<void()> then) override;

    // Main thread. Hands a page event to its listeners.
    void deliver_page_event(const std::string& name, const std::string& payload);
    // Main thread. Runs once when the window is destroyed.
    void on_destroyed(std::function<void()> callback) {
        destroyed_callbacks_.push_back(std::move(callback));
    }

    // Any thread.
    bool alive() const { return alive_; }
    // Main thread only, and only while alive().
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }

  private:
    WebViewWindow(GtkWindow* window, WebKitWebView* view, MainThread main_thread)
        : window_(window), view_(view), view_ref_(retain(view)), main_(main_thread) {}

    Result<void> on_main(std::function<void(WebViewWindow&)> work);
    void deliver_window_event(const WindowEvent& event);

    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_view_event(GtkWidget*, GdkEvent* event, gpointer self);
    static void on_audio_notify(GObject*, GParamSpec*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self);

    GtkWindow* window_;
    WebKitWebView* view_;
    GObjectPtr<WebKitWebView> view_ref_;  // released on the main thread when the window goes
    MainThread main_;
    std::atomic<bool> alive_{true};
    // Keeps this object alive for as long as GTK can call its signal handlers.
    std::shared_ptr<WebViewWindow> self_;

    // Everything below is touched on the main thread only; registrations from other threads reach
    // it through main_.run, like every other call from another thread.
    std::vector<std::function<void(const WindowEvent&)>> window_handlers_;
    std::vector<std::function<void()>> destroyed_callbacks_;
    std::vector<std::function<void(const std::string&)>> page_loaded_handlers_;
    std::vector<std::function<void(const std::string&)>> page_committed_handlers_;
    std::vector<std::function<void()>> input_handlers_;
    std::vector<std::function<void(bool)>> audio_handlers_;
    int last_x_ = -1, last_y_ = -1, last_width_ = -1, last_height_ = -1;
    bool close_pending_ = false;
    bool close_confirmed_ = false;
    std::map<std::string, std::vector<std::function<void(std::string)>>, std::less<>> listeners_;
};

}  // namespace sorvik::shell::gtk
