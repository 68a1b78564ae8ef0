// What every backend's application keeps for the program until it acts on it: the hooks and the
// identity handed over before run(), the setup hook that runs once, and the windows by label that
// other threads look up. What is the engine's own (the loop, the window, the webview) stays in the
// backend, which derives from this with its window type.
//
// Threads: the setters and run_setup_once on the main thread, before and during run();
// find_window and window() from any thread, under the map's own lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace sorvik::shell {

template <typename WindowType>
class ApplicationBase : public Application {
  public:
    void set_page_call_handler(PageCallHandler handler) override { page_calls_ = std::move(handler); }
    void set_before_window(std::function<void(Application&)> hook) override {
        before_window_ = std::move(hook);
    }
    void set_page_identity(PageIdentity identity) override { page_identity_ = std::move(identity); }
    void set_setup_hook(std::function<void(Application&)> hook) override {
        setup_hook_ = std::move(hook);
    }
    void on_load_finished(std::function<void(const std::string&)> observer) override {
        load_finished_ = std::move(observer);
    }
    std::shared_ptr<Window> find_window(std::string_view label) override { return window(label); }

    // Any thread: the window of that label while it exists.
    std::shared_ptr<WindowType> window(std::string_view label) const {
        std::lock_guard lock(windows_mutex_);
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second;
    }

  protected:
    // Main thread.
    void add_window(std::string label, std::shared_ptr<WindowType> window) {
        std::lock_guard lock(windows_mutex_);
        windows_[std::move(label)] = std::move(window);
    }
    void remove_window(std::string_view label) {
        std::lock_guard lock(windows_mutex_);
        if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
    }
    // Main thread: the before-window hook, once, right before the main window is created.
    void run_before_window() {
        if (before_window_) before_window_(*this);
    }
    // Main thread: the setup hook, the first time only.
    void run_setup_once() {
        if (setup_done_) return;
        setup_done_ = true;
        if (setup_hook_) setup_hook_(*this);
    }
    // Main thread: hands a page call to the program; false when it has no handler for it.
    bool route_page_call(std::string_view command, nlohmann::json args, PageReply reply) {
        return page_calls_ && page_calls_(command, std::move(args), std::move(reply));
    }

    std::optional<PageIdentity> page_identity_;
    std::function<void(const std::string&)> load_finished_;

  private:
    PageCallHandler page_calls_;
    std::function<void(Application&)> before_window_;
    std::function<void(Application&)> setup_hook_;
    bool setup_done_ = false;

    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<WindowType>, std::less<>> windows_;
};

}  // namespace sorvik::shell
