// One top-level Win32 window with its WebView2 controller, as the core sees it (shell::Window), on
// WindowBase: this file only moves what Win32 and the runtime report into it, and the program's
// requests into them. Win32 and WebView2 are touched only on the UI thread; other threads hand
// their requests over through the UiThread, and the object holds no lock: its state belongs to the
// UI thread.
//
// The window exists before its webview: the runtime creates the controller asynchronously, and
// attach() hands it over. Until then scripts are dropped, as they would be on a page that is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "shell/window_base.hpp"
#include "shell/webview2/com.hpp"
#include "shell/webview2/ui_thread.hpp"

namespace sorvik::shell::webview2 {

class WebView2Window final : public WindowBase<WebView2Window> {
  public:
    // UI thread. Registers the window class of that name (once a process) with the icon given.
    static Result<void> register_class(const std::wstring& class_name, std::string_view icon_png);
    // UI thread. Creates the window of that class, sized and centred as `spec` asks, not shown.
    static Result<std::shared_ptr<WebView2Window>> create(const std::wstring& class_name,
                                                          const WindowSpec& spec,
                                                          std::shared_ptr<UiThread> ui);

    // shell::Window
    Result<void> evaluate_script(std::string script) override;
    Result<void> load(std::string uri) override;
    Result<void> set_always_on_top(bool on) override;
    Result<void> set_decorations(bool on) override;
    Result<void> set_skip_taskbar(bool skip) override;
    void after_first_paint(std::chrono::milliseconds at_most, std::function<void()> then) override;

    // UI thread. Shows the window as `spec` asked (maximised or restored).
    void show(const WindowSpec& spec);
    // UI thread. Takes over the controller: sizes it to the window, follows the webview's page
    // and audio events, and holds its top frame to the navigation rule. The backend's other parts
    // add their own handlers to the same webview.
    Result<void> attach(ComPtr<ICoreWebView2Controller> controller);
    // UI thread, while attached.
    ICoreWebView2* webview() const { return webview_.Get(); }
    HWND hwnd() const { return hwnd_; }

    // UI thread. Counts the documents the top frame has committed: an answer meant for one
    // document never reaches the next.
    std::uint64_t document() const { return document_; }
    // The address of the document shown now; empty before the first.
    std::string current_address() const;

  private:
    friend class WindowBase<WebView2Window>;
    WebView2Window(HWND hwnd, std::shared_ptr<UiThread> ui) : hwnd_(hwnd), ui_(std::move(ui)) {}

    // What WindowBase asks of the engine.
    void post(std::function<void()> work) { ui_->run(std::move(work)); }
    void after(std::chrono::milliseconds delay, std::function<void()> then);
    void close_now() { DestroyWindow(hwnd_); }

    static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void navigation_completed(UINT64 navigation, ICoreWebView2NavigationCompletedEventArgs* args);
    void process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    void fit_webview();
    void poll_input();
    void first_paint_reached();
    void destroyed();

    HWND hwnd_;
    std::shared_ptr<UiThread> ui_;
    // Keeps this object alive for as long as Win32 can call its window procedure.
    std::shared_ptr<WebView2Window> self_;

    // Everything below is touched on the UI thread only.
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> webview_;
    SIZE min_size_{};  // logical pixels
    RECT last_rect_{-1, -1, -1, -1};
    std::uint64_t document_ = 0;
    // The navigation whose document has committed: its completion is a finished load.
    std::uint64_t committed_navigation_ = 0;
    bool has_committed_navigation_ = false;
    // The navigation started last, and where it goes now.
    UINT64 started_navigation_ = 0;
    std::string started_address_;
    DWORD last_input_tick_ = 0;
    bool skipping_taskbar_ = false;
    bool painted_ = false;  // the first navigation has finished
    // One-shot timers by id (from 100 up; the input poll has an id of its own).
    std::map<UINT_PTR, std::function<void()>> timers_;
    UINT_PTR next_timer_ = 100;
    // Waits for the first paint, each ended by its timer or the paint, whichever comes first.
    struct FirstPaintWait {
        UINT_PTR timer;
        std::shared_ptr<std::function<void()>> then;  // emptied by whichever runs it
    };
    std::vector<FirstPaintWait> first_paint_waits_;
};

}  // namespace sorvik::shell::webview2
