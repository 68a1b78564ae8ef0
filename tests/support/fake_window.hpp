// A stand-in for the shell's main window: records the scripts handed to it and can be told to
// refuse them, or to be gone.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/shell.hpp"

namespace sorvik::test {

class FakeWindow : public shell::Window {
  public:
    Result<void> evaluate_script(std::string script) override {
        std::lock_guard lock(mutex_);
        if (!refusal_.empty()) return make_error(refusal_);
        scripts_.push_back(std::move(script));
        return {};
    }
    Result<void> load(std::string uri) override {
        std::lock_guard lock(mutex_);
        if (!refusal_.empty()) return make_error(refusal_);
        loads_.push_back(std::move(uri));
        return {};
    }
    Result<void> set_always_on_top(bool) override { return {}; }
    Result<void> set_decorations(bool) override { return {}; }
    Result<void> set_skip_taskbar(bool) override { return {}; }
    void on_window_event(std::function<void(const shell::WindowEvent&)> handler) override {
        window_events.push_back(std::move(handler));
    }
    void listen(std::string name, std::function<void(std::string)> handler) override {
        listeners.emplace_back(std::move(name), std::move(handler));
    }
    void on_page_committed(std::function<void(const std::string&)> handler) override {
        page_committed = std::move(handler);
    }
    void on_user_input(std::function<void()> handler) override { user_input = std::move(handler); }
    void on_audio_playing(std::function<void(bool)> handler) override {
        audio_playing = std::move(handler);
    }
    void on_page_loaded(std::function<void(const std::string&)> handler) override {
        page_loaded = std::move(handler);
    }
    // Drawn at once.
    void after_first_paint(std::chrono::milliseconds, std::function<void()> then) override { then(); }
    // Nothing to keep open: the wait passes in place.
    void delay_close(std::chrono::milliseconds delay, std::function<void()> then) override {
        std::this_thread::sleep_for(delay);
        then();
    }

    // What the program registered, for the test to call as the shell would.
    std::vector<std::function<void(const shell::WindowEvent&)>> window_events;
    std::vector<std::pair<std::string, std::function<void(std::string)>>> listeners;
    std::function<void(const std::string&)> page_committed;
    std::function<void(const std::string&)> page_loaded;
    std::function<void()> user_input;
    std::function<void(bool)> audio_playing;

    void refuse_with(std::string error) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(error);
    }
    std::vector<std::string> scripts() const {
        std::lock_guard lock(mutex_);
        return scripts_;
    }
    // Every address handed to load(), in order; those from the `from`-th on.
    std::vector<std::string> loads(std::size_t from = 0) const {
        std::lock_guard lock(mutex_);
        return {loads_.begin() + static_cast<long>(std::min(from, loads_.size())), loads_.end()};
    }
    std::size_t load_count() const {
        std::lock_guard lock(mutex_);
        return loads_.size();
    }
    // As the shell does: every window-event handler, and every listener of that page event.
    void raise(const shell::WindowEvent& event) const {
        for (const auto& handler : window_events) handler(event);
    }
    void emit(const std::string& name, const std::string& payload) const {
        for (const auto& [listened, handler] : listeners)
            if (listened == name) handler(payload);
    }

  private:
    mutable std::mutex mutex_;
    std::string refusal_;
    std::vector<std::string> scripts_;
    std::vector<std::string> loads_;
};

class FakeWindows : public shell::WindowFinder {
  public:
    std::shared_ptr<shell::Window> find_window(std::string_view label) override {
        if (label != "main") return nullptr;
        return main;
    }
    std::shared_ptr<FakeWindow> main = std::make_shared<FakeWindow>();
};

}  // namespace sorvik::test
