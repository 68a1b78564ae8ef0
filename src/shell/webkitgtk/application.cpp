/*
 * Brings up a GTK application with one main window around a WebKit view. Both run() and start()
 * register the application first; activation then builds the window, from web context, page bridge
 * and view to download bar and widgets, and loads the start page as its last step. An activation
 * that finds a window only presents it. impl_->window is the state these paths share: activation,
 * start() and the destructor test it, and the window's destruction sets it back to null.
 */
#include "shell/webkitgtk/application.hpp"

#include <future>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "log.hpp"
#include "shell/rendering_path.hpp"
#include "shell/webkitgtk/download_bar.hpp"
#include "shell/webkitgtk/downloads.hpp"
#include "shell/webkitgtk/gl_renderer.hpp"
#include "shell/webkitgtk/context_menu.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/new_windows.hpp"
#include "shell/webkitgtk/page_bridge.hpp"
#include "shell/webkitgtk/page_identity.hpp"
#include "shell/webkitgtk/open_in_browser.hpp"
#include "shell/webkitgtk/permissions.hpp"
#include "shell/webkitgtk/print.hpp"
#if SORVIK_ENABLE_AUTOMATION
#include "shell/webkitgtk/automation.hpp"
#endif

namespace sorvik::shell::gtk {

// Members are destroyed from the last to the first, so the bridge goes before the content manager
// it was built on, and the context and the application go after both. Keep that order when adding
// a member.
struct GtkShell::Impl {
    GObjectPtr<GtkApplication> app;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content;
    std::unique_ptr<PageBridge> bridge;
    GtkWindow* window = nullptr;  // owned by GTK's list of top-level windows
    // Asked beside the rest of the start-up; needed when the web view is made.
    std::future<std::string> gl_renderer;
    // The bar outlives the downloads, which report to it until they are cancelled.
    std::unique_ptr<DownloadBar> download_bar;
    std::unique_ptr<Downloads> downloads;
};

namespace {

// Decodes an image held in memory. Empty or undecodable bytes give an empty pointer, and the
// caller then sets no icon.
GObjectPtr<GdkPixbuf> load_icon(std::string_view png) {
    if (png.empty()) return {};
    auto loader = adopt(gdk_pixbuf_loader_new());
    // Closing tells the loader that no more bytes follow, and data that ends too early may be
    // reported only there, so both results count.
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                 png.size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr))
        return {};
    // The loader owns the pixbuf it returns, so a reference is taken before the loader goes out of
    // scope.
    return retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace

// Prepares the application object and its activation handler only; the window comes with the first
// activation.
GtkShell::GtkShell(ShellConfig config)
    : config_(std::move(config)), impl_(std::make_unique<Impl>()) {
    // NON_UNIQUE keeps registration from looking for a running instance, so such a shell activates
    // itself instead of handing over.
    const GApplicationFlags flags =
        config_.single_instance ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    impl_->app = adopt(gtk_application_new(config_.app_id.c_str(), flags));
    // Runs on a thread of its own so that the answer can be ready when the view is built. With a
    // configured path the future stays without a state, and choose_rendering_path must not read
    // it. A future from std::async waits in its destructor, so even a shell that never opens a
    // window waits for this thread.
    if (!config_.rendering_path) impl_->gl_renderer = std::async(std::launch::async, gl_renderer);
    g_signal_connect(impl_->app.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         auto& shell = *static_cast<GtkShell*>(data);
                         if (shell.impl_->window) {
                             // A second start of the client lands here: show the one window.
                             gtk_window_present(shell.impl_->window);
                             return;
                         }
                         shell.run_before_window();
                         shell.create_main_window();
                     }),
                     this);
}

// GTK holds the window, so dropping the pointer would not close it. It is destroyed here, in the
// destructor's body, because handlers set off by that still find impl_ and the base class intact.
GtkShell::~GtkShell() {
    if (impl_->window) gtk_widget_destroy(GTK_WIDGET(impl_->window));
}

// A configured path wins; otherwise the renderer's name decides. Only the software path changes
// the settings, the other leaves WebKit's default policy in place.
void GtkShell::choose_rendering_path(WebKitSettings* settings) {
    RenderingPath path;
    if (config_.rendering_path) {
        path = *config_.rendering_path;
        log_line(path == RenderingPath::software
                     ? "Rendering: WebKit without accelerated compositing, as configured"
                     : "Rendering: WebKit's default, as configured");
    } else {
        // Waits if the answer is still on its way. It can be read one time only, since get()
        // leaves the future without a state.
        const std::string renderer = impl_->gl_renderer.get();
        path = rendering_path_for(renderer);
        log_line(rendering_path_line(path, renderer));
    }
    // Through the settings, not WebKit's environment switches, which a learner might have set
    // for reasons of their own.
    if (path == RenderingPath::software)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// The order follows what each step needs: the context and the content manager exist before the
// view that is constructed with them, and the address is loaded last, so that the local scheme,
// the bridge and the signal handlers are in place for the first request.
void GtkShell::create_main_window() {
    const WindowSpec& spec = config_.window;
    impl_->context = make_web_context(config_.website_data);
    register_local_scheme(impl_->context.get(), config_.site);
    impl_->content = adopt(webkit_user_content_manager_new());
    if (page_identity_) {
        // Without it the client still works: the page script that comes back every few seconds
        // hands the identity over, only later.
        if (auto installed = install_page_identity(impl_->context.get(), impl_->content.get(),
                                                   *page_identity_, config_.web_extensions_dir);
            !installed)
            log_line(installed.error());
    }
    // The first callback takes calls from the page to route_page_call, the second takes events to
    // the page. An event that arrives when the main window is gone is dropped.
    impl_->bridge = std::make_unique<PageBridge>(
        impl_->content.get(), main_thread_,
        [this](std::string_view command, nlohmann::json args, PageReply reply) {
            return route_page_call(command, std::move(args), std::move(reply));
        },
        [this](const std::string& event, std::string payload) {
            if (auto window = main_window()) window->deliver_page_event(event, payload);
        });

#if SORVIK_ENABLE_AUTOMATION
    constexpr gboolean automated = TRUE;
#else
    constexpr gboolean automated = FALSE;
#endif
    // These properties can be given only at construction, hence g_object_new. The view starts with
    // a floating reference, which the box takes over when the view is packed.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->context.get(), "user-content-manager",
        impl_->content.get(), "is-controlled-by-automation", automated, nullptr));
#if SORVIK_ENABLE_AUTOMATION
    allow_automation(impl_->context.get(), view, config_.app_id);
#endif
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_javascript(settings, TRUE);
    // What the platform's pages may ask of the computer, printing them, and the floating bar's
    // way out to the browser.
    decide_permissions(view, config_.platform_origin);
    print_platform_pages(view, config_.platform_origin);
    open_in_browser_on_request(view, config_.platform_origin);
    choose_rendering_path(settings);
    use_edit_menu(view);
    open_new_windows_here(view, config_.platform_origin);

    // The bar is made before the downloads it cancels, so the callback looks the pointer up at the
    // time of the click and tests it for null.
    impl_->download_bar = std::make_unique<DownloadBar>([this](DownloadBar::RowId row) {
        if (impl_->downloads) impl_->downloads->cancel(row);
    });
    impl_->downloads = std::make_unique<Downloads>(impl_->context.get(), *impl_->download_bar);

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The application now counts this window as its own: its run ends when the last such window is
    // gone.
    gtk_window_set_application(window, impl_->app.get());
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.width, spec.height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // The mask passed below names only the minimum size, so the other fields are not read and may
    // stay zero.
    GdkGeometry limits{};
    limits.min_width = spec.min_width;
    limits.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(window, spec.decorated);
    gtk_window_set_resizable(window, TRUE);
    if (auto icon = load_icon(spec.icon_png)) gtk_window_set_icon(window, icon.get());
    // The download bar above the page, outside it; the page takes the rest.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), impl_->download_bar->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    impl_->window = window;

    auto attached = WebViewWindow::attach(window, view, main_thread_);
    // Both records of the window are cleared together: the pointer that activation and the
    // destructor test, and the map entry that main_window() looks up.
    attached->on_destroyed([this, label = spec.label] {
        impl_->window = nullptr;
        remove_window(label);
    });
    add_window(spec.label, attached);

    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                         // A load that commits passes here on commit and again on finish, and
                         // later loads do the same, so run_setup_once has to bear repeated calls.
                         auto& shell = *static_cast<GtkShell*>(data);
                         // Or once the first load has ended without a document: a failed load
                         // finishes too, after load-failed, whoever handled that.
                         if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
                             shell.run_setup_once();
                         if (event == WEBKIT_LOAD_FINISHED && shell.load_finished_) {
                             // The address can be null when the view has none; it is then passed
                             // on as an empty text.
                             const char* uri = webkit_web_view_get_uri(view);
                             shell.load_finished_(uri ? uri : "");
                         }
                     }),
                     this);

    // Asked for before the window is shown, so that it opens maximized instead of growing on the
    // screen.
    if (spec.maximized) gtk_window_maximize(window);
    gtk_widget_show_all(GTK_WIDGET(window));
    webkit_web_view_load_uri(view, spec.start_url.c_str());
}

// Tries the configured flags first and NON_UNIQUE second. An application that is registered
// already returns at once, so calling this again does no harm.
Result<void> GtkShell::register_application() {
    GApplication* app = G_APPLICATION(impl_->app.get());
    if (g_application_get_is_registered(app)) return {};
    GError* error = nullptr;
    if (g_application_register(app, nullptr, &error)) return {};
    // Without a session bus there is no one to hand over to: run as the only client.
    g_clear_error(&error);
    // GIO lets the flags change only while the application is unregistered, which still holds
    // after the failed attempt.
    g_application_set_flags(app, G_APPLICATION_NON_UNIQUE);
    if (g_application_register(app, nullptr, &error)) return {};
    std::string text = error ? error->message : "registration failed";
    g_clear_error(&error);
    return make_error(text);
}

// Blocks until the loop ends and gives the exit status. With no arguments the run activates the
// application; in a second process the activation goes to the first one and the run returns.
Result<int> GtkShell::run() {
    if (auto registered = register_application(); !registered)
        return make_error(registered.error());
    return g_application_run(G_APPLICATION(impl_->app.get()), 0, nullptr);
}

void GtkShell::quit() {
    // Held until the main thread has run the request, whatever happens to this object meanwhile.
    GApplication* app = G_APPLICATION(g_object_ref(impl_->app.get()));
    // The request captures the application alone, not this object, and gives back the reference
    // taken above once it has run.
    main_thread_.run([app] {
        g_application_quit(app);
        g_object_unref(app);
    });
}

Result<void> GtkShell::start() {
    if (auto registered = register_application(); !registered) return registered;
    // In the instance that owns the name the handler runs before this call returns, so the window
    // can be tested right after. When another process owns the name, the activation goes there,
    // the window stays null and the caller gets the error.
    g_application_activate(G_APPLICATION(impl_->app.get()));
    if (!impl_->window) return make_error("the main window was not created");
    return {};
}

std::shared_ptr<WebViewWindow> GtkShell::main_window() const {
    return window(config_.window.label);
}

}  // namespace sorvik::shell::gtk
