// The WebView2 backend against the SDK's own interfaces: the runtime's side is played by the
// doubles of fake_runtime.hpp, while what Wine runs for real stays real: the Win32 window and its
// messages, the timers, the UI queue and the named lock. The behaviours are those the WebKitGTK
// window tests check, case for case where the engines share them.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_runtime.hpp"
#include "platform/windows/win_text.hpp"
#include "shell/page_bridge_protocol.hpp"
#include "shell/page_message_cases.hpp"
#include "shell/permission_questions.hpp"
#include "shell/webview2/application.hpp"
#include "shell/webview2/context_menu.hpp"
#include "shell/webview2/downloads.hpp"
#include "shell/webview2/request_identity.hpp"
#include "shell/webview2/single_instance.hpp"
#include "support/temp_home.hpp"
#include "webview2_sdk_version.hpp"

namespace sorvik::test::webview2 {
namespace {

using namespace std::chrono_literals;
using shell::webview2::wide;
using shell::webview2::WebView2Shell;
using nlohmann::json;

constexpr const char* kPlatform = "http://127.0.0.1:47613";
constexpr const wchar_t* kDashboard = L"sorvik://localhost/";
constexpr const wchar_t* kPlatformPage = L"http://127.0.0.1:47613/secured-courses?app=true";

const EmbeddedFile kFiles[] = {
    {"/index.html", "<!doctype html><title>t</title>"},
    {"/assets/app.js", "console.log(1)"},
};

const shell::HeaderList kIdentityHeaders = {{"X-Device-ID", "device-1"},
                                            {"X-Device-Type", "desktop"},
                                            {"X-Is-Tauri-App", "true"}};

std::string narrow(std::wstring_view text) {
    return platform::windows::narrow_lossy(text);
}

// One shell on the doubles, with a router of test commands: "echo" answers its arguments,
// "get_device_info" an object, "hold" keeps its reply for the test, "drop" lets it go unanswered;
// any other name is no command.
class Harness {
  public:
    explicit Harness(bool developer_tools = false) {
        shell::webview2::ShellConfig config;
        config.app_id = "com.sorvik.test";
        config.single_instance = false;
        config.window.label = "main";
        config.window.title = "Sorvik test";
        config.window.width = 800;
        config.window.height = 600;
        config.window.min_width = 700;
        config.window.min_height = 500;
        config.window.start_url = narrow(kDashboard);
        config.site = {kFiles, "default-src 'self'"};
        config.user_data_folder = home_.root() / "profile";
        config.developer_tools = developer_tools;
        config.engine = runtime.engine();
        config.platform_origin = kPlatform;
        config.open_outside = [this](const std::wstring& uri) -> Result<void> {
            opened.push_back(uri);
            if (!open_fails) return {};
            return make_error(shell::webview2::shell_execute_failure(SE_ERR_NOASSOC));
        };
        config.downloads_folder = [this] { return downloads; };
        config.ask_permission = [this](HWND parent, const shell::PermissionPrompt& prompt,
                                       std::function<void(shell::PermissionChoice)> answered) {
            asked.push_back({parent, prompt});
            unanswered.push_back(std::move(answered));
        };
        shell = std::make_unique<WebView2Shell>(std::move(config));

        shell->set_page_call_handler([this](std::string_view command, json args, shell::PageReply reply) {
            routed.emplace_back(command);
            if (command == "echo") {
                reply(args.dump());
            } else if (command == "get_device_info") {
                reply(std::string(R"({"device_id":"device-1"})"));
            } else if (command == "hold") {
                held.push_back(std::move(reply));
            } else if (command != "drop") {
                return false;
            }
            return true;
        });
        shell->set_page_identity(
            {*shell::make_request_identity(kPlatform, kIdentityHeaders), "startIdentity();"});
        shell->set_setup_hook([this](shell::Application&) { ++setup_runs; });
        shell->on_load_finished([this](const std::string& uri) { loads.push_back(uri); });
    }

    // Opens the window and lets the runtime create the webview; the first navigation is asked for.
    void start() {
        const auto started = shell->start();
        ASSERT_TRUE(started) << started.error();
        runtime.complete_creation();
        pump();
        ASSERT_TRUE(window()) << (shell->failure() ? *shell->failure() : "no window");
    }

    // Runs the window messages and the UI queue until nothing is left.
    void pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit_posted = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

    FakeWebView& webview() { return runtime.webview(); }
    std::shared_ptr<shell::webview2::WebView2Window> window() { return shell->main_window(); }

    // The first navigation, or any later one, as the runtime runs it.
    Navigation go(std::wstring uri) {
        Navigation navigation = webview().navigate(std::move(uri));
        pump();
        return navigation;
    }

    // What the relay does for a call: the message with its ticket, from a document.
    void page_sends(std::uint64_t ticket, const std::string& message,
                    std::optional<std::wstring> from = {}) {
        webview().post_string_from_page(wide(std::to_string(ticket) + " " + message), from);
    }
    static std::string call(std::string_view command, const std::string& args = "{}") {
        return R"({"kind":"invoke","id":1,"command":")" + std::string(command) +
               R"(","args":)" + args + "}";
    }

    // The answers the program posted, in order.
    std::vector<json> answers() {
        std::vector<json> out;
        for (const auto& text : webview().posted_strings) out.push_back(json::parse(narrow(text)));
        return out;
    }

    TempHome home_;
    // What the desktop was asked to open, and whether it finds no program for it.
    std::vector<std::wstring> opened;
    bool open_fails = false;
    // The questions put to the learner, and the answers the test still owes.
    struct Question {
        HWND parent;
        shell::PermissionPrompt prompt;
    };
    std::vector<Question> asked;
    std::vector<std::function<void(shell::PermissionChoice)>> unanswered;
    void answer(shell::PermissionChoice choice) {
        ASSERT_FALSE(unanswered.empty()) << "no question is open";
        auto answered = std::move(unanswered.front());
        unanswered.erase(unanswered.begin());
        answered(choice);
        pump();
    }
    // The learner's Downloads folder; it does not exist yet.
    std::optional<std::filesystem::path> downloads = home_.root() / "Downloads";
    FakeRuntime runtime;
    std::unique_ptr<WebView2Shell> shell;
    std::vector<std::string> routed;
    std::vector<shell::PageReply> held;
    std::vector<std::string> loads;
    int setup_runs = 0;
    bool quit_posted = false;
};

TEST(WebView2Shell, StartsTheRuntimeWithTheProgramsSchemeProfileAndSettings) {
    Harness h;
    h.start();
    const OptionsRead& options = h.runtime.options_read;
    EXPECT_EQ(options.target_compatible_browser_version, kWebView2TargetRuntimeVersion);
    ASSERT_TRUE(options.has_options4);
    ASSERT_EQ(options.schemes.size(), 1u);
    EXPECT_EQ(options.schemes[0].name, L"sorvik");
    EXPECT_TRUE(options.schemes[0].treat_as_secure);
    EXPECT_TRUE(options.schemes[0].has_authority_component);
    EXPECT_EQ(options.schemes[0].allowed_origins, std::vector<std::wstring>{L"sorvik://localhost"});
    EXPECT_EQ(h.runtime.user_data_folder, (h.home_.root() / "profile").wstring());
    EXPECT_EQ(h.runtime.parent_window, h.window()->hwnd());

    FakeSettings& settings = h.runtime.settings();
    EXPECT_EQ(settings.dev_tools_enabled, false);
    // The runtime's menu, trimmed to the edit menu by the program.
    EXPECT_EQ(settings.default_context_menus_enabled, true);
    EXPECT_EQ(h.webview().handler_count(Event::ContextMenuRequested), 1u);
    EXPECT_EQ(h.webview().handler_count(Event::DownloadStarting), 1u);
    EXPECT_EQ(settings.zoom_control_enabled, false);
    EXPECT_EQ(settings.script_enabled, true);
    EXPECT_EQ(settings.web_message_enabled, true);
    EXPECT_EQ(settings.built_in_error_page_enabled, false);

    // The program's scheme, the platform's requests and documents elsewhere come to the program.
    using Filter = std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>;
    EXPECT_EQ(h.webview().resource_filters,
              (std::vector<Filter>{{L"sorvik://*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
                                   {L"http://127.0.0.1:47613/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
                                   {L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT}}));
    // The window is up, maximised as asked, the webview filling it; then the dashboard is asked for.
    EXPECT_TRUE(IsWindowVisible(h.window()->hwnd()));
    RECT client{};
    GetClientRect(h.window()->hwnd(), &client);
    ASSERT_FALSE(h.runtime.controller().bounds_set.empty());
    const RECT fitted = h.runtime.controller().bounds_set.back();
    EXPECT_EQ(fitted.right - fitted.left, client.right - client.left);
    EXPECT_EQ(fitted.bottom - fitted.top, client.bottom - client.top);
    EXPECT_EQ(h.webview().navigate_calls, std::vector<std::wstring>{kDashboard});
}

TEST(WebView2Shell, DeveloperBuildsMayTurnTheToolsOn) {
    Harness h(/*developer_tools=*/true);
    h.start();
    EXPECT_EQ(h.runtime.settings().dev_tools_enabled, true);
    EXPECT_EQ(h.runtime.settings().default_context_menus_enabled, true);
    // The whole menu, "Inspect" included.
    EXPECT_EQ(h.webview().handler_count(Event::ContextMenuRequested), 0u);
}

// The runtime may refuse at each step; the shell then says which step and why, and run() ends
// with that text instead of a window that never fills.
TEST(WebView2Shell, ARuntimeThatFailsToStartIsReportedWithItsReason) {
    const HRESULT denied = E_ACCESSDENIED;
    struct Case {
        const char* step;
        HRESULT FakeRuntime::*result;
        const char* said;
    };
    const Case cases[] = {
        {"environment call", &FakeRuntime::environment_call_result, "Could not start the WebView2 Runtime: "},
        {"environment", &FakeRuntime::environment_result, "Could not start the WebView2 Runtime: "},
        {"controller call", &FakeRuntime::controller_call_result, "Could not open the WebView2 window: "},
        {"controller", &FakeRuntime::controller_result, "Could not open the WebView2 window: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Harness h;
        h.runtime.*c.result = denied;
        if (c.result == &FakeRuntime::environment_call_result) {
            const auto started = h.shell->start();
            ASSERT_FALSE(started);
            EXPECT_TRUE(started.error().starts_with(c.said)) << started.error();
            continue;
        }
        // run() as the program calls it: the runtime answers from the message loop.
        h.runtime.post([&] { h.runtime.complete_environment(); });
        h.runtime.post([&] {
            if (h.runtime.controller_pending()) h.runtime.complete_controller();
        });
        const auto ran = h.shell->run();
        ASSERT_FALSE(ran);
        EXPECT_TRUE(ran.error().starts_with(c.said)) << ran.error();
        EXPECT_NE(ran.error().find("0x80070005"), std::string::npos) << ran.error();
        EXPECT_EQ(h.setup_runs, 0);
    }
}

TEST(WebView2Shell, TheLocalOriginServesItsFilesWithTypeAndPolicyAndNothingElse) {
    Harness h;
    h.start();
    struct Case {
        const wchar_t* uri;
        int status;  // 0: not answered by the program
        const char* type;
        std::string_view body;
    };
    const Case cases[] = {
        {L"sorvik://localhost/", 200, "text/html; charset=utf-8", kFiles[0].bytes},
        {L"sorvik://localhost/?return=true", 200, "text/html; charset=utf-8", kFiles[0].bytes},
        {L"sorvik://localhost/assets/app.js", 200, "text/javascript; charset=utf-8", kFiles[1].bytes},
        {L"sorvik://localhost/missing.css", 404, "text/plain; charset=utf-8", "Not found"},
        {L"sorvik://elsewhere/assets/app.js", 404, "text/plain; charset=utf-8", "Not found"},
        {L"http://127.0.0.1:47613/index.html", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.uri));
        const auto args = h.webview().request_resource(c.uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT);
        ASSERT_TRUE(args);
        FakeResponse* response = args->fake_response();
        if (c.status == 0) {
            EXPECT_EQ(response, nullptr);
            continue;
        }
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
        EXPECT_EQ(response->headers->list.get(L"Content-Type"), wide(c.type));
        EXPECT_EQ(response->headers->list.get(L"Content-Security-Policy"), L"default-src 'self'");
        EXPECT_EQ(response->headers->list.get(L"X-Content-Type-Options"), L"nosniff");
    }
}

// Every request to the platform carries each identity header once, with the identity's value; a
// document elsewhere that a redirect carried them to loses them.
TEST(WebView2Shell, IdentityHeadersGoOnPlatformRequestsAndComeOffElsewhere) {
    Harness h;
    h.start();
    struct Case {
        const wchar_t* uri;
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
        HeaderList before;
        HeaderList after;  // empty with `seen` false: the program never sees the request
        bool seen;
    };
    const Case cases[] = {
        {L"http://127.0.0.1:47613/secured-courses", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
         {{L"Accept", L"text/html"}},
         {{L"Accept", L"text/html"}, {L"X-Device-ID", L"device-1"}, {L"X-Device-Type", L"desktop"},
          {L"X-Is-Tauri-App", L"true"}},
         true},
        // A page's own value (or the page script's) under an identity name: the identity's, once.
        {L"http://127.0.0.1:47613/api/x", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
         {{L"x-device-id", L"the page's own"}, {L"X-Name", L"Jos\u00e9"}},
         {{L"x-device-id", L"device-1"}, {L"X-Name", L"Jos\u00e9"}, {L"X-Device-Type", L"desktop"},
          {L"X-Is-Tauri-App", L"true"}},
         true},
        // A redirect from the platform carried the identity to another site's document.
        {L"https://elsewhere.example/landing", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
         {{L"Accept", L"text/html"}, {L"X-Device-ID", L"device-1"}, {L"X-Device-Type", L"its own"},
          {L"X-Is-Tauri-App", L"true"}},
         {{L"Accept", L"text/html"}, {L"X-Device-Type", L"its own"}},
         true},
        {L"https://elsewhere.example/logo.png", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.uri));
        const auto args = h.webview().request_resource(c.uri, c.context, {L"GET", c.before});
        ASSERT_EQ(static_cast<bool>(args), c.seen);
        if (!args) continue;
        EXPECT_EQ(args->request->headers->list.entries(), c.after.entries());
        EXPECT_EQ(args->fake_response(), nullptr);  // the request goes on to the network
    }
}

// The device-info script is in place before the first navigation, and acts in the top frame only.
TEST(WebView2Shell, TheDocumentStartScriptsArePlacedBeforeTheFirstDocument) {
    Harness h;
    h.start();
    const Navigation first = h.go(h.webview().navigate_calls.at(0));
    const std::vector<std::wstring> expected = {
        wide(shell::webview2::top_frame_only("startIdentity();")),
        wide(shell::page_world_script()),
    };
    ASSERT_GE(first.scripts_run.size(), 3u);
    EXPECT_EQ(first.scripts_run[0], expected[0]);
    EXPECT_EQ(first.scripts_run[1], expected[1]);
    EXPECT_NE(first.scripts_run[2].find(L"chrome.webview"), std::wstring::npos);  // the relay
    EXPECT_TRUE(narrow(first.scripts_run[0]).starts_with("if (window.top === window) {\n"));
}

// Who may call: the program's own pages, as the runtime names the document that posted. Anyone
// else gets no answer at all, and no command runs. (Frames never raise this event.)
TEST(WebView2Shell, OnlyTheProgramsOwnDocumentsReachACommand) {
    struct Case {
        const wchar_t* document;
        std::string message;  // as it arrives, ticket included
        bool answered;
    };
    const std::string echo = "1 " + Harness::call("echo", R"({"a":1})");
    const Case cases[] = {
        {L"sorvik://localhost/", echo, true},
        {L"sorvik://localhost/?return=true", echo, true},
        {kPlatformPage, echo, false},
        {L"https://evil.example/", echo, false},
        {L"sorvik://elsewhere/", echo, false},
        {L"sorvik://localhost:8080/", echo, false},
        // From the dashboard but not through the relay: no ticket, no call to answer.
        {L"sorvik://localhost/", Harness::call("echo"), false},
        {L"sorvik://localhost/", "0 " + Harness::call("echo"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.document) + " " + c.message);
        Harness h;
        h.start();
        h.go(c.document);
        h.webview().post_string_from_page(wide(c.message));
        h.pump();
        EXPECT_EQ(h.routed.size(), c.answered ? 1u : 0u);
        ASSERT_EQ(h.answers().size(), c.answered ? 1u : 0u);
        if (c.answered) {
            EXPECT_EQ(h.answers()[0], json::parse(R"({"ticket":1,"value":"{\"a\":1}"})"));
        }
    }
    // A value that is not text carries no ticket either.
    Harness h;
    h.start();
    h.go(kDashboard);
    h.webview().post_json_from_page(L"{\"kind\":\"invoke\"}");
    h.pump();
    EXPECT_TRUE(h.routed.empty());
    EXPECT_TRUE(h.answers().empty());
}

// A call answered after its document is gone: the answer reaches no page, least of all the
// platform page that replaced the dashboard.
TEST(WebView2Shell, AnAnswerAfterANavigationReachesNoDocument) {
    const std::wstring next_documents[] = {kPlatformPage, L"sorvik://localhost/?return=true"};
    for (const std::wstring& next : next_documents) {
        SCOPED_TRACE(narrow(next));
        Harness h;
        h.start();
        h.go(kDashboard);
        h.page_sends(1, Harness::call("hold"));
        h.page_sends(2, Harness::call("hold"));
        h.pump();
        ASSERT_EQ(h.held.size(), 2u);
        // One answer before the navigation arrives; the other is given, from a command's worker,
        // once the next document has committed.
        std::thread([reply = h.held[0]] { reply(std::string("1")); }).join();
        h.pump();
        Navigation navigation = h.webview().start_navigation(next);
        h.webview().commit(navigation);
        std::thread([reply = h.held[1]] { reply(std::string("2")); }).join();
        h.pump();
        h.webview().complete(navigation);
        h.pump();
        EXPECT_EQ(h.answers(), std::vector<json>{json::parse(R"({"ticket":1,"value":"1"})")});
    }
}

// The table every engine's bridge answers the same: malformed messages get their error, once.
TEST(WebView2Shell, MalformedMessagesAreAnsweredWithTheirError) {
    Harness h;
    h.start();
    h.go(kDashboard);
    const auto cases = page_message_cases();
    for (std::size_t i = 0; i < cases.size(); ++i) h.page_sends(i + 1, cases[i].text);
    h.pump();
    const auto answers = h.answers();
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text.substr(0, 80));
        EXPECT_EQ(answers[i].at("ticket"), i + 1);
        const std::string got =
            answers[i].contains("error") ? "error: " + answers[i]["error"].get<std::string>() : "value";
        EXPECT_EQ(got, cases[i].answer);
    }
    EXPECT_EQ(h.routed, std::vector<std::string>{"get_device_info"});
}

// A burst of calls, some to no command, some dropped by theirs, some answered from other threads:
// each ticket is answered exactly once.
TEST(WebView2Shell, EveryCallIsAnsweredExactlyOnce) {
    Harness h;
    h.start();
    h.go(kDashboard);
    const char* commands[] = {"echo", "no_such_command", "drop", "hold"};
    for (std::uint64_t ticket = 1; ticket <= 40; ++ticket)
        h.page_sends(ticket, Harness::call(commands[ticket % 4]));
    h.pump();
    std::vector<std::thread> workers;
    for (const auto& reply : h.held)
        workers.emplace_back([reply] {
            reply(std::string("\"late\""));
            reply(std::string("\"again\""));  // a second answer goes nowhere
        });
    for (auto& worker : workers) worker.join();
    h.held.clear();
    h.pump();

    std::map<std::uint64_t, json> by_ticket;
    for (const json& answer : h.answers())
        EXPECT_TRUE(by_ticket.emplace(answer.at("ticket").get<std::uint64_t>(), answer).second)
            << "answered twice: " << answer.dump();
    ASSERT_EQ(by_ticket.size(), 40u);
    // By command, in the order of `commands`.
    const json expected[] = {
        {{"value", "{}"}},
        {{"error", "command no_such_command not found"}},
        {{"error", std::string(shell::kNoAnswer)}},
        {{"value", "\"late\""}},
    };
    for (auto [ticket, answer] : by_ticket) {
        answer.erase("ticket");
        EXPECT_EQ(answer, expected[ticket % 4]) << "ticket " << ticket;
    }
}

TEST(WebView2Shell, PageEventsReachTheirListeners) {
    Harness h;
    h.start();
    h.go(kDashboard);
    std::vector<std::string> seen;
    h.window()->listen("navigation-changed", [&](std::string payload) { seen.push_back(payload); });
    h.pump();
    h.page_sends(3, R"({"kind":"emit","id":0,"event":"navigation-changed","payload":{"to":"x"}})");
    h.page_sends(4, R"({"kind":"emit","id":0,"event":"unheard","payload":1})");
    h.pump();
    EXPECT_EQ(seen, std::vector<std::string>{R"({"to":"x"})"});
    EXPECT_EQ(h.answers().size(), 2u);
    EXPECT_TRUE(h.routed.empty());
}

// Loads the learner sees: the setup hook once, at the first document; a finished load for each
// document (the runtime's error page too); nothing for a navigation the window refuses.
TEST(WebView2Shell, TheWindowShowsOnlyTheProgramsPagesHttpsAndThisMachinesHttp) {
    Harness h;
    h.start();
    EXPECT_EQ(h.setup_runs, 0);
    std::vector<std::string> committed;
    h.window()->on_page_committed([&](const std::string& uri) { committed.push_back(uri); });
    struct Case {
        const wchar_t* uri;
        bool shown;
    };
    const Case cases[] = {
        {kDashboard, true},
        {kPlatformPage, true},
        {L"https://learn.example/news", true},
        {L"file:///C:/Users/learner/notes.html", false},
        {L"mailto:help@learn.example", false},
        {L"http://learn.example/", false},
        {L"ms-settings:privacy", false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.uri));
        const Navigation navigation = h.go(c.uri);
        EXPECT_EQ(navigation.cancelled, !c.shown);
        if (c.shown) expected.push_back(narrow(c.uri));
    }
    EXPECT_EQ(committed, expected);
    EXPECT_EQ(h.loads, expected);
    EXPECT_EQ(h.setup_runs, 1);
    // A failed load shows the runtime's error page, and that finishes loading like any page.
    NavigationOptions failing;
    failing.fails_with = COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
    h.webview().navigate(L"https://learn.example/offline", failing);
    h.pump();
    EXPECT_EQ(h.loads.back(), "https://learn.example/offline");
}

// A page's new window never opens one of the runtime's: the platform's and the program's pages
// load in the window, other sites go to the desktop's browser and mail addresses to its mail
// program, each with its line, and every other address goes nowhere, with its line. Loads and
// hand-overs wait for the UI queue, never run inside the runtime's event.
// A failed navigation of the top frame is the window's load-failure event, with the address it
// went to last and the runtime's status as a kind. A navigation the rule cancelled and one whose
// response became a download are failures of their own kinds, which get no notice.
TEST(WebView2Shell, AFailedNavigationIsReportedWithItsAddressAndKind) {
    Harness h;
    h.start();
    h.go(kPlatformPage);
    std::vector<shell::WindowEvent> failed;
    h.window()->on_window_event([&](const shell::WindowEvent& e) {
        if (e.kind == shell::WindowEventKind::LoadFailed) failed.push_back(e);
    });
    h.pump();
    const auto only_failure = [&]() -> std::pair<std::string, shell::LoadFailure> {
        EXPECT_EQ(failed.size(), 1u);
        if (failed.size() != 1) return {};
        const auto reported = std::make_pair(failed[0].address, failed[0].load_failure);
        failed.clear();
        return reported;
    };

    NavigationOptions refused;
    refused.fails_with = COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
    refused.redirects = {L"http://127.0.0.1:47613/login?next=/course"};
    h.webview().navigate(L"http://127.0.0.1:47613/course", refused);
    h.pump();
    EXPECT_EQ(only_failure(), std::make_pair(std::string("http://127.0.0.1:47613/login?next=/course"),
                                             shell::LoadFailure::ConnectionRefused));

    NavigationOptions untrusted;
    untrusted.fails_with = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
    h.webview().navigate(L"https://learn.example/quiz", untrusted);
    h.pump();
    EXPECT_EQ(only_failure(), std::make_pair(std::string("https://learn.example/quiz"),
                                             shell::LoadFailure::UntrustedCertificate));

    h.go(L"file:///C:/Users/learner/notes.html");
    EXPECT_EQ(only_failure(), std::make_pair(std::string("file:///C:/Users/learner/notes.html"),
                                             shell::LoadFailure::Cancelled));

    // The notes as an attachment: the runtime hands the response to a download, nothing commits.
    Navigation notes = h.webview().start_navigation(L"http://127.0.0.1:47613/notes.pdf");
    h.webview().request_document(notes);
    notes.fails_with = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
    h.webview().complete(notes);
    h.pump();
    EXPECT_EQ(only_failure(), std::make_pair(std::string("http://127.0.0.1:47613/notes.pdf"),
                                             shell::LoadFailure::Withheld));

    h.go(kPlatformPage);
    EXPECT_TRUE(failed.empty());
}

TEST(WebView2Shell, ANewWindowOpensInTheWindowInTheBrowserInTheMailProgramOrNowhere) {
    Harness h;
    h.start();
    h.go(kPlatformPage);
    struct Case {
        const wchar_t* uri;
        bool in_window;
        bool handed_over;
        const char* line;  // "" for none
    };
    const Case cases[] = {
        {L"http://127.0.0.1:47613/courses/7?tab=notes", true, false, ""},
        {L"sorvik://localhost/?return=true", true, false, ""},
        {L"https://elsewhere.example/article?token=secret#top", false, true,
         "New window opened in the browser: https://elsewhere.example/article\n"},
        // This machine's other sites are other sites: the window may show them, a new one goes out.
        {L"http://127.0.0.1:9999/other", false, true,
         "New window opened in the browser: http://127.0.0.1:9999/other\n"},
        {L"mailto:tutor@learn.example?subject=Help", false, true,
         "New window opened in the mail program: mailto:tutor@learn.example\n"},
        {L"javascript:alert(document.cookie)", false, false,
         "New window refused: the window does not open javascript addresses\n"},
        {L"file:///C:/Users/learner/notes.pdf", false, false,
         "New window refused: the window does not open file addresses\n"},
        {L"data:text/html,<b>hi</b>", false, false,
         "New window refused: the window does not open data addresses\n"},
        {L"ms-settings:privacy", false, false,
         "New window refused: the window does not open ms-settings addresses\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.uri));
        const std::size_t loads = h.webview().navigate_calls.size();
        h.opened.clear();
        ::testing::internal::CaptureStdout();
        const NewWindowOutcome popup = h.webview().request_new_window(c.uri);
        EXPECT_EQ(h.webview().navigate_calls.size(), loads);
        EXPECT_TRUE(h.opened.empty());
        h.pump();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(popup.handled);
        EXPECT_FALSE(popup.new_window_set);
        if (c.in_window) {
            ASSERT_EQ(h.webview().navigate_calls.size(), loads + 1);
            EXPECT_EQ(h.webview().navigate_calls.back(), c.uri);
        } else {
            EXPECT_EQ(h.webview().navigate_calls.size(), loads);
        }
        const std::vector<std::wstring> handed = {c.uri};
        EXPECT_EQ(h.opened, c.handed_over ? handed : std::vector<std::wstring>{});
        EXPECT_EQ(printed, c.line);
    }

    // No program takes the address: the line says so, with the system's reason.
    h.open_fails = true;
    ::testing::internal::CaptureStdout();
    h.webview().request_new_window(L"https://elsewhere.example/");
    h.pump();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "New window not opened in the browser: https://elsewhere.example/ (no program is set "
              "to open such addresses (ShellExecute 31))\n");
}

// The right-click menu keeps the edit menu of whatever the runtime offers: in a text field the
// suggestions and the editing items, on a link or an image their copy items; a submenu stays only
// for what it still holds, and a menu with nothing left is not shown at all.
TEST(WebView2Shell, TheRightClickMenuKeepsOnlyTheEditMenu) {
    Harness h;
    h.start();
    h.go(kPlatformPage);
    const auto check_box = [](const wchar_t* name) {
        return MenuEntry{name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX, {}};
    };
    const auto radio = [](const wchar_t* name) {
        return MenuEntry{name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO, {}};
    };
    const MenuEntry separator = menu_separator();
    struct Case {
        const char* where;
        std::vector<MenuEntry> offered;
        std::vector<MenuEntry> kept;  // empty: no menu
    };
    const Case cases[] = {
        {"a misspelt word in an answer field",
         {{L"spellCheck"}, {L"spellCheck"}, {L"addToDictionary"}, separator, {L"emoji"}, separator,
          {L"undo"}, {L"redo"}, separator, {L"cut"}, {L"copy"}, {L"paste"}, {L"pasteAsPlainText"},
          {L"selectAll"}, separator,
          submenu(L"spellcheck", {check_box(L"checkSpelling"), check_box(L"english")}),
          submenu(L"writingDirection", {radio(L"default"), radio(L"leftToRight")}), separator,
          {L"inspectElement"}},
         {{L"spellCheck"}, {L"spellCheck"}, {L"addToDictionary"}, separator, {L"cut"}, {L"copy"},
          {L"paste"}, {L"pasteAsPlainText"}, {L"selectAll"}}},
        {"suggestions the runtime puts in a submenu",
         {submenu(L"spellingSuggestions",
                  {{L"spellCheck"}, {L"spellCheck"}, separator, check_box(L"checkSpelling")}),
          separator, {L"paste"}, separator, {L"reload"}},
         {submenu(L"spellingSuggestions", {{L"spellCheck"}, {L"spellCheck"}}), separator,
          {L"paste"}}},
        {"a linked image",
         {{L"openLinkInNewWindow"}, {L"saveLinkAs"}, {L"copyLinkLocation"}, separator,
          {L"saveImageAs"}, {L"copyImage"}, {L"copyImageLocation"}, separator, {L"share"},
          {L"webCapture"}, separator, {L"inspectElement"}},
         {{L"copyLinkLocation"}, separator, {L"copyImage"}, {L"copyImageLocation"}}},
        {"selected text",
         {{L"copy"}, {L"copyLinkToHighlight"}, {L"print"}, separator, {L"share"}, {L"webSelect"},
          separator, {L"inspectElement"}},
         {{L"copy"}}},
        {"the page itself",
         {{L"back"}, {L"forward"}, {L"reload"}, separator, {L"saveAs"}, {L"print"}, separator,
          {L"createQrCode"}, separator, {L"inspectElement"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const ContextMenuOutcome menu = h.webview().request_context_menu(c.offered);
        EXPECT_EQ(menu.handled, c.kept.empty());
        EXPECT_EQ(menu.items, c.kept);
    }
}

// The runtime's names of its items, matched exactly (the label is localised, the name is not).
TEST(WebView2EditMenu, TheRuntimesItemNamesMapOntoThePortableKinds) {
    using K = shell::MenuItemKind;
    const std::pair<const wchar_t*, K> cases[] = {
        {L"cut", K::Cut},
        {L"copy", K::Copy},
        {L"paste", K::Paste},
        {L"pasteAsPlainText", K::PasteAsPlainText},
        {L"selectAll", K::SelectAll},
        {L"copyLinkLocation", K::CopyLink},
        {L"copyLinkToClipboard", K::CopyLink},
        {L"copyImage", K::CopyImage},
        {L"copyImageLocation", K::CopyImageAddress},
        {L"spellCheck", K::SpellingGuess},
        {L"addToDictionary", K::LearnSpelling},
        {L"back", K::Back},
        {L"forward", K::Forward},
        {L"reload", K::Reload},
        {L"openLinkInNewWindow", K::OpenLinkInNewWindow},
        {L"saveLinkAs", K::DownloadLink},
        {L"saveImageAs", K::DownloadImage},
        {L"saveMediaAs", K::DownloadMedia},
        {L"emoji", K::InsertEmoji},
        {L"inspectElement", K::InspectElement},
        {L"saveAs", K::Other},
        {L"print", K::Other},
        {L"createQrCode", K::Other},
        {L"copyLinkToHighlight", K::Other},
        {L"undo", K::Other},
        {L"custom", K::Other},
        {L"extension", K::Other},
        {L"Cut", K::Other},
        {L"&Copy", K::Other},
        {L"", K::Other},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(shell::webview2::menu_item_kind(name), kind) << narrow(name);
}

// Each download goes to the learner's Downloads folder (made when it is missing) under the safe
// name of what the runtime read from the response, beside any file there and any download still
// being written; the runtime's own dialog shows it. Each prints one line when it ends; a name a
// failed download held is free again.
TEST(WebView2Shell, DownloadsLandInTheDownloadsFolderUnderNamesOfTheirOwn) {
    Harness h;
    h.start();
    h.go(kPlatformPage);
    const std::filesystem::path folder = *h.downloads;
    const auto path = [&](const char* name) { return (folder / name).wstring(); };
    const std::wstring notes_uri = L"http://127.0.0.1:47613/courses/7/notes?token=secret";
    DownloadOptions notes;
    notes.result_file_path = L"C:\\users\\learner\\Downloads\\notes.pdf";
    notes.content_disposition = L"attachment; filename=\"notes.pdf\"";
    notes.mime_type = L"application/pdf";
    notes.total_bytes = 48213;

    ::testing::internal::CaptureStdout();
    const DownloadStart first = h.webview().start_download(notes_uri, notes);
    EXPECT_FALSE(first.handled);
    EXPECT_FALSE(first.cancelled);
    EXPECT_EQ(first.download->result_file_path, path("notes.pdf"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The first is still being written under the runtime's temporary name: the second goes
    // beside it, the third beside a file that is there already.
    const DownloadStart second = h.webview().start_download(notes_uri, notes);
    EXPECT_EQ(second.download->result_file_path, path("notes (1).pdf"));
    write_file(folder / "notes (2).pdf", "handed in last week");
    const DownloadStart third = h.webview().start_download(notes_uri, notes);
    EXPECT_EQ(third.download->result_file_path, path("notes (3).pdf"));
    // No name from the response: the address's last segment.
    DownloadOptions unnamed;
    unnamed.mime_type = L"application/pdf";
    const DownloadStart week = h.webview().start_download(
        L"http://127.0.0.1:47613/files/Week%201%20notes.pdf?download=1", unnamed);
    EXPECT_EQ(week.download->result_file_path, path("Week 1 notes.pdf"));

    first.download->receive(40000);
    first.download->receive(8213);
    first.download->finish();
    second.download->receive(1024);
    second.download->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED);
    third.download->Cancel();  // the learner, in the dialog
    // Paused and resumed in the dialog: one line, when it is whole.
    week.download->receive(10);
    week.download->Pause();
    week.download->Resume();
    week.download->receive(20);
    week.download->finish();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Download finished: notes.pdf (48213 bytes)\n"
              "Download failed: notes (1).pdf (1024 bytes): the connection ended before the file "
              "was whole\n"
              "Download cancelled: notes (3).pdf (0 bytes)\n"
              "Download finished: Week 1 notes.pdf (30 bytes)\n");

    // What the failed one held is free again (the runtime removed its temporary file).
    write_file(folder / "notes.pdf", "the whole file");
    EXPECT_EQ(h.webview().start_download(notes_uri, notes).download->result_file_path,
              path("notes (1).pdf"));

    // A system that names no Downloads folder: the runtime's own choice stands.
    h.downloads.reset();
    EXPECT_EQ(h.webview().start_download(notes_uri, notes).download->result_file_path,
              notes.result_file_path);
}

// How a download that stopped came to its end, for its line.
TEST(WebView2Downloads, AnInterruptionIsAFailureWithItsReasonACancelOrAPause) {
    using F = shell::DownloadFailure;
    using shell::DownloadOutcome;
    using Ending = std::optional<std::pair<DownloadOutcome, F>>;
    const auto failed = [](F failure) -> Ending { return {{DownloadOutcome::failed, failure}}; };
    const Ending cancelled = {{DownloadOutcome::cancelled, F::other}};
    const std::pair<COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON, Ending> cases[] = {
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED, std::nullopt},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED, cancelled},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN, cancelled},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, failed(F::connection)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT, failed(F::connection)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED, failed(F::connection)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CONTENT_LENGTH_MISMATCH, failed(F::connection)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FORBIDDEN, failed(F::refused)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_BAD_CONTENT, failed(F::refused)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE, failed(F::disk)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED, failed(F::disk)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NAME_TOO_LONG, failed(F::disk)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_MALICIOUS, failed(F::other)},
        {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_DOWNLOAD_PROCESS_CRASHED, failed(F::other)},
        {static_cast<COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON>(999), failed(F::other)},
    };
    for (const auto& [reason, expected] : cases) {
        const auto ending = shell::webview2::download_ending(reason);
        const Ending got =
            ending ? Ending{{ending->outcome, ending->failure}} : Ending{std::nullopt};
        EXPECT_EQ(got, expected) << reason;
    }
}

// PermissionRequested for each origin and kind: only the platform's pages are asked about, and
// only for the camera, the microphone and notifications; everything else is refused at once. No
// decision is kept in the runtime's profile.
TEST(WebView2Shell, PermissionRequestsAreAskedOrRefusedByOriginAndKind) {
    Harness h;
    h.start();
    h.go(kPlatformPage);
    struct Case {
        const wchar_t* uri;
        COREWEBVIEW2_PERMISSION_KIND kind;
        const char* question;  // nullptr: refused with none
    };
    const Case cases[] = {
        {kPlatformPage, COREWEBVIEW2_PERMISSION_KIND_CAMERA,
         "127.0.0.1:47613 wants to use your camera"},
        {L"http://127.0.0.1:47613/live", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
         "127.0.0.1:47613 wants to use your microphone"},
        {L"http://127.0.0.1:47613/news", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
         "127.0.0.1:47613 wants to show notifications"},
        {kPlatformPage, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, nullptr},
        {kPlatformPage, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, nullptr},
        {kPlatformPage, COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS, nullptr},
        {kPlatformPage, COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS, nullptr},
        {kPlatformPage, COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, nullptr},
        // A frame of another site inside the platform's page: the runtime names the frame's origin.
        {L"https://video.example/embed", COREWEBVIEW2_PERMISSION_KIND_CAMERA, nullptr},
        {L"http://127.0.0.1:9999/", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, nullptr},
        {kDashboard, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, nullptr},
        {kDashboard, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.uri) + " " + std::to_string(c.kind));
        h.asked.clear();
        const auto args = h.webview().ask_permission(c.uri, c.kind);
        h.pump();
        EXPECT_EQ(args->saves_in_profile, c.question ? std::nullopt : std::optional<bool>(false));
        if (!c.question) {
            EXPECT_TRUE(h.asked.empty());
            EXPECT_TRUE(args->settled());
            EXPECT_EQ(args->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
            continue;
        }
        // The runtime waits for the learner: the question comes from the UI queue, over the window,
        // and the runtime's own prompt never shows (the state stays the program's to set).
        ASSERT_EQ(h.asked.size(), 1u);
        EXPECT_EQ(h.asked[0].prompt.question, c.question);
        EXPECT_FALSE(h.asked[0].prompt.offers_browser);  // the runtime holds live calls
        EXPECT_EQ(h.asked[0].parent, h.window()->hwnd());
        EXPECT_FALSE(args->settled());
        h.answer(shell::PermissionChoice::Deny);
        EXPECT_TRUE(args->settled());
        EXPECT_EQ(args->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
        EXPECT_EQ(args->saves_in_profile, false);
    }
}

TEST(WebView2Shell, TheLearnersAnswerHoldsForTheRun) {
    Harness h;
    h.start();
    h.go(L"http://127.0.0.1:47613/live?app=true");
    ::testing::internal::CaptureStdout();
    const auto camera = h.webview().ask_permission(L"http://127.0.0.1:47613/live?app=true",
                                                   COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    // Asked on the learner's behalf only once the event is over.
    EXPECT_TRUE(h.asked.empty());
    h.pump();
    ASSERT_EQ(h.asked.size(), 1u);
    h.answer(shell::PermissionChoice::Allow);
    EXPECT_TRUE(camera->settled());
    EXPECT_EQ(camera->state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    EXPECT_EQ(camera->saves_in_profile, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Permission allowed by the learner: camera for http://127.0.0.1:47613\n");

    // Another page of the platform, later in the run: the same answer, with no question.
    h.go(L"http://127.0.0.1:47613/live?class=2");
    const auto again = h.webview().ask_permission(L"http://127.0.0.1:47613/live?class=2",
                                                  COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    h.pump();
    EXPECT_EQ(again->state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    EXPECT_EQ(h.asked.size(), 1u);
    // The microphone is a question of its own; a "no" to it holds as well.
    const auto microphone = h.webview().ask_permission(L"http://127.0.0.1:47613/live?class=2",
                                                       COREWEBVIEW2_PERMISSION_KIND_MICROPHONE);
    h.pump();
    ASSERT_EQ(h.asked.size(), 2u);
    h.answer(shell::PermissionChoice::Deny);
    EXPECT_EQ(microphone->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
    EXPECT_EQ(h.webview().request_permission(L"http://127.0.0.1:47613/",
                                             COREWEBVIEW2_PERMISSION_KIND_MICROPHONE),
              COREWEBVIEW2_PERMISSION_STATE_DENY);
    EXPECT_EQ(h.asked.size(), 2u);
}

// The floating bar's "Open in browser" is a navigation to the program's reserved address: it
// never starts, and on the learner's click the platform page shown goes to the desktop's browser,
// without the program's own query keys.
TEST(WebView2Shell, OpenInBrowserHandsThePageShownToTheBrowser) {
    Harness h;
    h.start();
    h.go(L"http://127.0.0.1:47613/live?app=true&token=17&device_id=d&class=3#chat");
    const std::wstring reserved = L"sorvik://localhost/open-in-browser";
    struct Case {
        const wchar_t* shown;
        bool user_initiated;
        std::vector<std::wstring> opened;
        const char* line;
    };
    const Case cases[] = {
        {L"http://127.0.0.1:47613/live?app=true&token=17&device_id=d&class=3#chat",
         true,
         {L"http://127.0.0.1:47613/live?class=3#chat"},
         "Page opened in the browser: http://127.0.0.1:47613/live\n"},
        {L"http://127.0.0.1:47613/live?class=3",
         false,
         {},
         "Open in browser ignored: no click or key asked for it\n"},
        {kDashboard,
         true,
         {},
         "Open in browser ignored: the window shows no page of the platform "
         "(sorvik://localhost/)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.shown));
        h.go(c.shown);
        h.opened.clear();
        const std::size_t loads = h.loads.size();
        ::testing::internal::CaptureStdout();
        NavigationOptions options;
        options.user_initiated = c.user_initiated;
        const Navigation asked = h.webview().navigate(reserved, options);
        h.pump();
        EXPECT_TRUE(asked.cancelled);
        EXPECT_EQ(h.webview().source, c.shown);
        EXPECT_EQ(h.loads.size(), loads);
        EXPECT_EQ(h.opened, c.opened);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }

    h.go(L"http://127.0.0.1:47613/live");
    h.open_fails = true;
    ::testing::internal::CaptureStdout();
    h.webview().navigate(reserved);
    h.pump();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Page not opened in the browser: http://127.0.0.1:47613/live (no program is set to "
              "open such addresses (ShellExecute 31))\n");
}

// The runtime prints pages itself (window.print(), Ctrl+P); the program keeps Ctrl+P from any page
// but the platform's.
TEST(WebView2Shell, CtrlPPrintsOnlyThePlatformsPages) {
    Harness h;
    h.start();
    ASSERT_EQ(h.runtime.controller().accelerator_handlers(), 1u);
    BYTE keys[256] = {};
    const auto hold_control = [&](bool down) {
        GetKeyboardState(keys);
        keys[VK_CONTROL] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    };
    struct Case {
        const wchar_t* shown;
        bool control;
        bool refused;
    };
    const Case cases[] = {
        {kDashboard, true, true},
        {L"https://elsewhere.example/article", true, true},
        {L"http://127.0.0.1:47613/certificate?app=true", true, false},
        {kDashboard, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.shown));
        h.go(c.shown);
        hold_control(c.control);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(h.runtime.controller().press_accelerator('P'), c.refused);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("Print refused: ") == 0, c.refused) << printed;
    }
    hold_control(false);
}

TEST(WebView2Shell, ScriptsFromAnyThreadReachThePage) {
    Harness h;
    h.start();
    h.go(kDashboard);
    auto window = h.window();
    ASSERT_TRUE(window->evaluate_script("first();"));
    std::thread([window] { ASSERT_TRUE(window->evaluate_script("second();")); }).join();
    h.pump();
    EXPECT_EQ(h.webview().executed_scripts, (std::vector<std::wstring>{L"first();", L"second();"}));
}

TEST(WebView2Shell, AudioAndFirstPaintAreReported) {
    Harness h;
    h.start();
    std::vector<bool> audio;
    int painted = 0, bounded = 0;
    h.window()->on_audio_playing([&](bool playing) { audio.push_back(playing); });
    h.window()->after_first_paint(10s, [&] { ++painted; });
    h.pump();
    EXPECT_EQ(painted, 0);
    h.go(kDashboard);
    EXPECT_EQ(painted, 1);
    h.webview().set_playing_audio(true);
    h.webview().set_playing_audio(false);
    EXPECT_EQ(audio, (std::vector<bool>{true, false}));

    // With no load to wait for, the time limit ends the wait.
    Harness idle;
    const auto started = idle.shell->start();
    ASSERT_TRUE(started) << started.error();
    idle.window()->after_first_paint(50ms, [&] { ++bounded; });
    EXPECT_TRUE(idle.pump_until([&] { return bounded == 1; }));
}

// The top document's process ending is the window's page-process event, with the reason the
// runtime gives and the page's address; the processes the runtime starts again by itself (a
// frame's, the GPU's) and an unresponsive page are not. load() navigates, from any thread.
TEST(WebView2Shell, AnEndedPageProcessIsReportedAndThePageCanBeLoadedAgain) {
    Harness h;
    h.start();
    h.go(kPlatformPage);
    std::vector<shell::WindowEvent> ended;
    h.window()->on_window_event([&](const shell::WindowEvent& e) {
        if (e.kind == shell::WindowEventKind::PageProcessEnded) ended.push_back(e);
    });
    h.pump();
    struct Case {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        COREWEBVIEW2_PROCESS_FAILED_REASON reason;
        std::optional<shell::PageProcessEnd> reported;
    };
    using shell::PageProcessEnd;
    const Case cases[] = {
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED,
         PageProcessEnd::Crashed},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
         PageProcessEnd::Crashed},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY,
         PageProcessEnd::MemoryLimit},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED,
         PageProcessEnd::Ended},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
         COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE, std::nullopt},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
         std::nullopt},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
         std::nullopt},
        // The runtime closes the webview: a line on standard output, no page to load again.
        {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.reason));
        ended.clear();
        h.webview().fail_process(c.kind, c.reason);
        h.pump();
        if (!c.reported) {
            EXPECT_TRUE(ended.empty());
            continue;
        }
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].process_end, *c.reported);
        EXPECT_EQ(ended[0].address, narrow(kPlatformPage));
    }

    auto window = h.window();
    std::thread([window] { ASSERT_TRUE(window->load(narrow(kPlatformPage))); }).join();
    h.pump();
    EXPECT_EQ(h.webview().navigate_calls.back(), kPlatformPage);
}

// Focus, blur, moves and resizes as Wine's window manager delivers them.
TEST(WebView2Shell, WindowEventsFollowTheRealWindow) {
    Harness h;
    h.start();
    std::vector<shell::WindowEventKind> events;
    h.window()->on_window_event([&](const shell::WindowEvent& e) { events.push_back(e.kind); });
    HWND hwnd = h.window()->hwnd();
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    using K = shell::WindowEventKind;
    auto saw = [&](K kind) { return std::find(events.begin(), events.end(), kind) != events.end(); };

    SetForegroundWindow(other);
    SetForegroundWindow(hwnd);
    EXPECT_TRUE(h.pump_until([&] { return saw(K::Focused); }));
    events.clear();
    const std::size_t focus_moves = h.runtime.controller().focus_moves.size();
    SetForegroundWindow(other);
    EXPECT_TRUE(h.pump_until([&] { return saw(K::Blurred); }));
    EXPECT_GE(focus_moves, 1u);  // the page took the keyboard when the window was activated

    events.clear();
    ShowWindow(hwnd, SW_RESTORE);
    SetWindowPos(hwnd, nullptr, 40, 30, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    h.pump();
    EXPECT_TRUE(saw(K::Resized));
    EXPECT_TRUE(saw(K::Moved));
    EXPECT_GE(h.runtime.controller().parent_position_changes, 1);
    RECT client{};
    GetClientRect(hwnd, &client);
    const RECT fitted = h.runtime.controller().bounds_set.back();
    EXPECT_EQ(fitted.right - fitted.left, client.right - client.left);

    // Never smaller than the least the window allows.
    SetWindowPos(hwnd, nullptr, 0, 0, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    h.pump();
    GetClientRect(hwnd, &client);
    EXPECT_GE(client.right - client.left, 700);
    EXPECT_GE(client.bottom - client.top, 500);
    DestroyWindow(other);
}

// Input is the system's, in the window in front: a page can make none. A key pressed while the
// window is active reaches the input handlers within the poll's second; none while another window
// is in front, and none for what came before the window was activated.
TEST(WebView2Shell, TheLearnersInputInTheActiveWindowIsReported) {
    Harness h;
    h.start();
    int inputs = 0;
    h.window()->on_user_input([&] { ++inputs; });
    HWND hwnd = h.window()->hwnd();
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    const auto press = [] {
        INPUT key[2] = {};
        key[0].type = key[1].type = INPUT_KEYBOARD;
        key[0].ki.wVk = key[1].ki.wVk = VK_SHIFT;
        key[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, key, sizeof(INPUT));
    };
    SetForegroundWindow(other);
    h.pump();
    press();
    h.pump_until([] { return false; }, 1500ms);
    EXPECT_EQ(inputs, 0);

    // Activation itself is no input; a key pressed afterwards is.
    SetForegroundWindow(hwnd);
    h.pump_until([] { return false; }, 1500ms);
    EXPECT_EQ(inputs, 0);
    press();
    EXPECT_TRUE(h.pump_until([&] { return inputs > 0; }, 3s));
    DestroyWindow(other);
}

// A close request: the page hears of it, the window waits while the loop runs on (a page call is
// still answered), a second request changes nothing, then the continuation runs once and the
// window, its webview and the application end.
TEST(WebView2Shell, CloseWaitsWhileThePageStillCallsAndASecondCloseIsIgnored) {
    Harness h;
    h.start();
    h.go(kDashboard);
    auto window = h.window();
    HWND hwnd = window->hwnd();
    int requests = 0, continued = 0;
    window->on_window_event([&](const shell::WindowEvent& e) {
        if (e.kind != shell::WindowEventKind::CloseRequested) return;
        ++requests;
        window->delay_close(300ms, [&] { ++continued; });
    });
    h.pump();
    const auto asked = std::chrono::steady_clock::now();
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    h.pump();
    PostMessageW(hwnd, WM_CLOSE, 0, 0);  // a second request during the wait
    int second_continuations = 0;
    window->delay_close(10ms, [&] { ++second_continuations; });  // and one from the program
    h.page_sends(1, Harness::call("echo"));  // the page's closing save
    h.pump();
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(h.answers().size(), 1u);
    ASSERT_TRUE(h.pump_until([&] { return !IsWindow(hwnd); }));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(second_continuations, 0);
    EXPECT_EQ(h.shell->find_window("main"), nullptr);
    EXPECT_FALSE(window->alive());
    EXPECT_FALSE(window->evaluate_script("late();"));
    EXPECT_TRUE(h.runtime.controller().closed);
    EXPECT_TRUE(h.quit_posted);

    // window.close() in the page is a close request too; without a wait the window goes at once.
    Harness plain;
    plain.start();
    HWND plain_hwnd = plain.window()->hwnd();
    plain.webview().request_window_close();
    EXPECT_TRUE(plain.pump_until([&] { return !IsWindow(plain_hwnd); }));
}

// One client a session: the lock is real, and a second start hands over to the first window.
TEST(WebView2Shell, ASecondStartFindsTheFirstAndOpensNothing) {
    const std::wstring name = L"com.sorvik.test.single-" + std::to_wstring(GetCurrentProcessId());
    auto first = shell::webview2::InstanceLock::take(name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(shell::webview2::InstanceLock::take(name));

    Harness running;
    running.start();
    EXPECT_TRUE(shell::webview2::show_running_instance(L"com.sorvik.test"));
    EXPECT_FALSE(shell::webview2::show_running_instance(L"com.sorvik.test.none"));

    shell::webview2::ShellConfig config;
    config.app_id = narrow(name);
    config.window.label = "main";
    Harness second_engine;
    config.engine = second_engine.runtime.engine();
    WebView2Shell second(std::move(config));
    int before_window = 0;
    second.set_before_window([&](shell::Application&) { ++before_window; });
    const auto ran = second.run();
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(*ran, 0);
    EXPECT_EQ(before_window, 0);
    EXPECT_EQ(second_engine.runtime.environment_calls, 0);

    first.reset();
    EXPECT_TRUE(shell::webview2::InstanceLock::take(name));
}

}  // namespace
}  // namespace sorvik::test::webview2
