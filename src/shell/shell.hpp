// The application shell as the rest of the program sees it: windows found by label, scripts
// evaluated in their pages, window and page events. One backend per webview implements it; the
// core depends only on these interfaces.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace sorvik::shell {

enum class WindowEventKind { Resized, Moved, Focused, Blurred, CloseRequested, Other };

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Other;
};

class Window {
  public:
    virtual ~Window() = default;

    // Hands the script to the page on the main thread; the result says only whether it was
    // handed over. Safe to call from any thread.
    virtual Result<void> evaluate_script(std::string script) = 0;

    virtual Result<void> set_always_on_top(bool on) = 0;
    virtual Result<void> set_decorations(bool on) = 0;
    virtual Result<void> set_skip_taskbar(bool skip) = 0;

    // Called on the main thread for every window event, for the rest of the run.
    virtual void on_window_event(std::function<void(const WindowEvent&)> handler) = 0;
    // Called with the payload (JSON text) of each page event of that name.
    virtual void listen(std::string event_name,
                        std::function<void(std::string payload)> handler) = 0;
    // Called on the main thread each time the top frame finishes loading a document, with that
    // document's address, for the rest of the run. A backend that cannot tell never calls it.
    virtual void on_page_loaded(std::function<void(const std::string& uri)> handler) {
        (void)handler;
    }

    // Called on the main thread each time the top frame commits to a new document, with its
    // address, before that document's scripts run.
    virtual void on_page_committed(std::function<void(const std::string& uri)> handler) = 0;
    // Called on the main thread for each input the windowing toolkit delivers to the page: a key
    // or button pressed, scrolling, pointer motion, a touch. Never for events a page script makes,
    // so no page can pass for a learner.
    virtual void on_user_input(std::function<void()> handler) = 0;
    // Called on the main thread when the page starts (true) or stops (false) playing audio.
    virtual void on_audio_playing(std::function<void(bool playing)> handler) = 0;

    // Runs `then` once on the main thread, after the window has first drawn the page now loading,
    // or after `at_most` if it never draws. Start-up work that the first sight of the page need
    // not wait for goes here. Dropped if the window is gone by then.
    virtual void after_first_paint(std::chrono::milliseconds at_most, std::function<void()> then) = 0;

    // The origin of the program's own pages as they see it in `location.origin`.
    virtual std::string local_origin() const { return {}; }

    // For a close-requested handler: the window stays open for `delay` while the event loop runs
    // on, so the page can still call the program (a closing save), then `then` runs on the main
    // thread and the window closes. A backend without that ability waits in place.
    virtual void delay_close(std::chrono::milliseconds delay, std::function<void()> then) {
        std::this_thread::sleep_for(delay);
        then();
    }
};

// One answer per page call: the success value as JSON text, or the error text.
using PageReply = std::function<void(Result<std::string>)>;

// Takes a page call and answers through the reply, or gives it back (false) when no command has
// that name; the shell then rejects the call itself.
using PageCallHandler =
    std::function<bool(std::string_view command, nlohmann::json args, PageReply reply)>;

class WindowFinder {
  public:
    virtual ~WindowFinder() = default;
    // Nothing when no window of that label exists (any more).
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
};

}  // namespace sorvik::shell
