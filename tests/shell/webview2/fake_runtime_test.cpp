// The WebView2 test doubles answer as the runtime does: the backend's tests are only as good as
// they are. Each object a backend would write (handlers, options) is written here the same way,
// against the SDK's interfaces.
#include "fake_runtime.hpp"

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shell/webview2/handler.hpp"

namespace sorvik::test::webview2 {
namespace {

using shell::webview2::make_handler;
using shell::webview2::runtime_copy;
using shell::webview2::RuntimeText;

// This is 0x8007139f, the code that appears as text in the log line of the failing controller
// case.
const HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
// A parent window as the backend would pass one; the doubles only pass it on.
const HWND kParent = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));

// Turns a COM string getter into a value that EXPECT_EQ can compare. The text is copied out before
// the RuntimeText leaves scope. A getter that fails is reported but does not stop the test, so
// where a failing getter is expected, as with TryGetWebMessageAsString, the handler calls it
// directly and keeps the result.
std::wstring read(const std::function<HRESULT(LPWSTR*)>& getter) {
    RuntimeText text;
    EXPECT_EQ(getter(text.put()), S_OK);
    return std::wstring(text.view());
}

// A scheme registration as a backend would hand it to the runtime, fixed at construction. String
// getters give out a copy per call, so the reader never holds a pointer into the members.
class SchemeRegistration final : public Stub<ICoreWebView2CustomSchemeRegistration> {
  public:
    SchemeRegistration(std::wstring name, BOOL secure, BOOL authority,
                       std::vector<std::wstring> origins)
        : name_(std::move(name)),
          secure_(secure),
          authority_(authority),
          origins_(std::move(origins)) {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* out) override {
        *out = runtime_copy(name_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* out) override {
        *out = secure_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* out) override {
        *out = authority_;
        return S_OK;
    }
    // The array and each string in it pass to the caller, who frees them with CoTaskMemFree. The
    // array has one slot more than the count, so an empty list still asks for a non-zero size;
    // that last slot is neither filled nor counted.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** out) override {
        *count = static_cast<UINT32>(origins_.size());
        *out = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * (origins_.size() + 1)));
        for (std::size_t i = 0; i < origins_.size(); ++i) (*out)[i] = runtime_copy(origins_[i]);
        return S_OK;
    }

  private:
    std::wstring name_;
    BOOL secure_;
    BOOL authority_;
    std::vector<std::wstring> origins_;
};

// Implements two interfaces that each derive from IUnknown on their own. A plain conversion to
// IUnknown would therefore be ambiguous, which is why the tests cast to
// ICoreWebView2EnvironmentOptions first. The fields are public so that a test can fill them before
// it passes the object to create_environment.
class Options final
    : public Stub<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
  public:
    std::wstring target_version;
    std::wstring language;
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes;

    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* out) override {
        *out = runtime_copy(target_version);
        return S_OK;
    }
    // Answers an empty string rather than a null pointer, so the reader takes the same path as for
    // the other texts.
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* out) override {
        *out = runtime_copy(L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* out) override {
        *out = runtime_copy(language);
        return S_OK;
    }
    // Options4 is where the schemes live, so a reader has to query for that interface before it
    // can see them. The caller receives an array to free and one reference per entry to release.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** out) override {
        *count = static_cast<UINT32>(schemes.size());
        *out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(void*) * (schemes.size() + 1)));
        // Each pointer handed out carries its own reference. Without the AddRef, a caller that
        // releases what it received would take away the reference held by schemes.
        for (std::size_t i = 0; i < schemes.size(); ++i) {
            (*out)[i] = schemes[i].Get();
            (*out)[i]->AddRef();
        }
        return S_OK;
    }
};

// Writes the answer to AddScriptToExecuteOnDocumentCreated into a log owned by someone else. The
// log is held by reference and must outlive the handler. Sharing it with NavigationLog puts the
// answer and the page events into one order.
class ScriptAdded final
    : public Stub<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> {
  public:
    explicit ScriptAdded(std::vector<std::wstring>& log) : log_(log) {}
    // The id is turned into a string before the result is looked at, so it must not be null even
    // with a failing result. Script 1 with S_OK gives "script 1 added".
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) override {
        log_.push_back(L"script " + std::wstring(id) + (result == S_OK ? L" added" : L" failed"));
        return S_OK;
    }

  private:
    std::vector<std::wstring>& log_;
};

// Checks the COM behaviour the other doubles build on: QueryInterface along an inheritance chain,
// E_NOTIMPL for members a stub does not override, and one identity for an object with several
// interfaces.
TEST(WebView2Stubs, AnswerTheWholeChainAndNotImplementedForTheRest) {
    const auto webview = make_com<Stub<ICoreWebView2_8>>();
    ICoreWebView2_8* const self = webview.Get();
    // The two refused entries differ in kind: one extends the same chain past what the stub
    // implements, the other belongs to an unrelated object.
    const struct {
        const char* name;
        const IID& id;
        bool answers;
    } interfaces[] = {
        {"IUnknown", IID_IUnknown, true},
        {"ICoreWebView2", IID_ICoreWebView2, true},
        {"ICoreWebView2_2", IID_ICoreWebView2_2, true},
        {"ICoreWebView2_5", IID_ICoreWebView2_5, true},
        {"ICoreWebView2_7", IID_ICoreWebView2_7, true},
        {"ICoreWebView2_8", IID_ICoreWebView2_8, true},
        {"ICoreWebView2_9, a later one", IID_ICoreWebView2_9, false},
        {"ICoreWebView2Controller, another object's", IID_ICoreWebView2Controller, false},
    };
    for (const auto& each : interfaces) {
        SCOPED_TRACE(each.name);
        // Starts as a non-null value, so the null check after a refusal proves that QueryInterface
        // wrote to it.
        void* out = reinterpret_cast<void*>(1);
        if (each.answers) {
            // An ASSERT, because the Release below would run on the dummy pointer if the query had
            // failed.
            ASSERT_EQ(self->QueryInterface(each.id, &out), S_OK);
            // One object: every interface of the chain is at the same address.
            EXPECT_EQ(out, static_cast<IUnknown*>(self));
            // A successful query adds a reference. Giving it back in each round is what lets the
            // count after the loop be exactly 1.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(self->QueryInterface(each.id, &out), E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
        }
    }
    // Only the reference of webview is left, so the refused queries added none either.
    EXPECT_EQ(references(self), 1u);

    BOOL flag = FALSE;
    ICoreWebView2Environment* environment = nullptr;
    // The calls run while this table is being built; the loop below only compares their results.
    // One member is taken from each of three levels of the chain, so the default answer is seen to
    // cover inherited members as well.
    const struct {
        const char* member;
        HRESULT result;
    } members[] = {
        {"ICoreWebView2::Navigate", self->Navigate(L"https://platform.example/")},
        {"ICoreWebView2_2::get_Environment", self->get_Environment(&environment)},
        {"ICoreWebView2_8::get_IsMuted", self->get_IsMuted(&flag)},
    };
    for (const auto& each : members) EXPECT_EQ(each.result, E_NOTIMPL) << each.member;

    // An object of two interfaces has one identity, whichever it is asked through.
    const auto options = make_com<Options>();
    // Raw pointers are used from here on, so each of the three successful queries needs its own
    // Release before the count is checked.
    ICoreWebView2EnvironmentOptions4* options4 = nullptr;
    ASSERT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                      reinterpret_cast<void**>(&options4)),
              S_OK);
    // COM requires the same IUnknown pointer from every interface of an object. With two bases
    // there are two IUnknown subobjects at different addresses, so QueryInterface has to settle on
    // one of them.
    IUnknown* identity_first = nullptr;
    IUnknown* identity_second = nullptr;
    static_cast<ICoreWebView2EnvironmentOptions*>(options.Get())
        ->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity_first));
    options4->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity_second));
    EXPECT_EQ(identity_first, identity_second);
    identity_first->Release();
    identity_second->Release();
    options4->Release();
    EXPECT_EQ(references(static_cast<ICoreWebView2EnvironmentOptions*>(options.Get())), 1u);
}

// Runs the two-step creation as a backend would: the environment handler asks for the controller,
// and each handler logs what it got. The cases cover success and a failure at each of three
// points: the call itself, the environment and the controller.
TEST(FakeRuntime, CreatesTheEnvironmentAndControllerOnlyWhenTheTestSays) {
    const struct {
        const char* name;
        bool installed;
        HRESULT environment_result;
        HRESULT controller_result;
        // What create_environment returns at once. It stays S_OK when the environment or
        // controller fails later, because those failures reach only the handlers.
        HRESULT call_result;
        std::vector<std::wstring> calls;  // what the creation handlers received
    } cases[] = {
        {"installed", true, S_OK, S_OK, S_OK, {L"environment 0 object", L"controller 0 object"}},
        {"no runtime", false, S_OK, S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}},
        {"environment fails", true, E_FAIL, S_OK, S_OK, {L"environment 80004005 none"}},
        {"controller fails",
         true,
         S_OK,
         kInvalidState,
         S_OK,
         {L"environment 0 object", L"controller 8007139f none"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        FakeRuntime runtime;
        // With no version to report, the create call fails directly and no handler is ever called,
        // so the expected list is empty.
        if (!each.installed)
            runtime.runtime_version = make_error("no WebView2 Runtime is installed");
        runtime.environment_result = each.environment_result;
        runtime.controller_result = each.controller_result;

        std::vector<std::wstring> calls;
        // Writes the step, the result in hex without leading zeros, and whether an object came
        // with it: E_FAIL with null becomes "environment 80004005 none". The 16 characters are
        // ample for the eight digits of a 32-bit code and the terminator.
        const auto note = [&](const wchar_t* what, HRESULT result, IUnknown* object) {
            wchar_t code[16];
            swprintf(code, 16, L"%lx", static_cast<unsigned long>(result));
            calls.push_back(std::wstring(what) + L" " + code + (object ? L" object" : L" none"));
        };
        // Filled by the controller handler and still empty in the three failing cases, which skip
        // the checks at the end of the loop.
        ComPtr<ICoreWebView2Controller> controller;
        // Made before the environment handler, which captures it by reference and passes it on.
        const auto controller_done =
            make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                [&](HRESULT result, ICoreWebView2Controller* created) {
                    note(L"controller", result, created);
                    controller = created;
                });
        const auto environment_done =
            make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                [&](HRESULT result, ICoreWebView2Environment* created) {
                    note(L"environment", result, created);
                    // A failed environment arrives as null, and then no controller may be asked
                    // for. That is why the "environment fails" case logs a single line.
                    if (created) {
                        EXPECT_EQ(
                            created->CreateCoreWebView2Controller(kParent, controller_done.Get()),
                            S_OK);
                    }
                });

        const auto engine = runtime.engine();
        EXPECT_EQ(engine.runtime_version().ok(), each.installed);
        // Null options are accepted here; the test that reads options passes a real object.
        EXPECT_EQ(engine.create_environment(L"C:\\data\\WebView2", nullptr, environment_done.Get()),
                  each.call_result);
        // Checked in every case, so the folder is recorded even when the call is refused for want
        // of a runtime.
        EXPECT_EQ(runtime.user_data_folder, L"C:\\data\\WebView2");
        // Never from inside the call: the runtime answers later, from the message loop.
        EXPECT_TRUE(calls.empty());
        // The refused call leaves nothing pending to complete. Otherwise this one call finishes
        // the environment and also the controller that the environment handler asks for meanwhile.
        if (runtime.environment_pending()) runtime.complete_creation();
        EXPECT_EQ(calls, each.calls);
        // No step may be left over, whether creation succeeded, failed or never began.
        EXPECT_FALSE(runtime.environment_pending() || runtime.controller_pending());
        if (controller) {
            EXPECT_EQ(runtime.parent_window, kParent);
            ComPtr<ICoreWebView2> webview;
            ASSERT_EQ(controller->get_CoreWebView2(webview.GetAddressOf()), S_OK);
            // The webview reached through the controller is the same object the test drives
            // through runtime.webview(), so handlers added on one side see events raised on the
            // other.
            EXPECT_EQ(webview.Get(), static_cast<ICoreWebView2*>(&runtime.webview()));
        }
    }
}

// Shows that posted steps wait for the thread's message loop and keep their order, which lets a
// test drive a backend that runs its own loop.
TEST(FakeRuntime, PostedStepsRunFromTheMessageLoopInOrder) {
    FakeRuntime runtime;
    std::vector<std::wstring> calls;
    const auto controller_done =
        make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [&](HRESULT, ICoreWebView2Controller*) { calls.push_back(L"controller"); });
    const auto environment_done =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [&](HRESULT, ICoreWebView2Environment* environment) {
                calls.push_back(L"environment");
                // This request must be made before the second posted step runs, since that step
                // completes it.
                environment->CreateCoreWebView2Controller(kParent, controller_done.Get());
            });
    ASSERT_EQ(runtime.engine().create_environment(L"C:\\data", nullptr, environment_done.Get()),
              S_OK);
    // Both steps are queued before any controller has been requested. This works only because the
    // environment step runs first and its handler makes the request; in the other order there
    // would be no controller to complete.
    runtime.post([&] { runtime.complete_environment(); });
    runtime.post([&] { runtime.complete_controller(); });
    EXPECT_TRUE(calls.empty());

    // What a backend's loop does, up to what is queued now.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    // The loop ends when the queue is empty, so both steps ran in a single pass.
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"environment", L"controller"}));
}

// Passes an options object as a backend would write it and compares what the runtime read through
// COM with what was put in. The second scheme has every flag off and no origins, so a reader that
// assumes a non-empty list or a default of true is caught.
TEST(FakeRuntime, ReadsTheEnvironmentOptionsThroughTheirInterfaces) {
    const auto options = make_com<Options>();
    options->target_version = L"131.0.2903.40";
    options->language = L"de-DE";
    // Kept in a variable of its own as well as in the options, so that its reference count can be
    // checked after the reading.
    const auto local = make_com<SchemeRegistration>(
        L"sorvik", TRUE, TRUE,
        std::vector<std::wstring>{L"sorvik://localhost", L"https://platform.example"});
    options->schemes = {
        local, make_com<SchemeRegistration>(L"plain", FALSE, FALSE, std::vector<std::wstring>{})};

    FakeRuntime runtime;
    const auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [](HRESULT, ICoreWebView2Environment*) {});
    // The options are read during this call. No completion follows, yet everything below is
    // already filled in.
    ASSERT_EQ(runtime.engine().create_environment(L"C:\\data", options.Get(), done.Get()), S_OK);

    const OptionsRead& read = runtime.options_read;
    EXPECT_EQ(read.target_compatible_browser_version, L"131.0.2903.40");
    EXPECT_EQ(read.language, L"de-DE");
    EXPECT_EQ(read.additional_browser_arguments, L"");
    // The schemes come only from the second interface, so without it the checks on them would have
    // nothing to look at.
    ASSERT_TRUE(read.has_options4);
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(read.schemes.size(), 2u);
    EXPECT_EQ(read.schemes[0].name, L"sorvik");
    EXPECT_TRUE(read.schemes[0].treat_as_secure);
    EXPECT_TRUE(read.schemes[0].has_authority_component);
    EXPECT_EQ(read.schemes[0].allowed_origins,
              (std::vector<std::wstring>{L"sorvik://localhost", L"https://platform.example"}));
    EXPECT_EQ(read.schemes[1].name, L"plain");
    EXPECT_FALSE(read.schemes[1].treat_as_secure);
    EXPECT_FALSE(read.schemes[1].has_authority_component);
    EXPECT_TRUE(read.schemes[1].allowed_origins.empty());
    // What the reading took it gave back: the test and the options hold the registration.
    EXPECT_EQ(references(local.Get()), 2u);
    // The runtime keeps the pointer it was given. The cast picks the interface under which it was
    // passed.
    EXPECT_EQ(runtime.options.Get(), static_cast<ICoreWebView2EnvironmentOptions*>(options.Get()));
}

// The page events of one webview as a log, each line written from the args' interfaces.
class NavigationLog {
  public:
    // The three handlers capture this, so no page event may be raised once the log is gone. The
    // handler objects are temporaries, which means the webview has to take its own references. One
    // token variable serves all three because none of them is removed.
    explicit NavigationLog(FakeWebView& webview) {
        EventRegistrationToken token{};
        webview.add_NavigationStarting(
            make_handler<ICoreWebView2NavigationStartingEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    BOOL redirected = FALSE;
                    UINT64 id = 0;
                    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
                    args->get_IsRedirected(&redirected);
                    args->get_NavigationId(&id);
                    args->get_RequestHeaders(headers.GetAddressOf());
                    const std::wstring uri = read([&](LPWSTR* out) { return args->get_Uri(out); });
                    // The header is looked up as x-hop, read as X-HOP and set as X-Hop, so the log
                    // comes out right only if names are compared without regard to case.
                    BOOL has_hop = FALSE;
                    headers->Contains(L"x-hop", &has_hop);
                    const std::wstring hop =
                        has_hop
                            ? read([&](LPWSTR* out) { return headers->GetHeader(L"X-HOP", out); })
                            : L"-";
                    lines.push_back(L"starting #" + std::to_wstring(id) + L" " + uri +
                                    (redirected ? L" redirected" : L"") + L" hop " + hop);
                    // What the request carries on to a redirect.
                    headers->SetHeader(L"X-Hop", std::to_wstring(++hops_).c_str());
                    // The address alone decides the cancel, so a case is cancelled at its start or
                    // at a redirect just by where "blocked" stands in its addresses.
                    if (uri.find(L"blocked") != std::wstring::npos) args->put_Cancel(TRUE);
                })
                .Get(),
            &token);
        webview.add_ContentLoading(
            make_handler<ICoreWebView2ContentLoadingEventHandler>(
                [this](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
                    BOOL error_page = FALSE;
                    UINT64 id = 0;
                    args->get_IsErrorPage(&error_page);
                    args->get_NavigationId(&id);
                    // The address is read from the webview, not from the args, which shows that
                    // the source has already moved to the new document when this event is raised.
                    lines.push_back(L"loading #" + std::to_wstring(id) +
                                    (error_page ? L" error page" : L"") + L" at " +
                                    read([&](LPWSTR* out) { return sender->get_Source(out); }));
                })
                .Get(),
            &token);
        webview.add_NavigationCompleted(
            make_handler<ICoreWebView2NavigationCompletedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                    BOOL success = FALSE;
                    COREWEBVIEW2_WEB_ERROR_STATUS status{};
                    UINT64 id = 0;
                    args->get_IsSuccess(&success);
                    args->get_WebErrorStatus(&status);
                    args->get_NavigationId(&id);
                    // The status is written as its enum number, so a success reads "completed #1
                    // ok status 0".
                    lines.push_back(L"completed #" + std::to_wstring(id) +
                                    (success ? L" ok" : L" failed") + L" status " +
                                    std::to_wstring(status));
                })
                .Get(),
            &token);
    }

    // Public so that other handlers can add their own lines, which places script answers and page
    // messages between the navigation events.
    std::vector<std::wstring> lines;

  private:
    // Counts every start seen by this log. The first request finds no header and sets 1, the
    // redirect finds 1 and sets 2, and the next redirect finds 2. A wrong number would mean that
    // header edits do not carry over to the redirected request.
    int hops_ = 0;
};

// The addresses are those after the first one, in the order they are followed; navigate takes the
// first address itself.
NavigationOptions redirected_to(std::vector<std::wstring> uris) {
    NavigationOptions options;
    options.redirects = std::move(uris);
    return options;
}

NavigationOptions failing_with(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    NavigationOptions options;
    options.fails_with = status;
    return options;
}

// Each case lists the exact events of one navigation. The id stays the same through redirects. A
// cancel skips the loading event and leaves the source at about:blank, while a failed load still
// shows an error page and moves the source to the address that failed.
TEST(FakeWebView, NavigatesInTheRuntimesOrder) {
    // Taken from the SDK's enum at run time, because the log writes the status as a number.
    const std::wstring cancelled =
        std::to_wstring(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    const std::wstring aborted = std::to_wstring(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    const struct {
        const char* name;
        std::wstring uri;
        NavigationOptions options;
        std::vector<std::wstring> lines;
        std::wstring source_after;
    } cases[] = {
        {"plain",
         L"https://platform.example/course",
         {},
         {L"starting #1 https://platform.example/course hop -",
          L"loading #1 at https://platform.example/course", L"completed #1 ok status 0"},
         L"https://platform.example/course"},
        {"cancelled",
         L"https://blocked.example/",
         {},
         {L"starting #1 https://blocked.example/ hop -",
          L"completed #1 failed status " + cancelled},
         L"about:blank"},
        {"redirected",
         L"https://platform.example/login",
         redirected_to({L"https://sso.example/", L"https://platform.example/home"}),
         {L"starting #1 https://platform.example/login hop -",
          L"starting #1 https://sso.example/ redirected hop 1",
          L"starting #1 https://platform.example/home redirected hop 2",
          L"loading #1 at https://platform.example/home", L"completed #1 ok status 0"},
         L"https://platform.example/home"},
        {"redirect cancelled",
         L"https://platform.example/out",
         redirected_to({L"https://blocked.example/"}),
         {L"starting #1 https://platform.example/out hop -",
          L"starting #1 https://blocked.example/ redirected hop 1",
          L"completed #1 failed status " + cancelled},
         L"about:blank"},
        {"failed",
         L"https://platform.example/down",
         failing_with(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED),
         {L"starting #1 https://platform.example/down hop -",
          L"loading #1 error page at https://platform.example/down",
          L"completed #1 failed status " + aborted},
         L"https://platform.example/down"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A new runtime per case, so navigation and script ids start at 1 and the source at
        // about:blank.
        FakeRuntime runtime;
        FakeWebView& webview = runtime.webview();
        NavigationLog log(webview);
        // The answer to a call made before the navigation comes before its first event.
        webview.AddScriptToExecuteOnDocumentCreated(L"bridge()",
                                                    make_com<ScriptAdded>(log.lines).Get());

        // Runs the whole navigation, redirects included, before it returns, so the log is complete
        // on the next line.
        const Navigation navigation = webview.navigate(each.uri, each.options);
        // The script's answer is expected first in every case, even where the navigation is
        // cancelled at once.
        std::vector<std::wstring> expected{L"script 1 added"};
        expected.insert(expected.end(), each.lines.begin(), each.lines.end());
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(webview.source, each.source_after);
        // The script must run exactly once for a navigation that committed and not at all for one
        // that did not. Whether it committed is taken from the navigation itself.
        EXPECT_EQ(navigation.scripts_run, navigation.committed
                                              ? std::vector<std::wstring>{L"bridge()"}
                                              : std::vector<std::wstring>{});
    }
}

// Posts one string and two JSON values in the middle of a navigation, then checks the source, both
// forms of the message and its place among the page events.
TEST(FakeWebView, DeliversPageMessagesAsTheRuntimeConvertsThem) {
    FakeRuntime runtime;
    FakeWebView& webview = runtime.webview();
    NavigationLog log(webview);
    // Everything is copied out inside the handler, so the comparison does not depend on the args
    // afterwards.
    struct Received {
        std::wstring source, json, text;
        HRESULT text_result;
    };
    std::vector<Received> received;
    EventRegistrationToken token{};
    webview.add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                RuntimeText text;
                // Fails for a message that is not a string. The result is recorded instead of
                // checked here, and the text is then expected to be empty.
                const HRESULT text_result = args->TryGetWebMessageAsString(text.put());
                received.push_back(
                    {read([&](LPWSTR* out) { return args->get_Source(out); }),
                     read([&](LPWSTR* out) { return args->get_WebMessageAsJson(out); }),
                     std::wstring(text.view()), text_result});
                log.lines.push_back(L"message");
            })
            .Get(),
        &token);

    // Between the steps of a navigation: the new document is up, its load not yet finished.
    Navigation navigation = webview.start_navigation(L"sorvik://localhost/index.html");
    // The messages need a committed document: their default source is the address that has just
    // become current.
    webview.commit(navigation);
    webview.post_string_from_page(L"say \"hi\"\n\\ ü\x01");
    webview.post_json_from_page(L"{\"a\":[1,2]}");
    // A bare number is valid JSON but not a string, so reading it as text is refused just as for
    // the object. The second argument stands in for the document's address as the source.
    webview.post_json_from_page(L"1.2", L"https://frame.example/");
    webview.complete(navigation);

    // The three messages fall between loading and completed, so they are delivered when posted and
    // not held until the navigation ends.
    EXPECT_EQ(log.lines,
              (std::vector<std::wstring>{L"starting #1 sorvik://localhost/index.html hop -",
                                         L"loading #1 at sorvik://localhost/index.html", L"message",
                                         L"message", L"message", L"completed #1 ok status 0"}));
    const struct {
        std::wstring source, json, text;
        HRESULT text_result;
    } expected[] = {
        {L"sorvik://localhost/index.html", L"\"say \\\"hi\\\"\\n\\\\ ü\\u0001\"",
         L"say \"hi\"\n\\ ü\x01", S_OK},
        {L"sorvik://localhost/index.html", L"{\"a\":[1,2]}", L"", E_INVALIDARG},
        {L"https://frame.example/", L"1.2", L"", E_INVALIDARG},
    };
    // An ASSERT, because the loop uses the index on both lists.
    ASSERT_EQ(received.size(), std::size(expected));
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].source, expected[i].source);
        EXPECT_EQ(received[i].json, expected[i].json);
        EXPECT_EQ(received[i].text, expected[i].text);
        EXPECT_EQ(received[i].text_result, expected[i].text_result);
    }
}

// For each case a handler edits the request's headers and answers with a response. Afterwards the
// test reads both back from the args: the headers as a list and through the COM iterator, the
// response field by field.
TEST(FakeWebView, ResourceRequestsTakeHeaderEditsWhateverTheCaseAndKeepTheResponse) {
    using Headers = std::vector<std::pair<std::wstring, std::wstring>>;
    // The value is null for a removal, which does not read it.
    struct Edit {
        bool set;  // else remove
        const wchar_t* name;
        const wchar_t* value;
    };
    // Cookie appears twice, in different case and with another header between, so a result shows
    // which entry was kept. Setting COOKIE to c=3 changes the first one, keeps its place and its
    // spelling "Cookie", and drops the later "cookie".
    const HeaderList sent{
        {L"Accept", L"*/*"}, {L"Cookie", L"a=1"}, {L"X-Device", L"old"}, {L"cookie", L"b=2"}};
    const struct {
        const char* name;
        std::vector<Edit> edits;
        Headers after;
    } cases[] = {
        {"set replaces in place",
         {{true, L"x-DEVICE", L"new"}},
         {{L"Accept", L"*/*"}, {L"Cookie", L"a=1"}, {L"X-Device", L"new"}, {L"cookie", L"b=2"}}},
        {"set leaves one of the name",
         {{true, L"COOKIE", L"c=3"}},
         {{L"Accept", L"*/*"}, {L"Cookie", L"c=3"}, {L"X-Device", L"old"}}},
        {"remove takes every one of the name",
         {{false, L"cookie", nullptr}},
         {{L"Accept", L"*/*"}, {L"X-Device", L"old"}}},
        {"set of a new name adds it at the end",
         {{true, L"Origin", L"sorvik://localhost"}, {false, L"X-DEVICE", nullptr}},
         {{L"Accept", L"*/*"},
          {L"Cookie", L"a=1"},
          {L"cookie", L"b=2"},
          {L"Origin", L"sorvik://localhost"}}},
    };
    // An array and not a pointer, so that sizeof gives its length: 10 bytes with the terminator,
    // of which the stream gets 9.
    static const char kBody[] = "<p>hi</p>";

    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        FakeRuntime runtime;
        FakeWebView& webview = runtime.webview();
        ComPtr<ICoreWebView2Environment> environment(&runtime.environment());
        // The filter has to be in place before a request is made, as a request that matches none
        // raises no event.
        ASSERT_EQ(webview.AddWebResourceRequestedFilter(L"sorvik://localhost/*",
                                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
                  S_OK);
        int raised = 0;
        EventRegistrationToken token{};
        webview.add_WebResourceRequested(
            make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    ++raised;
                    ComPtr<ICoreWebView2WebResourceRequest> request;
                    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
                    args->get_Request(request.GetAddressOf());
                    request->get_Headers(headers.GetAddressOf());
                    for (const auto& edit : each.edits)
                        EXPECT_EQ(edit.set ? headers->SetHeader(edit.name, edit.value)
                                           : headers->RemoveHeader(edit.name),
                                  S_OK);
                    // SHCreateMemStream copies the bytes and returns a reference that the caller
                    // owns, hence adopt.
                    const auto body = adopt(
                        SHCreateMemStream(reinterpret_cast<const BYTE*>(kBody), sizeof kBody - 1));
                    ComPtr<ICoreWebView2WebResourceResponse> response;
                    // A failed ASSERT leaves only this lambda, not the test. The missing response
                    // is then caught by the null check on fake_response below.
                    ASSERT_EQ(environment->CreateWebResourceResponse(
                                  body.Get(), 200, L"OK",
                                  L"Content-Type: text/html\r\nCache-Control: no-store",
                                  response.GetAddressOf()),
                              S_OK);
                    // The handler's own pointers end with it, so the args must keep the response
                    // alive for the checks that follow.
                    args->put_Response(response.Get());
                })
                .Get(),
            &token);

        // Requests no filter takes raise nothing.
        EXPECT_EQ(webview
                      .request_resource(L"https://platform.example/",
                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT)
                      .Get(),
                  nullptr);
        // These headers stand for what the page sent; the edits are made to the request's list and
        // leave sent as it is for the next case.
        ResourceOptions options;
        options.headers = sent;
        const auto args = webview.request_resource(
            L"sorvik://localhost/app.js#top", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, options);
        ASSERT_NE(args.Get(), nullptr);
        // Exactly one event for two requests, so the one outside the filter did not reach the
        // handler.
        EXPECT_EQ(raised, 1);

        EXPECT_EQ(args->request->headers->list.entries(), each.after);
        // The same through the iterator the runtime hands out.
        Headers iterated;
        ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
        ASSERT_EQ(args->request->headers->GetIterator(iterator.GetAddressOf()), S_OK);
        // The condition asks again in every round whether a header is current, so an empty list
        // would skip the body. The value that MoveNext writes to more is overwritten by that
        // check.
        for (BOOL more = FALSE; iterator->get_HasCurrentHeader(&more) == S_OK && more;
             iterator->MoveNext(&more)) {
            // Declared inside the loop so that each round starts with empty buffers.
            RuntimeText name, value;
            ASSERT_EQ(iterator->GetCurrentHeader(name.put(), value.put()), S_OK);
            iterated.emplace_back(name.view(), value.view());
        }
        EXPECT_EQ(iterated, each.after);

        const FakeResponse* response = args->fake_response();
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->reason, L"OK");
        EXPECT_EQ(response->body, kBody);
        // The response headers were given as one block with CRLF between them. Finding the first
        // under a lower-case name shows that the block was split and that lookup ignores case here
        // too.
        EXPECT_EQ(
            read([&](LPWSTR* out) { return response->headers->GetHeader(L"content-type", out); }),
            L"text/html");
    }
}

// Follows one handler's reference count through two registrations, a removal and Close, to show
// that a closed controller keeps nothing of the backend alive and that its webview refuses further
// calls.
TEST(FakeController, CloseReleasesTheWebviewsHandlers) {
    FakeRuntime runtime;
    FakeWebView& webview = runtime.webview();
    int close_requests = 0;
    const auto handler = make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
        [&](ICoreWebView2* sender, IUnknown* args) {
            EXPECT_EQ(sender, static_cast<ICoreWebView2*>(&webview));
            EXPECT_EQ(args, nullptr);
            ++close_requests;
        });
    // Measured and not assumed to be 1, so the checks below depend only on what the registrations
    // add.
    const ULONG unregistered = references(handler.Get());
    EventRegistrationToken first{}, second{};
    // The same handler is registered twice and gets a token for each. Removing the first must
    // leave the second in place, so the request below calls it once, not twice or never.
    ASSERT_EQ(webview.add_WindowCloseRequested(handler.Get(), &first), S_OK);
    ASSERT_EQ(webview.add_WindowCloseRequested(handler.Get(), &second), S_OK);
    EXPECT_EQ(webview.remove_WindowCloseRequested(first), S_OK);
    webview.request_window_close();
    EXPECT_EQ(close_requests, 1);
    // One registration is left and it holds one reference.
    EXPECT_EQ(references(handler.Get()), unregistered + 1);

    EXPECT_EQ(runtime.controller().Close(), S_OK);
    EXPECT_EQ(webview.handler_count(Event::WindowCloseRequested), 0u);
    // Close gave back the last registration's reference without a remove call from the test.
    EXPECT_EQ(references(handler.Get()), unregistered);
    // The webview object still exists after Close, since the runtime owns it, but it answers with
    // an invalid state.
    EXPECT_EQ(webview.Navigate(L"https://platform.example/"), kInvalidState);
    EXPECT_EQ(webview.add_WindowCloseRequested(handler.Get(), &first), kInvalidState);
}

}  // namespace
}  // namespace sorvik::test::webview2
