#include "shell/webkitgtk/web_window.hpp"

#include "shell/webkitgtk/local_scheme.hpp"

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
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self.get());
    g_signal_connect(view, "event", G_CALLBACK(on_view_event), self.get());
    g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(on_audio_notify), self.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     self.get());
    return self;
}

Result<void> WebViewWindow::on_main(std::function<void(WebViewWindow&)> work) {
    if (!alive_) return make_error("the window is closed");
    main_.run([self = shared_from_this(), work = std::move(work)] {
        // The window may have gone between the hand-over and now.
        if (self->alive_) work(*self);
    });
    return {};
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

void WebViewWindow::on_window_event(std::function<void(const WindowEvent&)> handler) {
    main_.run([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->window_handlers_.push_back(std::move(handler));
    });
}

void WebViewWindow::listen(std::string event_name, std::function<void(std::string)> handler) {
    main_.run([self = shared_from_this(), event_name = std::move(event_name),
               handler = std::move(handler)]() mutable {
        self->listeners_[std::move(event_name)].push_back(std::move(handler));
    });
}

void WebViewWindow::on_page_loaded(std::function<void(const std::string&)> handler) {
    main_.run([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->page_loaded_handlers_.push_back(std::move(handler));
    });
}

void WebViewWindow::on_page_committed(std::function<void(const std::string&)> handler) {
    main_.run([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->page_committed_handlers_.push_back(std::move(handler));
    });
}

void WebViewWindow::on_user_input(std::function<void()> handler) {
    main_.run([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->input_handlers_.push_back(std::move(handler));
    });
}

void WebViewWindow::on_audio_playing(std::function<void(bool)> handler) {
    main_.run([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->audio_handlers_.push_back(std::move(handler));
    });
}

std::string WebViewWindow::local_origin() const {
    return std::string(kLocalOrigin);
}

void WebViewWindow::delay_close(std::chrono::milliseconds delay, std::function<void()> then) {
    main_.run([self = shared_from_this(), delay, then = std::move(then)]() mutable {
        self->close_pending_ = true;
        struct Pending {
            std::shared_ptr<WebViewWindow> window;
            std::function<void()> then;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
            [](gpointer data) -> gboolean {
                auto& pending = *static_cast<Pending*>(data);
                pending.then();
                if (pending.window->alive_) {
                    pending.window->close_confirmed_ = true;
                    gtk_window_close(pending.window->window_);
                }
                return G_SOURCE_REMOVE;
            },
            new Pending{self, std::move(then)},
            [](gpointer data) { delete static_cast<Pending*>(data); });
    });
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
                if (draw_handler != 0 && window->alive_)
                    g_signal_handler_disconnect(window->view_, draw_handler);
                draw_handler = 0;
                if (time_limit != 0) g_source_remove(time_limit);
                time_limit = 0;
            }
            static gboolean run(gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                if (pending->window->alive_) pending->then();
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

void WebViewWindow::deliver_page_event(const std::string& name, const std::string& payload) {
    auto it = listeners_.find(name);
    if (it == listeners_.end()) return;
    // A handler may register another; iterate over what was there when the event came.
    const auto handlers = it->second;
    for (const auto& handler : handlers) handler(payload);
}

void WebViewWindow::deliver_window_event(const WindowEvent& event) {
    // A handler may register another; iterate over what was there when the event came.
    const auto handlers = window_handlers_;
    for (const auto& handler : handlers) handler(event);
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
    auto& self = *static_cast<WebViewWindow*>(data);
    if (self.close_confirmed_) return FALSE;
    // Further requests while the first one is being honoured change nothing.
    if (self.close_pending_) return TRUE;
    self.deliver_window_event({WindowEventKind::CloseRequested});
    // delay_close from a handler runs at once on this thread and marks the close as pending.
    return self.close_pending_ ? TRUE : FALSE;
}

void WebViewWindow::on_view_close(WebKitWebView*, gpointer data) {
    auto& self = *static_cast<WebViewWindow*>(data);
    // window.close() from the page is a close request like any other.
    gtk_window_close(self.window_);
}

void WebViewWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED && event != WEBKIT_LOAD_COMMITTED) return;
    auto& self = *static_cast<WebViewWindow*>(data);
    // The address now, not the one the load started with: redirects end elsewhere.
    const char* uri = webkit_web_view_get_uri(view);
    const std::string address = uri ? uri : "";
    const auto handlers = event == WEBKIT_LOAD_COMMITTED ? self.page_committed_handlers_
                                                         : self.page_loaded_handlers_;
    for (const auto& handler : handlers) handler(address);
}

gboolean WebViewWindow::on_view_event(GtkWidget*, GdkEvent* event, gpointer data) {
    switch (gdk_event_get_event_type(event)) {
        case GDK_KEY_PRESS:
        case GDK_BUTTON_PRESS:
        case GDK_SCROLL:
        case GDK_MOTION_NOTIFY:
        case GDK_TOUCH_BEGIN: {
            auto& self = *static_cast<WebViewWindow*>(data);
            for (const auto& handler : self.input_handlers_) handler();
            break;
        }
        default:
            break;
    }
    return FALSE;  // the page gets every event as before
}

void WebViewWindow::on_audio_notify(GObject* view, GParamSpec*, gpointer data) {
    auto& self = *static_cast<WebViewWindow*>(data);
    const bool playing = webkit_web_view_is_playing_audio(WEBKIT_WEB_VIEW(view)) != FALSE;
    const auto handlers = self.audio_handlers_;
    for (const auto& handler : handlers) handler(playing);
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
    self.alive_ = false;
    self.deliver_window_event({WindowEventKind::Other});
    g_signal_handlers_disconnect_by_data(self.window_, &self);
    g_signal_handlers_disconnect_by_data(self.view_, &self);
    const auto callbacks = std::move(self.destroyed_callbacks_);
    for (const auto& callback : callbacks) callback();
    self.view_ref_.reset();
    // Handlers may be the last holders of other objects; release this one's self reference last.
    auto keep = std::move(self.self_);
}

}  // namespace sorvik::shell::gtk
