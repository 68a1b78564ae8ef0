// The application shell as the rest of the program sees it: the application (start, single
// instance, run, quit), windows found by label, scripts evaluated in their pages, window and page
// events. One backend per webview implements it (src/shell/<engine>/); the program depends only on
// these interfaces. Every member is pure: a backend that cannot offer one says so in its own
// implementation, where a reader sees it.
//
// Threads. "Main thread" is the thread that runs the backend's event loop; the webview may only be
// touched there. Members marked "any thread" hand their work to the main thread and return at
// once; members marked "main thread" are called there by the backend (handlers) or must be called
// there by the program (set-up).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"
#include "shell/load_failure.hpp"
#include "shell/request_identity.hpp"

namespace sorvik::shell {

enum class WindowEventKind {
    Resized,
    Moved,
    Focused,
    Blurred,
    CloseRequested,
    // The process that ran the page is gone: the window still shows the page's last frame, and
    // nothing in it answers until something is loaded again.
    PageProcessEnded,
    // The top frame's load of a document failed: the window shows what it had (the page before,
    // or what had come of the new one), and for a failure that shows_unreachable_notice
    // (load_failure.hpp) names, nothing of the engine's own, so that the program can show its
    // notice. Never for a frame's load.
    LoadFailed,
    Other
};

// Why the page's process ended.
enum class PageProcessEnd {
    Crashed,      // a fault in it, or killed from outside (the kernel, a signal)
    MemoryLimit,  // over the memory the engine allows it
    Ended,        // ended on request: by this program through the engine, or by the system's user
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Other;
    // PageProcessEnded only: why.
    PageProcessEnd process_end = PageProcessEnd::Crashed;
    // PageProcessEnded: the address of the page the window showed then. LoadFailed: the address
    // whose load failed (after any redirect the engine followed).
    std::string address{};
    // LoadFailed only: why.
    LoadFailure load_failure = LoadFailure::Other;
};

// The main window as the program wants it. The values are the program's (src/app/), not a
// backend's: a backend only carries them out.
struct WindowSpec {
    std::string label;
    std::string title;
    int width = 0;  // inner size when restored
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool maximized = false;
    bool decorated = true;
    std::string_view icon_png;  // compiled in; empty for none
    std::string start_url;
};

// One window and its page. Whatever asks it to go somewhere (a link, a script, a redirect, the
// program's own load), its top frame shows only what top_frame_verdict (navigation_rule.hpp)
// allows: the program's origin, https pages and this machine's http pages. A refused address is
// never shown, and one line says so; the page shown stays. Backends derive from WindowBase
// (window_base.hpp), which keeps the handlers, the close flow and this rule once for all engines.
class Window {
  public:
    virtual ~Window() = default;

    // Any thread. Hands the script to the page; the result says only whether it was handed over.
    virtual Result<void> evaluate_script(std::string script) = 0;

    // Any thread. Opens `uri` in the window as a followed link would (a GET of that address, with
    // the identity and the document-start scripts as on any load); after the page's process has
    // ended, the engine starts a new one for it. The result says only whether it was handed over.
    virtual Result<void> load(std::string uri) = 0;

    // Any thread. The result says only whether the request was handed over.
    virtual Result<void> set_always_on_top(bool on) = 0;
    virtual Result<void> set_decorations(bool on) = 0;
    virtual Result<void> set_skip_taskbar(bool skip) = 0;

    // Registration from any thread; a registration made off the main thread takes effect once the
    // main thread has run it. Handlers run on the main thread for the rest of the run.
    //
    // Every window event.
    virtual void on_window_event(std::function<void(const WindowEvent&)> handler) = 0;
    // The payload (JSON text) of each page event of that name.
    virtual void listen(std::string event_name,
                        std::function<void(std::string payload)> handler) = 0;
    // Each time the top frame finishes loading a document, with that document's address.
    virtual void on_page_loaded(std::function<void(const std::string& uri)> handler) = 0;
    // Each time the top frame commits to a new document, with its address, before that document's
    // scripts run.
    virtual void on_page_committed(std::function<void(const std::string& uri)> handler) = 0;
    // Each input the windowing toolkit delivers to the page: a key or button pressed, scrolling,
    // pointer motion, a touch. Never for events a page script makes, so no page can pass for a
    // learner.
    virtual void on_user_input(std::function<void()> handler) = 0;
    // When the page starts (true) or stops (false) playing audio.
    virtual void on_audio_playing(std::function<void(bool playing)> handler) = 0;

    // Any thread. Runs `then` once on the main thread, after the window has first drawn the page
    // now loading, or after `at_most` if it never draws. Start-up work that the first sight of
    // the page need not wait for goes here. Dropped if the window is gone by then.
    virtual void after_first_paint(std::chrono::milliseconds at_most, std::function<void()> then) = 0;

    // Main thread, from a close-requested handler: the window stays open for `delay` while the
    // event loop runs on, so the page can still call the program (a closing save), then `then`
    // runs on the main thread and the window closes. Once a close is held open, further close
    // requests (the system's, the page's window.close(), another delay_close) change nothing.
    virtual void delay_close(std::chrono::milliseconds delay, std::function<void()> then) = 0;
};

// One answer per page call: the success value as JSON text, or the error text. Any thread.
using PageReply = std::function<void(Result<std::string>)>;

// Takes a page call and answers through the reply, or gives it back (false) when no command has
// that name; the bridge then rejects the call itself. Called on the main thread.
using PageCallHandler =
    std::function<bool(std::string_view command, nlohmann::json args, PageReply reply)>;

class WindowFinder {
  public:
    virtual ~WindowFinder() = default;
    // Any thread. Nothing when no window of that label exists (any more).
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
};

// The program's one application: its main window, the page bridge to the program's own pages and
// the identity for the platform's pages. The set-up members are called on the main thread before
// run(); run() returns when the application has ended.
class Application : public WindowFinder {
  public:
    // Where the bridge hands the page calls of the program's own pages.
    virtual void set_page_call_handler(PageCallHandler handler) = 0;
    // Runs once on the main thread in the instance that opens the window, right before it does:
    // the last moment to hand the engine what it must know from the first request on. A second
    // start that hands over to the running instance never runs it.
    virtual void set_before_window(std::function<void(Application&)> hook) = 0;
    // The identity for every page and request of the platform origin; from the before-window
    // hook at the latest.
    virtual void set_page_identity(PageIdentity identity) = 0;
    // Runs once on the main thread when the main window exists and its first document has
    // committed, so that scripts evaluated there reach the first page rather than a blank one.
    virtual void set_setup_hook(std::function<void(Application&)> hook) = 0;
    // Every finished load of the main window, with its address, on the main thread.
    virtual void on_load_finished(std::function<void(const std::string& uri)> observer) = 0;

    // Main thread. Registers the application (a second start hands over to the running one, which
    // shows its window, and ends), opens the main window and runs the event loop until the
    // application ends; the process's exit status.
    virtual Result<int> run() = 0;
    // Any thread. Ends the event loop; run() then returns.
    virtual void quit() = 0;
};

}  // namespace sorvik::shell
