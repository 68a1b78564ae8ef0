// The application shell on GTK 3 and WebKitGTK: one GtkApplication with the main window, the
// program's local origin, the page bridge and the window finder the core uses.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "shell/request_identity.hpp"
#include "shell/shell.hpp"
#include "shell/webkitgtk/local_scheme.hpp"
#include "shell/webkitgtk/main_thread.hpp"
#include "shell/webkitgtk/web_window.hpp"

namespace sorvik::shell::gtk {

struct WindowSpec {
    std::string label = std::string(config::kMainWindowLabel);
    std::string title;
    int width = 1600;  // inner size when restored
    int height = 1000;
    int min_width = 1400;
    int min_height = 800;
    bool maximized = true;
    bool decorated = true;
    std::string_view icon_png;  // compiled in; empty for none
    std::string start_url = std::string(kLocalOrigin) + "/";
};

struct ShellConfig {
    std::string app_id;
    // A second start hands over to the running client and ends. Tests start many shells in one
    // process and turn it off.
    bool single_instance = true;
    WindowSpec window;
    LocalSite site;
    // The folder of the web process extension that adds the identity to requests; empty: none.
    std::string web_extensions_dir;
};

class GtkShell final : public WindowFinder {
  public:
    explicit GtkShell(ShellConfig config);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // Set before the shell starts.
    void set_page_call_handler(PageCallHandler handler) { page_calls_ = std::move(handler); }
    // Runs once on the main thread in the instance that opens the window, right before it does:
    // the last moment to hand the engine what it must know from the first request on.
    void set_before_window(std::function<void(GtkShell&)> hook) { before_window_ = std::move(hook); }
    // The identity for every page and request of the platform origin; set before the window is
    // created (from the before-window hook at the latest).
    void set_page_identity(PageIdentity identity) { page_identity_ = std::move(identity); }
    // Runs once on the main thread when the main window exists and its first document has
    // committed, so that scripts evaluated there reach the first page rather than the blank one
    // before it.
    void set_setup_hook(std::function<void(GtkShell&)> hook) { setup_hook_ = std::move(hook); }
    // Every finished load of the main window, with its address (tests and benchmarks).
    void on_load_finished(std::function<void(const std::string&)> observer) {
        load_finished_ = std::move(observer);
    }

    // Runs the event loop until the application ends; the process's exit status.
    Result<int> run();
    // Registers and creates the window without running the loop: the caller iterates the default
    // main context itself (tests).
    Result<void> start();

    std::shared_ptr<Window> find_window(std::string_view label) override;
    // Main thread: the main window while it exists.
    std::shared_ptr<WebViewWindow> main_window() const;

    struct Impl;

  private:
    Result<void> register_application();
    void create_main_window();
    void run_setup_once();

    ShellConfig config_;
    MainThread main_thread_;
    PageCallHandler page_calls_;
    std::function<void(GtkShell&)> before_window_;
    std::optional<PageIdentity> page_identity_;
    std::function<void(GtkShell&)> setup_hook_;
    std::function<void(const std::string&)> load_finished_;
    std::unique_ptr<Impl> impl_;

    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<WebViewWindow>, std::less<>> windows_;
};

}  // namespace sorvik::shell::gtk
