// What every backend's window keeps for the program until it acts on it: the handlers the program
// registered, the delivery of window, page and input events to them, the close-request flow and
// the rule for what the top frame may show. What is the engine's own (the native window, the
// webview, its timers and the main thread's queue) stays in the backend, which derives from this
// with its own type and supplies three members:
//
//   void post(std::function<void()> work);   any thread: runs `work` on the main thread, at once
//                                            when called there, else from the main loop's queue
//   void after(std::chrono::milliseconds delay, std::function<void()> then);
//                                            main thread: runs `then` there once `delay` is over,
//                                            while the event loop runs on meanwhile
//   void close_now();                        main thread: closes the native window for good
//
// Threads: alive() from any thread. Registrations from any thread reach the main thread through
// post(); the lists, the close state and every delivery belong to the main thread, so the object
// holds no lock.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log.hpp"
#include "shell/local_origin.hpp"
#include "shell/navigation_rule.hpp"
#include "shell/shell.hpp"

namespace sorvik::shell {

template <typename Derived>
class WindowBase : public Window, public std::enable_shared_from_this<Derived> {
  public:
    void on_window_event(std::function<void(const WindowEvent&)> handler) override {
        keep(&WindowBase::window_handlers_, std::move(handler));
    }
    void listen(std::string event_name, std::function<void(std::string)> handler) override {
        derived().post([self = this->shared_from_this(), event_name = std::move(event_name),
                        handler = std::move(handler)]() mutable {
            self->listeners_[std::move(event_name)].push_back(std::move(handler));
        });
    }
    void on_page_loaded(std::function<void(const std::string&)> handler) override {
        keep(&WindowBase::page_loaded_handlers_, std::move(handler));
    }
    void on_page_committed(std::function<void(const std::string&)> handler) override {
        keep(&WindowBase::page_committed_handlers_, std::move(handler));
    }
    void on_user_input(std::function<void()> handler) override {
        keep(&WindowBase::input_handlers_, std::move(handler));
    }
    void on_audio_playing(std::function<void(bool)> handler) override {
        keep(&WindowBase::audio_handlers_, std::move(handler));
    }

    // One close at a time: a request while one is already held open changes nothing, whether it
    // comes from the system, the page or the program.
    void delay_close(std::chrono::milliseconds delay, std::function<void()> then) override {
        derived().post([self = this->shared_from_this(), delay, then = std::move(then)]() mutable {
            if (!self->alive_ || self->close_pending_) return;
            self->close_pending_ = true;
            self->derived().after(delay, [self, then = std::move(then)] {
                if (then) then();
                if (!self->alive_) return;
                self->close_confirmed_ = true;
                self->derived().close_now();
            });
        });
    }

    // Any thread.
    bool alive() const { return alive_; }

    // Main thread. Runs once when the window is destroyed.
    void on_destroyed(std::function<void()> callback) {
        destroyed_callbacks_.push_back(std::move(callback));
    }
    // Main thread. Hands a page event to its listeners.
    void deliver_page_event(const std::string& name, const std::string& payload) {
        auto it = listeners_.find(name);
        if (it == listeners_.end()) return;
        // A handler may register another; iterate over what was there when the event came.
        const auto handlers = it->second;
        for (const auto& handler : handlers) handler(payload);
    }

  protected:
    WindowBase() = default;

    // Any thread: `work` on the main thread while the window lives; an error once it is gone.
    Result<void> on_main(std::function<void(Derived&)> work) {
        if (!alive_) return make_error("the window is closed");
        derived().post([self = this->shared_from_this(), work = std::move(work)] {
            // The window may have gone between the hand-over and now.
            if (self->alive_) work(*self);
        });
        return {};
    }

    // Main thread, from the engine's events. Each handler list is copied first: a handler may
    // register another, which then hears the next event, not this one.
    void deliver_window_event(const WindowEvent& event) { notify(window_handlers_, event); }
    // The top frame's load of `uri` failed. True when the
    // program's notice takes the place of the engine's own page for it, which the engine then must
    // not show.
    bool deliver_load_failed(std::string uri, LoadFailure failure) {
        WindowEvent event{WindowEventKind::LoadFailed};
        event.load_failure = failure;
        event.address = std::move(uri);
        deliver_window_event(event);
        return shows_unreachable_notice(failure);
    }
    void deliver_page_committed(const std::string& uri) { notify(page_committed_handlers_, uri); }
    void deliver_page_loaded(const std::string& uri) { notify(page_loaded_handlers_, uri); }
    void deliver_user_input() { notify(input_handlers_); }
    void deliver_audio_playing(bool playing) { notify(audio_handlers_, playing); }

    // Main thread, when the system (or the page) asks to close the window: true while the close
    // is held open for the program, false when the window may close now. The program hears the
    // first request only; the close it confirmed goes through.
    bool hold_close_request() {
        if (close_confirmed_) return false;
        if (close_pending_) return true;
        deliver_window_event({WindowEventKind::CloseRequested});
        // delay_close from a handler runs at once on this thread and marks the close pending.
        return close_pending_;
    }

    // Main thread, before the top frame shows `uri`: whether it may (navigation_rule.hpp). A
    // refusal is printed.
    bool top_frame_may_show(std::string_view uri) {
        const TopFrameVerdict verdict = top_frame_verdict(uri, kLocalOrigin);
        if (!verdict.shown) log_line(verdict.refusal);
        return verdict.shown;
    }

    // Main thread, once, when the native window is gone: every handler hears it as an event of
    // no particular kind, then the destroyed callbacks run.
    void window_destroyed() {
        alive_ = false;
        deliver_window_event({WindowEventKind::Other});
        const auto callbacks = std::move(destroyed_callbacks_);
        destroyed_callbacks_.clear();
        for (const auto& callback : callbacks) callback();
    }

  private:
    Derived& derived() { return static_cast<Derived&>(*this); }

    template <typename Handler>
    void keep(std::vector<Handler> WindowBase::*list, Handler handler) {
        derived().post([self = this->shared_from_this(), list, handler = std::move(handler)]() mutable {
            (static_cast<WindowBase&>(*self).*list).push_back(std::move(handler));
        });
    }
    template <typename Handler, typename... Args>
    static void notify(const std::vector<Handler>& list, const Args&... args) {
        const auto handlers = list;
        for (const auto& handler : handlers) handler(args...);
    }

    std::atomic<bool> alive_{true};

    // Everything below belongs to the main thread.
    std::vector<std::function<void(const WindowEvent&)>> window_handlers_;
    std::vector<std::function<void()>> destroyed_callbacks_;
    std::vector<std::function<void(const std::string&)>> page_loaded_handlers_;
    std::vector<std::function<void(const std::string&)>> page_committed_handlers_;
    std::vector<std::function<void()>> input_handlers_;
    std::vector<std::function<void(bool)>> audio_handlers_;
    std::map<std::string, std::vector<std::function<void(std::string)>>, std::less<>> listeners_;
    bool close_pending_ = false;
    bool close_confirmed_ = false;
};

}  // namespace sorvik::shell
