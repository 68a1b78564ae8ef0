// The floor for the idle and soak measurements: a bare WebKitGTK window, maximised, showing the
// same dashboard from the same local origin, with nothing of the client around it (no page bridge,
// no page scripts, no window events). "--rendering=software" asks WebKit for its non-accelerated
// path through the settings, as the client does on a software rasteriser. "--soak=<address>" has
// the dashboard open <address> "--dwell-ms=<n>" (default 300) after each of its loads, as the
// measured client does. "--navigation-monitor" evaluates the client's navigation-monitor script in
// the first page once it has loaded, and never again, as the client does: the engine's cost of its
// 100 ms poll alone.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/page_scripts.hpp"
#include "app/webkitgtk/client_shell.hpp"
#include "bare_window.hpp"
#include "shell/local_origin.hpp"
#include "shell/webkitgtk/local_scheme.hpp"

namespace {

struct Soak {
    std::string address;
    int dwell_ms = 300;
};

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const sorvik::shell::gtk::ShellConfig config = sorvik::client_shell_config();
    WebKitWebContext* context = webkit_web_context_new();
    sorvik::shell::gtk::register_local_scheme(context, config.site);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    static Soak soak;
    static bool navigation_monitor = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rendering=software") == 0)
            webkit_settings_set_hardware_acceleration_policy(
                webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        if (std::strncmp(argv[i], "--soak=", 7) == 0) soak.address = argv[i] + 7;
        if (std::strncmp(argv[i], "--dwell-ms=", 11) == 0) soak.dwell_ms = std::atoi(argv[i] + 11);
        if (std::strcmp(argv[i], "--navigation-monitor") == 0) navigation_monitor = true;
    }
    if (navigation_monitor)
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                             static bool evaluated = false;
                             if (event != WEBKIT_LOAD_FINISHED || evaluated) return;
                             evaluated = true;
                             const std::string_view script = sorvik::navigation_monitor_script();
                             webkit_web_view_evaluate_javascript(
                                 view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
                         }),
                         nullptr);
    if (!soak.address.empty())
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                             const char* uri = webkit_web_view_get_uri(view);
                             const std::string local = std::string(sorvik::shell::kLocalOrigin) + "/";
                             if (event != WEBKIT_LOAD_FINISHED || !uri ||
                                 std::string(uri).rfind(local, 0) != 0)
                                 return;
                             const std::string script = "setTimeout(() => { location.href = " +
                                                        nlohmann::json(soak.address).dump() + "; }, " +
                                                        std::to_string(soak.dwell_ms) + ");";
                             webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr,
                                                                 nullptr, nullptr, nullptr, nullptr);
                         }),
                         nullptr);
    GtkWidget* window = bare_window_around(view);
    gtk_window_set_title(GTK_WINDOW(window), "bare dashboard");
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), config.window.start_url.c_str());
    gtk_main();
    g_object_unref(context);
    return 0;
}
