// The real WebKitGTK shell and the real command router in one test process: a main window on the
// local origin (with extra test pages), a test AppState whose platform origin is a stand-in
// server, and helpers that run page code and wait on the event loop with a bound.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "device/device_info.hpp"
#include "command_router.hpp"
#include "embedded_file.hpp"
#include "shell/webkitgtk/application.hpp"

namespace sorvik::test {

using namespace std::chrono_literals;

struct HarnessOptions {
    std::string platform_origin = "https://platform.invalid";
    // Extra files of the local origin, by path ("/page.html").
    std::map<std::string, std::string> local_pages{};
    // The dashboard (or placeholder) the program embeds, under its own paths.
    bool with_client_files = false;
    std::string start_url = "sorvik://localhost/";
    // Top-level navigations to this origin go to the stand-in platform instead, with the same path
    // and query (the dashboard's platform address is compiled in). Empty: none.
    std::string rerouted_origin{};
    // A window of this inner size, restored and without the product's minimum size; 0: the
    // product's window (maximised).
    int width = 0;
    int height = 0;
    // The identity the engine hands out from the first request on, as the program sets it up (the
    // web process extension from the build tree and the document-start script); none: only what
    // a test evaluates itself.
    std::optional<DeviceInfo> engine_identity{};
    // Where the web view keeps cookies, storage and its cache; none: nothing outlives the shell.
    std::optional<shell::gtk::WebsiteDataFolders> website_data{};
};

struct ScriptResult {
    bool ok = false;
    nlohmann::json value;  // the script's value, as JSON
    std::string error;     // the exception's message when !ok
};

class ShellHarness {
  public:
    explicit ShellHarness(HarnessOptions options);
    ~ShellHarness();

    // Starts the shell and waits for the first page to finish loading.
    bool start(std::chrono::milliseconds timeout = 10s);
    // Navigates the main window and waits for that load to finish.
    bool load(const std::string& url, std::chrono::milliseconds timeout = 10s);

    // Runs `body` as the body of an async function in the page's own world; a returned promise is
    // awaited. Bounded by `timeout`.
    ScriptResult run(const std::string& body, std::chrono::milliseconds timeout = 5s);

    // Iterates the event loop until `done` or the time is up; the last value of `done`.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void pump(std::chrono::milliseconds duration);
    // Polls a page expression until it is true; whether it became true in time.
    bool wait_for_page(const std::string& condition, std::chrono::milliseconds timeout = 10s);
    // A click of the mouse `button` through the X server, as a learner's, at the middle of the
    // first element the CSS selector finds; false when there is none or xdotool failed.
    bool click(const std::string& selector, int button = 1);

    shell::gtk::GtkShell& shell() { return *shell_; }
    std::shared_ptr<shell::gtk::WebViewWindow> window() { return shell_->main_window(); }
    AppState& state() { return state_; }
    RunFlag running() const { return running_; }
    const std::string& platform_origin() const { return options_.platform_origin; }

    // Writes what the view shows now as a PNG file; false when WebKit gave no image in time.
    bool snapshot(const std::string& png_path, std::chrono::milliseconds timeout = 5s);
    // The addresses of the rerouted navigations, as the page asked for them.
    std::vector<std::string> rerouted() const { return rerouted_; }

    // Every page call that reached the router, by name.
    std::vector<std::string> routed() const;
    int loads_finished() const { return loads_finished_; }

  private:
    static gboolean reroute(WebKitWebView* view, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type, gpointer self);

    HarnessOptions options_;
    std::vector<EmbeddedFile> files_;
    AppState state_;
    RunFlag running_ = make_run_flag();
    std::unique_ptr<shell::gtk::GtkShell> shell_;
    std::unique_ptr<CommandRouter> router_;
    mutable std::mutex routed_mutex_;
    std::vector<std::string> routed_;
    int loads_finished_ = 0;
    std::vector<std::string> rerouted_;
};

}  // namespace sorvik::test
