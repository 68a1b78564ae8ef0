// The application shell on GTK 3 and WebKitGTK: one GtkApplication with the main window, the
// program's local origin, the page bridge and the window finder the core uses. The threads of
// its members are those of shell::Application; the window map (ApplicationBase) is the one state
// other threads read, under its own lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "shell/application_base.hpp"
#include "shell/rendering_path.hpp"
#include "shell/request_identity.hpp"
#include "shell/shell.hpp"
#include "shell/webkitgtk/local_scheme.hpp"
#include "shell/webkitgtk/main_thread.hpp"
#include "shell/webkitgtk/web_window.hpp"
#include "shell/webkitgtk/website_data.hpp"

namespace sorvik::shell::gtk {

struct ShellConfig {
    std::string app_id;
    // A second start hands over to the running client and ends. Tests start many shells in one
    // process and turn it off.
    bool single_instance = true;
    WindowSpec window;
    LocalSite site;
    // The folder of the web process extension that adds the identity to requests; empty: none.
    std::string web_extensions_dir;
    // Unset: chosen by the GL renderer (rendering_path.hpp). Benchmarks set it to compare both.
    std::optional<RenderingPath> rendering_path;
    // Where the web view keeps cookies, storage and its cache between runs, as a browser profile
    // does; unset: nothing outlives the run (tests).
    std::optional<WebsiteDataFolders> website_data;
    // The platform's origin: a new window asked for there opens in the main window.
    std::string platform_origin;
};

class GtkShell final : public ApplicationBase<WebViewWindow> {
  public:
    // Main thread: the one that will run the event loop.
    explicit GtkShell(ShellConfig config);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    Result<int> run() override;
    void quit() override;

    // Registers and creates the window without running the loop: the caller iterates the default
    // main context itself (tests). Main thread.
    Result<void> start();
    // Main thread: the main window while it exists.
    std::shared_ptr<WebViewWindow> main_window() const;

    struct Impl;

  private:
    Result<void> register_application();
    void create_main_window();
    void choose_rendering_path(WebKitSettings* settings);

    ShellConfig config_;
    MainThread main_thread_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sorvik::shell::gtk
