// The whole client on WebView2, from start to close, with the runtime played by the doubles: the
// program's own configuration and run_client, as main() runs them. What the page is handed
// (the application flag, the device-info script) and what the close does (the page hears of it,
// the window waits, the process's status) are the program's, not a test's.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "app/run_client.hpp"
#include "app/webview2/client_shell.hpp"
#include "fake_runtime.hpp"
#include "platform/windows/win_text.hpp"
#include "sorvik/build_config.hpp"
#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

using webview2::FakeRuntime;

bool executed(FakeRuntime& runtime, std::wstring_view part) {
    for (const auto& script : runtime.webview().executed_scripts)
        if (script.find(part) != std::wstring::npos) return true;
    return false;
}

class ClientOnWebView2Test : public TempHomeTest {
  protected:
    // Plays the runtime's side from the client's own message loop: a step runs once `ready` holds,
    // looked at again from the loop for at most `tries` turns.
    void when(std::function<bool()> ready, std::function<void()> step, int tries = 2000) {
        runtime_.post([this, ready = std::move(ready), step = std::move(step), tries]() mutable {
            if (ready() || tries == 0) {
                step();
                return;
            }
            Sleep(5);
            when(std::move(ready), std::move(step), tries - 1);
        });
    }

    FakeRuntime runtime_;
};

TEST_F(ClientOnWebView2Test, OpensTheDashboardSetsUpTheClientAndClosesAfterThePageHeardOfIt) {
    auto config = client_shell_config(runtime_.engine());
    config.single_instance = false;
    config.user_data_folder = home_.root() / "profile";
    shell::webview2::WebView2Shell shell(std::move(config));

    HWND window = nullptr;
    std::string dashboard;
    runtime_.post([&] {
        runtime_.complete_creation();
        window = runtime_.parent_window;
        // The dashboard comes from the program.
        const auto page = runtime_.webview().request_resource(
            L"sorvik://localhost/", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        if (page && page->fake_response()) dashboard = page->fake_response()->body;
        runtime_.webview().navigate(runtime_.webview().navigate_calls.at(0));
    });
    // Once the first page is up the client finishes setting up; the dashboard asks for the device
    // record through the relay, and once answered the learner closes the window.
    when([&] { return executed(runtime_, L"__TAURI_APP__"); },
         [&] {
             runtime_.webview().post_string_from_page(
                 LR"(1 {"kind":"invoke","id":1,"command":"get_device_info","args":{}})");
             when([&] { return !runtime_.webview().posted_strings.empty(); },
                  [&] { PostMessageW(window, WM_CLOSE, 0, 0); });
         });

    const int status = run_client(shell, {});

    EXPECT_EQ(status, 0);
    EXPECT_EQ(runtime_.webview().navigate_calls, std::vector<std::wstring>{L"sorvik://localhost/"});
    EXPECT_NE(dashboard.find("<div id=\"root\">"), std::string::npos);
    ASSERT_EQ(runtime_.webview().posted_strings.size(), 1u);
    const auto answer = nlohmann::json::parse(
        platform::windows::narrow_lossy(runtime_.webview().posted_strings[0]));
    EXPECT_EQ(answer.at("ticket"), 1);
    EXPECT_EQ(nlohmann::json::parse(answer.at("value").get<std::string>()).at("device_id"),
              read_file(home_.data_dir() / "device_id.txt"));
    // The page was handed the client: the flag, the identity script, and the closing event.
    EXPECT_TRUE(executed(runtime_, L"__TAURI_APP__"));
    EXPECT_TRUE(executed(runtime_, L"tauri_device_id"));
    EXPECT_TRUE(executed(runtime_, L"window.dispatchEvent(new Event('tauriWindowClosing'));"));
    // The device record was written before the first page could ask for it, and kept.
    EXPECT_FALSE(read_file(home_.data_dir() / "device_id.txt").empty());
    EXPECT_TRUE(runtime_.controller().closed);
    EXPECT_FALSE(IsWindow(window));
}

// The runtime keeps its profile (cookies, storage, cache) in the local application-data folder, as
// a browser does between runs; the roaming folder would carry the cache from machine to machine.
TEST_F(ClientOnWebView2Test, TheRuntimeKeepsItsProfileInTheLocalApplicationDataFolder) {
    auto client = client_shell_config(runtime_.engine());
    client.single_instance = false;
    EXPECT_EQ(client.platform_origin, config::kPlatformBaseUrl);
    {
        shell::webview2::WebView2Shell shell(std::move(client));
        EXPECT_TRUE(shell.start());
    }
    // The window's end asked its loop to quit; no later test's loop may take that for its own.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }

    wchar_t* raw = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw)));
    const std::filesystem::path local(raw);
    CoTaskMemFree(raw);
    EXPECT_EQ(runtime_.environment_calls, 1);
    EXPECT_EQ(runtime_.user_data_folder, (local / L"sorvik" / L"WebView2").wstring());
}

// The dashboard's process ends: the program opens the same page again and says so on standard
// output; the close, asked for right after a second end, still goes through while the page is
// gone, and the process ends with status 0.
TEST_F(ClientOnWebView2Test, APageWhoseProcessEndsIsOpenedAgainAndTheCloseStillWorks) {
    auto config = client_shell_config(runtime_.engine());
    config.single_instance = false;
    config.user_data_folder = home_.root() / "profile";
    shell::webview2::WebView2Shell shell(std::move(config));

    HWND window = nullptr;
    runtime_.post([&] {
        runtime_.complete_creation();
        window = runtime_.parent_window;
        runtime_.webview().navigate(runtime_.webview().navigate_calls.at(0));
    });
    auto& webview = runtime_.webview();
    when([&] { return executed(runtime_, L"__TAURI_APP__"); },
         [&] {
             webview.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                                  COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
             // The program asks for the page again; the runtime loads it.
             when([&] { return webview.navigate_calls.size() == 2; },
                  [&] {
                      webview.navigate(webview.navigate_calls.back());
                      webview.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                                           COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY);
                      PostMessageW(window, WM_CLOSE, 0, 0);
                  });
         });

    ::testing::internal::CaptureStdout();
    const int status = run_client(shell, {});
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, 0);
    const std::vector<std::wstring> dashboard(3, L"sorvik://localhost/");
    EXPECT_EQ(webview.navigate_calls, dashboard);
    EXPECT_NE(printed.find("Web process ended (crashed): sorvik://localhost/\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Web process ended (exceeded the memory limit): sorvik://localhost/\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(executed(runtime_, L"window.dispatchEvent(new Event('tauriWindowClosing'));"));
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace sorvik::test
