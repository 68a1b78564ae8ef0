#include "shell/webkitgtk/web_window.hpp"

#include "shell/webkitgtk/downloads.hpp"
#include "shell/webkitgtk/load_failure_codes.hpp"

namespace sorvik::shell::gtk {

std::shared_ptr<WebViewWindow> WebViewWindow::attach(GtkWindow* window, WebKitWebView* view,
                                                     MainThread main_thread) {
    std::shared_ptr<WebViewWindow> self(new WebViewWindow(window, view, main_thread));
    self->self_ = self;
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), self.get());
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), self.get());
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), self.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), self.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), self.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), self.get());
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(on_load_failed_with_tls_errors), self.get());
    g_signal_connect(view, "event", G_CALLBACK(on_view_event), self.get());
    g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(on_audio_notify), self.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     self.get());
    return self;
}

Result<void> WebViewWindow::evaluate_script(std::string script) {
    return on_main([script = std::move(script)](WebViewWindow& self) {
        webkit_web_view_evaluate_javascript(self.view_, script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
}

Result<void> WebViewWindow::load(std::string uri) {
    return on_main([uri = std::move(uri)](WebViewWindow& self) {
        webkit_web_view_load_uri(self.view_, uri.c_str());
    });
}

Result<void> WebViewWindow::set_always_on_top(bool on) {
    return on_main([on](WebViewWindow& self) { gtk_window_set_keep_above(self.window_, on); });
}

Result<void> WebViewWindow::set_decorations(bool on) {
    return on_main([on](WebViewWindow& self) { gtk_window_set_decorated(self.window_, on); });
}

Result<void> WebViewWindow::set_skip_taskbar(bool skip) {
    return on_main(
        [skip](WebViewWindow& self) { gtk_window_set_skip_taskbar_hint(self.window_, skip); });
}

void WebViewWindow::after(std::chrono::milliseconds delay, std::function<void()> then) {
    auto* pending = new std::function<void()>(std::move(then));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void WebViewWindow::after_first_paint(std::chrono::milliseconds at_most, std::function<void()> then) {
    main_.run([self = shared_from_this(), at_most, then = std::move(then)]() mutable {
        // Whichever comes first, the view's first draw or the time limit, ends the wait; the
        // other is cancelled. After a draw the work runs from the idle queue, once the frame has
        // gone to the screen rather than inside the draw.
        struct Pending {
            std::shared_ptr<WebViewWindow> window;
            std::function<void()> then;
            gulong draw_handler = 0;
            guint time_limit = 0;

            void stop_waiting() {
                if (draw_handler != 0 && window->alive())
                    g_signal_handler_disconnect(window->view_, draw_handler);
                draw_handler = 0;
                if (time_limit != 0) g_source_remove(time_limit);
                time_limit = 0;
            }
            static gboolean run(gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                if (pending->window->alive()) pending->then();
                return G_SOURCE_REMOVE;
            }
        };
        auto* pending = new Pending{std::move(self), std::move(then)};
        pending->draw_handler = g_signal_connect_after(
            pending->window->view_, "draw",
            G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                auto* pending = static_cast<Pending*>(data);
                pending->stop_waiting();
                g_idle_add(&Pending::run, pending);
                return FALSE;
            }),
            pending);
        pending->time_limit = g_timeout_add(
            static_cast<guint>(at_most.count()),
            [](gpointer data) -> gboolean {
                auto* pending = static_cast<Pending*>(data);
                pending->time_limit = 0;  // this source ends by returning
                pending->stop_waiting();
                return Pending::run(pending);
            },
            pending);
    });
}

gboolean WebViewWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto& self = *static_cast<WebViewWindow*>(data);
    const bool resized = event->width != self.last_width_ || event->height != self.last_height_;
    const bool moved = event->x != self.last_x_ || event->y != self.last_y_;
    self.last_width_ = event->width;
    self.last_height_ = event->height;
    self.last_x_ = event->x;
    self.last_y_ = event->y;
    if (resized) self.deliver_window_event({WindowEventKind::Resized});
    if (moved) self.deliver_window_event({WindowEventKind::Moved});
    return FALSE;
}

gboolean WebViewWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<WebViewWindow*>(data)->deliver_window_event({WindowEventKind::Focused});
    return FALSE;
}

gboolean WebViewWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<WebViewWindow*>(data)->deliver_window_event({WindowEventKind::Blurred});
    return FALSE;
}

gboolean WebViewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    return static_cast<WebViewWindow*>(data)->hold_close_request() ? TRUE : FALSE;
}

void WebViewWindow::on_view_close(WebKitWebView*, gpointer data) {
    auto& self = *static_cast<WebViewWindow*>(data);
    // window.close() from the page is a close request like any other.
    gtk_window_close(self.window_);
}

gboolean WebViewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    // The rule is for the top frame only, and WebKit asks about frames' navigations too, without
    // saying whose they are (a page's frames may hold about:blank or data: documents). The answer
    // for the top frame's document says so, after any redirect and before anything is shown.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!static_cast<WebViewWindow*>(data)->top_frame_may_show(uri ? uri : "")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // What the window may show but will not (a type it cannot display, or an attachment) is
    // saved in the Downloads folder instead, and the page shown stays.
    if (becomes_download(response)) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    return FALSE;
}

void WebViewWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED && event != WEBKIT_LOAD_COMMITTED) return;
    auto& self = *static_cast<WebViewWindow*>(data);
    // The address now, not the one the load started with: redirects end elsewhere.
    const char* uri = webkit_web_view_get_uri(view);
    const std::string address = uri ? uri : "";
    if (event == WEBKIT_LOAD_COMMITTED)
        self.deliver_page_committed(address);
    else
        self.deliver_page_loaded(address);
}

// TRUE keeps the engine's own error page from showing, where the program shows its notice.
gboolean WebViewWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                       gpointer data) {
    return static_cast<WebViewWindow*>(data)->deliver_load_failed(uri ? uri : "",
                                                                  load_failure_of(error))
               ? TRUE
               : FALSE;
}

// The load has stopped at the certificate, and nothing here ever makes an exception for one.
gboolean WebViewWindow::on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                       GTlsCertificateFlags, gpointer data) {
    return static_cast<WebViewWindow*>(data)->deliver_load_failed(
               uri ? uri : "", LoadFailure::UntrustedCertificate)
               ? TRUE
               : FALSE;
}

gboolean WebViewWindow::on_view_event(GtkWidget*, GdkEvent* event, gpointer data) {
    switch (gdk_event_get_event_type(event)) {
        case GDK_KEY_PRESS:
        case GDK_BUTTON_PRESS:
        case GDK_SCROLL:
        case GDK_MOTION_NOTIFY:
        case GDK_TOUCH_BEGIN: {
            static_cast<WebViewWindow*>(data)->deliver_user_input();
            break;
        }
        default:
            break;
    }
    return FALSE;  // the page gets every event as before
}

void WebViewWindow::on_audio_notify(GObject* view, GParamSpec*, gpointer data) {
    static_cast<WebViewWindow*>(data)->deliver_audio_playing(
        webkit_web_view_is_playing_audio(WEBKIT_WEB_VIEW(view)) != FALSE);
}

void WebViewWindow::on_web_process_terminated(WebKitWebView* view,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
    WindowEvent event{WindowEventKind::PageProcessEnded};
    switch (reason) {
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            event.process_end = PageProcessEnd::MemoryLimit;
            break;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            event.process_end = PageProcessEnd::Ended;
            break;
        default:
            event.process_end = PageProcessEnd::Crashed;
            break;
    }
    // The view still names the page it showed (or was loading) when its process went.
    const char* uri = webkit_web_view_get_uri(view);
    event.address = uri ? uri : "";
    static_cast<WebViewWindow*>(data)->deliver_window_event(event);
}

void WebViewWindow::on_destroy(GtkWidget*, gpointer data) {
    auto& self = *static_cast<WebViewWindow*>(data);
    g_signal_handlers_disconnect_by_data(self.window_, &self);
    g_signal_handlers_disconnect_by_data(self.view_, &self);
    self.window_destroyed();
    self.view_ref_.reset();
    // Handlers may be the last holders of other objects; release this one's self reference last.
    auto keep = std::move(self.self_);
}

}  // namespace sorvik::shell::gtk
