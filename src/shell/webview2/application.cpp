/*
 * Brings up one WebView2 window and runs the Win32 message loop until it ends. run() takes the
 * instance lock, calls start() and pumps messages; start() shows the empty window and asks for the
 * environment, whose handler asks for the controller, whose handler calls configure(), which ends
 * by navigating. These last steps arrive as callbacks, so they need the loop, and the window may
 * be gone by the time each one runs. An error before the loop is returned directly, while one
 * inside a callback goes through fail(), which stores it and ends the loop for run() to return.
 */
#include "shell/webview2/application.hpp"

#include "log.hpp"
#include "shell/webview2/context_menu.hpp"
#include "shell/webview2/environment_options.hpp"
#include "shell/webview2/handler.hpp"
#include "shell/webview2/local_scheme.hpp"
#include "shell/webview2/open_in_browser.hpp"
#include "shell/webview2/page_bridge.hpp"
#include "shell/webview2/permissions.hpp"
#include "shell/webview2/print_keys.hpp"
#include "shell/webview2/request_identity.hpp"

namespace sorvik::shell::webview2 {
// When the thread is already in another kind of apartment the call fails, com_entered_ stays
// false, and start() reports it. The destructor then leaves COM alone, since only a successful
// entry may be balanced.
WebView2Shell::WebView2Shell(ShellConfig config)
    : config_(std::move(config)), window_class_(wide(config_.app_id)) {
    // S_FALSE (already entered on this thread) is balanced by CoUninitialize as well.
    com_entered_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

// The window goes first, while the members its on_destroyed callback uses still exist. The local
// shared pointer keeps the window object alive while that callback takes it out of the map. The
// environment is released by hand because the member's own destructor would run only after
// CoUninitialize.
WebView2Shell::~WebView2Shell() {
    if (auto window = main_window(); window && window->alive()) DestroyWindow(window->hwnd());
    if (ui_) ui_->close();
    environment_.Reset();
    if (com_entered_) CoUninitialize();
}

Result<void> WebView2Shell::start() {
    if (started_) return {};
    // Set before anything can fail, so a later call returns at once and never registers the class
    // or opens a window twice.
    started_ = true;
    if (!com_entered_)
        return make_error("WebView2 needs a single-threaded COM apartment on the UI thread");
    auto ui = UiThread::create();
    if (!ui) return make_error(ui.error());
    ui_ = *ui;
    if (auto registered = WebView2Window::register_class(window_class_, config_.window.icon_png);
        !registered)
        return registered;

    run_before_window();

    auto created = WebView2Window::create(window_class_, config_.window, ui_);
    if (!created) return make_error(created.error());
    std::shared_ptr<WebView2Window> window = *created;
    // The label is copied into the callback, which removes the window from the map; from then on
    // main_window() returns null, and that is how the later start-up steps notice a closed window.
    window->on_destroyed([this, label = config_.window.label] {
        remove_window(label);
        // The program is its one window: when it goes, the application ends.
        PostQuitMessage(0);
    });
    add_window(config_.window.label, window);
    window->show(config_.window);

    if (!config_.engine.create_environment) return make_error("no WebView2 runtime to start");
    const auto options = make_environment_options({local_scheme(), wide(kLocalOrigin)});
    const HRESULT asked = config_.engine.create_environment(
        config_.user_data_folder.wstring(), options.Get(),
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Environment* environment) {
                environment_created(result, environment);
            })
            .Get());
    // Covers only a request that was refused outright. A runtime that fails later reports it to
    // environment_created(), after start() has returned success.
    if (FAILED(asked)) return make_error("Could not start the WebView2 Runtime: " + hresult_text(asked));
    return {};
}

void WebView2Shell::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment)
        return fail("Could not start the WebView2 Runtime: " + hresult_text(result));
    environment_ = environment;
    auto window = main_window();
    if (!window) return;  // closed while the runtime started
    const HRESULT asked = environment_->CreateCoreWebView2Controller(
        window->hwnd(), make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                            [this](HRESULT result, ICoreWebView2Controller* controller) {
                                controller_created(result, controller);
                            })
                            .Get());
    if (FAILED(asked)) fail("Could not open the WebView2 window: " + hresult_text(asked));
}

void WebView2Shell::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller)
        return fail("Could not open the WebView2 window: " + hresult_text(result));
    if (auto configured = configure(controller); !configured) fail(configured.error());
}

Result<void> WebView2Shell::configure(ComPtr<ICoreWebView2Controller> controller) {
    auto window = main_window();
    // Closing the window during start-up is no failure: the controller has no window to belong to,
    // so it is closed here and the run ends through the quit message already posted.
    if (!window) {
        controller->Close();
        return {};
    }
    // Comes before attach(), which takes the controller away by move.
    if (auto kept = keep_print_to_platform_pages(controller.Get(), window, config_.platform_origin);
        !kept)
        return kept;
    if (auto attached = window->attach(std::move(controller)); !attached) return attached;
    ICoreWebView2* webview = window->webview();

    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(webview->get_Settings(settings.GetAddressOf())) || !settings)
        return make_error("The WebView2 window has no settings");
    const BOOL tools = config_.developer_tools ? TRUE : FALSE;
    settings->put_IsScriptEnabled(TRUE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDevToolsEnabled(tools);
    // The right-click menu: all of it in developer builds, else the edit menu alone; none when
    // the runtime cannot trim it.
    bool menu = config_.developer_tools;
    if (!menu) {
        if (auto trimmed = install_edit_menu(webview); trimmed)
            menu = true;
        else
            log_line(trimmed.error());
    }
    settings->put_AreDefaultContextMenusEnabled(menu ? TRUE : FALSE);
    settings->put_IsZoomControlEnabled(tools);
    // A page the network keeps away gets the program's notice (WebView2Window), never the
    // runtime's page with its own buttons.
    settings->put_IsBuiltInErrorPageEnabled(FALSE);

    if (auto served = serve_local_origin(webview, environment_, config_.site); !served) return served;
    if (page_identity_) {
        // Without it the client still works: the page script that comes back every few seconds
        // hands the identity over, only later.
        if (auto installed = install_request_identity(webview, *page_identity_); !installed)
            log_line(installed.error());
    }
    if (auto bridged = install_page_bridge(
            *window, ui_,
            [this](std::string_view command, nlohmann::json args, PageReply reply) {
                return route_page_call(command, std::move(args), std::move(reply));
            },
            [this](const std::string& event, std::string payload) {
                // The window is looked up for each event rather than captured, so an event that
                // arrives after closing is dropped.
                if (auto shown = main_window()) shown->deliver_page_event(event, payload);
            });
        !bridged)
        return bridged;

    if (auto followed =
            install_new_windows(*window, ui_, config_.platform_origin, config_.open_outside);
        !followed)
        return followed;
    // Without it the runtime still downloads, into its own choice of folder and name.
    if (auto followed = install_downloads(webview, config_.downloads_folder); !followed)
        log_line(followed.error());

    if (auto followed = install_permissions(*window, ui_, config_.platform_origin,
                                            config_.ask_permission, config_.open_outside);
        !followed)
        return followed;
    if (auto followed =
            install_open_in_browser(*window, ui_, config_.platform_origin, config_.open_outside);
        !followed)
        return followed;

    EventRegistrationToken token{};
    // The setup hook once the first document has committed, so that scripts reach it rather than
    // a blank page; or once the first navigation ended without one.
    webview->add_ContentLoading(
        make_handler<ICoreWebView2ContentLoadingEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) { run_setup_once(); })
            .Get(),
        &token);
    // Both events come again with later navigations, so the once-only rule rests on
    // run_setup_once().
    webview->add_NavigationCompleted(
        make_handler<ICoreWebView2NavigationCompletedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) { run_setup_once(); })
            .Get(),
        &token);
    if (load_finished_) window->on_page_loaded(load_finished_);

    // Navigation comes last so that the handlers, settings and local origin above are in place for
    // the first page. An error here means the navigation could not be started; one that fails on
    // the way ends in NavigationCompleted instead.
    if (const HRESULT navigated = webview->Navigate(wide(config_.window.start_url).c_str());
        FAILED(navigated))
        return make_error("Could not open " + config_.window.start_url + ": " + hresult_text(navigated));
    return {};
}

// Only the first reason is kept, since later errors tend to follow from it.
void WebView2Shell::fail(std::string why) {
    if (failure_) return;
    failure_ = std::move(why);
    PostQuitMessage(1);
}

Result<int> WebView2Shell::run() {
    if (config_.single_instance) {
        // Held in a member, so the lock lasts as long as the shell and not just this call.
        instance_ = InstanceLock::take(wide(config_.app_id));
        if (!instance_) {
            show_running_instance(window_class_);
            return 0;
        }
    }
    if (auto started = start(); !started) return make_error(started.error());
    MSG message{};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Checked before the exit code: after fail() wParam is 1, but the caller gets the stored text
    // as an error. A closed window gives 0.
    if (failure_) return make_error(*failure_);
    return static_cast<int>(message.wParam);
}

void WebView2Shell::quit() {
    // PostQuitMessage reaches only the calling thread's queue, so it is handed to the UI thread.
    // Before start() has made ui_ this does nothing.
    if (ui_) ui_->run([] { PostQuitMessage(0); });
}

std::shared_ptr<WebView2Window> WebView2Shell::main_window() const {
    return window(config_.window.label);
}

}  // namespace sorvik::shell::webview2
