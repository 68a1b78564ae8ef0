// The application shell on Win32 and Microsoft Edge WebView2: the main window, the program's local
// origin, the page bridge and the window finder the core uses. The threads of its members are
// those of shell::Application; the window map (ApplicationBase) is the one state other threads
// read, under its own lock.
//
// Start-up: the window opens at once; the runtime then creates the environment and the
// controller asynchronously, from the message loop, and the first navigation follows.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "result.hpp"
#include "shell/application_base.hpp"
#include "shell/local_origin.hpp"
#include "shell/request_identity.hpp"
#include "shell/shell.hpp"
#include "shell/webview2/downloads.hpp"
#include "shell/webview2/engine.hpp"
#include "shell/webview2/new_windows.hpp"
#include "shell/webview2/permissions.hpp"
#include "shell/webview2/single_instance.hpp"
#include "shell/webview2/ui_thread.hpp"
#include "shell/webview2/web_window.hpp"

namespace sorvik::shell::webview2 {

struct ShellConfig {
    // The window class and the name of the single-instance lock.
    std::string app_id;
    // A second start hands over to the running client and ends. Tests start many shells in one
    // process and turn it off.
    bool single_instance = true;
    WindowSpec window;
    LocalSite site;
    // The runtime's profile: cache, cookies, storage (the local application-data folder).
    std::filesystem::path user_data_folder;
    // Developer tools, the whole right-click menu and zoom: off for learners, whose menu keeps
    // only its edit items.
    bool developer_tools = false;
    Engine engine;
    // The platform's origin: a new window asked for there opens in the main window.
    std::string platform_origin;
    // Where other sites and mail addresses of new windows go, and the page shown when the learner
    // asks for it in the browser.
    OpenOutside open_outside = open_with_desktop;
    // How a page's request for the camera, the microphone or notifications is put to the learner.
    AskPermission ask_permission = ask_in_task_dialog;
    // Where downloads go.
    DownloadsFolder downloads_folder = platform::downloads_folder;
};

class WebView2Shell final : public ApplicationBase<WebView2Window> {
  public:
    // UI thread: the one that will run the message loop. Enters a single-threaded COM apartment
    // for the shell's lifetime.
    explicit WebView2Shell(ShellConfig config);
    ~WebView2Shell() override;
    WebView2Shell(const WebView2Shell&) = delete;
    WebView2Shell& operator=(const WebView2Shell&) = delete;

    Result<int> run() override;
    void quit() override;

    // Opens the window and asks the runtime for the environment without running the loop: the
    // caller pumps messages itself (tests). UI thread.
    Result<void> start();
    // UI thread: the main window while it exists.
    std::shared_ptr<WebView2Window> main_window() const;
    // UI thread: why the runtime could not be set up, once it has said so; run() returns it.
    const std::optional<std::string>& failure() const { return failure_; }

  private:
    void environment_created(HRESULT result, ICoreWebView2Environment* environment);
    void controller_created(HRESULT result, ICoreWebView2Controller* controller);
    Result<void> configure(ComPtr<ICoreWebView2Controller> controller);
    void fail(std::string why);

    ShellConfig config_;
    std::wstring window_class_;
    bool com_entered_ = false;
    std::shared_ptr<UiThread> ui_;
    std::unique_ptr<InstanceLock> instance_;
    ComPtr<ICoreWebView2Environment> environment_;
    std::optional<std::string> failure_;
    bool started_ = false;
};

}  // namespace sorvik::shell::webview2
