/*
 * Runs the client's GTK shell with its web view and command router inside the test process, and
 * lets a test drive the page from plain sequential code. No thread of its own turns the GLib main
 * loop: each waiting call goes through wait_until, which iterates the default main context until a
 * callback has changed a counter or flag. Construction wires shell, router and handlers together,
 * start() brings up the window, and only then can pages be loaded, scripted, clicked or captured.
 * Results of asynchronous WebKit calls sit in shared state, so a callback that comes after its
 * caller gave up still has somewhere to write.
 */
#include "shell_harness.hpp"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "app/client_window.hpp"
#include "app/page_identity.hpp"
#include "shell/local_origin.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/local_scheme.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> dashboard_files();
}

namespace sorvik::test {

// state_ is built from options_, not from the moved-from parameter, so options_ must stay declared
// before state_ in the class.
ShellHarness::ShellHarness(HarnessOptions options)
    : options_(std::move(options)), state_(options_.platform_origin) {
    if (options_.with_client_files)
        for (const EmbeddedFile& file : embedded::dashboard_files()) files_.push_back(file);
    for (const auto& [path, content] : options_.local_pages) files_.push_back({path, content});

    shell::gtk::ShellConfig config;
    config.app_id = "com.sorvik.secure.test";
    config.single_instance = false;
    config.window = client_window_spec();
    config.window.title = "Sorvik test";
    config.window.start_url = options_.start_url;
    // Both sizes must be positive to count. 1100 by 760 gives an unmaximised window with no
    // minimum size; a width alone leaves the client's own window spec as it is.
    if (options_.width > 0 && options_.height > 0) {
        config.window.width = options_.width;
        config.window.height = options_.height;
        config.window.min_width = 0;
        config.window.min_height = 0;
        config.window.maximized = false;
    }
    config.site.files = files_;
    config.site.content_security_policy = shell::content_security_policy(
        {options_.platform_origin, "https://cdn.invalid", "https://avatars.invalid"});
    if (options_.engine_identity) config.web_extensions_dir = SORVIK_TEST_WEB_EXTENSIONS_DIR;
    config.website_data = options_.website_data;
    config.platform_origin = options_.platform_origin;
    shell_ = std::make_unique<shell::gtk::GtkShell>(std::move(config));
    if (options_.engine_identity) {
        auto identity = page_identity({*options_.engine_identity, options_.platform_origin},
                                      std::string(shell::kLocalOrigin));
        // A failed identity marks the test as failed but does not stop it: the harness goes on
        // without one.
        if (identity)
            shell_->set_page_identity(std::move(*identity));
        else
            ADD_FAILURE() << "no page identity: " << identity.error();
    }
    router_ = std::make_unique<CommandRouter>(state_, *shell_);
    shell_->set_page_call_handler(
        [this](std::string_view command, nlohmann::json args, shell::PageReply reply) {
            {
                // The lock covers only the append and is released before the router runs the
                // command.
                std::lock_guard lock(routed_mutex_);
                routed_.emplace_back(command);
            }
            return router_->route(command, std::move(args), std::move(reply));
        });
    // start() and load() both wait on this counter, so it is connected before the shell starts and
    // the first load is counted too.
    shell_->on_load_finished([this](const std::string&) { ++loads_finished_; });
}

ShellHarness::~ShellHarness() {
    running_->store(false);
    // Commands still running may reach the shell: the router's workers end first.
    router_.reset();
    shell_.reset();
    // Gives sources still queued on the main context a chance to run before the remaining members
    // go.
    pump(50ms);
}

// The timeout covers only the wait for the first finished load, not the shell's own start.
bool ShellHarness::start(std::chrono::milliseconds timeout) {
    if (!shell_->start()) return false;
    if (auto view = window()) {
        WebKitSettings* settings = webkit_web_view_get_settings(view->web_view());
        // SORVIK_TEST_CONSOLE=1 shows the pages' console lines while a test is being debugged.
        webkit_settings_set_enable_write_console_messages_to_stdout(
            settings, g_getenv("SORVIK_TEST_CONSOLE") != nullptr);
        g_signal_connect(view->web_view(), "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                        gpointer) -> gboolean {
                             fprintf(stderr, "load failed: %s: %s\n", uri, error->message);
                             // FALSE lets WebKit carry on with its usual handling; the handler
                             // only reports the failure.
                             return FALSE;
                         }),
                         nullptr);
    }
    if (auto view = window(); view && !options_.rerouted_origin.empty())
        g_signal_connect(view->web_view(), "decide-policy", G_CALLBACK(reroute), this);
    return wait_until([this] { return loads_finished_ > 0; }, timeout);
}

gboolean ShellHarness::reroute(WebKitWebView* view, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer data) {
    auto& self = *static_cast<ShellHarness*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri ? uri : "";
    const std::string& origin = self.options_.rerouted_origin;
    // A matching prefix is not enough: the origin must end where the address ends or where a path,
    // query or fragment begins. With an origin on port 80, an address on port 8080 shares the
    // prefix, but the next character is '8', so it is left alone.
    if (address.rfind(origin, 0) != 0 ||
        (address.size() > origin.size() &&
         std::string("/?#").find(address[origin.size()]) == std::string::npos))
        return FALSE;
    self.rerouted_.push_back(address);
    webkit_policy_decision_ignore(decision);
    // Not from inside the policy decision: load once WebKit is done with it.
    struct Load {
        shell::gtk::GObjectPtr<WebKitWebView> view;
        std::string uri;
    };
    // Load keeps the view referenced until the idle callback has run. The destroy notify frees it,
    // also when the source is removed without ever running.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& load = *static_cast<Load*>(data);
            webkit_web_view_load_uri(load.view.get(), load.uri.c_str());
            return G_SOURCE_REMOVE;
        },
        new Load{shell::gtk::retain(view),
                 self.options_.platform_origin + address.substr(origin.size())},
        [](gpointer data) { delete static_cast<Load*>(data); });
    return TRUE;
}

bool ShellHarness::load(const std::string& url, std::chrono::milliseconds timeout) {
    // Read before the request, so a load that finishes quickly is not missed. Whichever load
    // finishes next satisfies the wait, so true does not prove that the page shown is url.
    const int before = loads_finished_;
    webkit_web_view_load_uri(window()->web_view(), url.c_str());
    return wait_until([&] { return loads_finished_ > before; }, timeout);
}

// The body runs as the inside of an async function: it may use await, and must return a value to
// hand one back. Values come over as JSON.
ScriptResult ShellHarness::run(const std::string& body, std::chrono::milliseconds timeout) {
    struct Pending {
        bool done = false;
        ScriptResult result;
    };
    auto pending = std::make_shared<Pending>();
    // The callback owns this second reference through the heap. After a timeout the script may
    // still finish, and it then writes into Pending, not into a stack frame that is gone.
    auto* keep = new std::shared_ptr<Pending>(pending);
    webkit_web_view_call_async_javascript_function(
        window()->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Pending>> pending(
                static_cast<std::shared_ptr<Pending>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            auto& out = (*pending)->result;
            if (!value) {
                out.error = error ? error->message : "no value";
                g_clear_error(&error);
            } else {
                out.ok = true;
                // A body that returns nothing gives undefined, which ends as ok with a null value.
                shell::gtk::GCharPtr json(
                    jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0));
                // Parsing without exceptions, since none may pass through the C code that calls
                // this callback.
                out.value =
                    json ? nlohmann::json::parse(json.get(), nullptr, false) : nlohmann::json();
                g_object_unref(value);
            }
            (*pending)->done = true;
        },
        keep);
    if (!wait_until([&] { return pending->done; }, timeout)) {
        return {false, {}, "timed out"};
    }
    return pending->result;
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. The iteration does not block; the short sleep comes only when nothing was ready, to
// keep the loop from spinning.
bool ShellHarness::wait_until(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ShellHarness::wait_for_page(const std::string& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A probe that fails, for instance while the page is being replaced, counts as not yet.
        // Each may take 2 s, so one begun just before the deadline can end that much after it.
        const ScriptResult r = run("return !!(" + condition + ");", 2s);
        if (r.ok && r.value == true) return true;
        pump(50ms);
    }
    return false;
}

bool ShellHarness::click(const std::string& selector, int button) {
    const ScriptResult box =
        run("const e = document.querySelector(" + nlohmann::json(selector).dump() +
            "); if (!e) return null; e.scrollIntoView({block: 'center'});"
            "const r = e.getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
    if (!box.ok || !box.value.is_array()) return false;
    int x = 0;
    int y = 0;
    // The script gives the element's centre relative to the view, and this adds the view's place
    // on the screen: left 100 and width 50 give 125, and with the view at x 40 the pointer goes to
    // 165.
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window()->web_view())), &x, &y);
    const std::string command =
        "xdotool mousemove --sync " + std::to_string(x + box.value[0].get<int>()) + " " +
        std::to_string(y + box.value[1].get<int>()) + " click " + std::to_string(button);
    // True means that xdotool succeeded. The page handles the click only once the main loop turns
    // again, so the caller has to wait for its effect.
    return std::system(command.c_str()) == 0;
}

void ShellHarness::pump(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    // The condition itself ends the wait, at 50 ms for a 50 ms pump; the extra second only keeps
    // wait_until's own limit out of the way.
    wait_until([&] { return std::chrono::steady_clock::now() >= deadline; }, duration + 1s);
}

bool ShellHarness::snapshot(const std::string& png_path, std::chrono::milliseconds timeout) {
    struct Pending {
        bool done = false;
        bool written = false;
        std::string path;
    };
    auto pending = std::make_shared<Pending>();
    // Copied, because the callback may run after a timeout, when the caller's string may be gone;
    // the file can then still be written although false was returned.
    pending->path = png_path;
    webkit_web_view_get_snapshot(
        window()->web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Pending>> pending(
                static_cast<std::shared_ptr<Pending>*>(data));
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (surface) {
                (*pending)->written =
                    cairo_surface_write_to_png(surface, (*pending)->path.c_str()) ==
                    CAIRO_STATUS_SUCCESS;
                cairo_surface_destroy(surface);
            }
            (*pending)->done = true;
        },
        new std::shared_ptr<Pending>(pending));
    return wait_until([&] { return pending->done; }, timeout) && pending->written;
}

std::vector<std::string> ShellHarness::routed() const {
    std::lock_guard lock(routed_mutex_);
    return routed_;
}

}  // namespace sorvik::test
