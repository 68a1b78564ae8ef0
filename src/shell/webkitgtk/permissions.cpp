/*
 * Passes WebKit's permission requests to PermissionQuestions and gives it the means to act on the
 * view. Each request goes in as the page's address, the kinds asked for and a callback that allows
 * or denies. Through the Engine functions PermissionQuestions can show the dialog, probe for
 * WebRTC, read the shown address or open it in the browser. The signal connection owns the
 * PermissionQuestions reference made here.
 */
#include "shell/webkitgtk/permissions.hpp"

#include <memory>

#include "shell/permission_questions.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/open_in_browser.hpp"
#include "shell/webkitgtk/permission_dialog.hpp"

namespace sorvik::shell::gtk {
namespace {

// The view's address, not a frame's: a request from an embedded frame is put under the page around
// it. Empty when the view has no address.
std::string page_asking(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

// WebRTC is a build option of WebKit, and its settings answer for what was asked, not for what
// the build has: the page's own interfaces tell. Asked in a world of the program's, where no page
// script can stand in for them.
void probe_live_video(WebKitWebView* view, std::function<void(bool)> found) {
    webkit_web_view_evaluate_javascript(
        view, "typeof RTCPeerConnection === 'function'", -1, "sorvik-probe", nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the function allocated at the call below, so it is freed when this
            // callback ends.
            const std::unique_ptr<std::function<void(bool)>> found(
                static_cast<std::function<void(bool)>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            g_clear_error(&error);
            // A script that failed leaves `value` null and counts as no live video, as does a
            // result that is not a boolean.
            const bool live = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
            if (value) g_object_unref(value);
            (*found)(live);
        },
        new std::function<void(bool)>(std::move(found)));
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
    // The data is a pointer to a heap-allocated shared_ptr, not to the PermissionQuestions object.
    auto& questions = *static_cast<std::shared_ptr<PermissionQuestions>*>(data);
    // Held until answered: WebKit refuses a request that is let go unanswered.
    std::shared_ptr<WebKitPermissionRequest> held(
        static_cast<WebKitPermissionRequest*>(g_object_ref(request)),
        [](WebKitPermissionRequest* request) { g_object_unref(request); });
    // The address is read now, since the view may show another page by the time of the answer. The
    // callback shares the request, so copies of it keep the request alive.
    questions->request({page_asking(view), permission_kinds(request), [held](bool allow) {
                            if (allow)
                                webkit_permission_request_allow(held.get());
                            else
                                webkit_permission_request_deny(held.get());
                        }});
    // Claims the request; with FALSE, WebKit's default handling would deny it.
    return TRUE;
}

}  // namespace

// Never returns an empty set. One request can ask for two kinds: a page wanting picture and sound
// gives Camera and Microphone.
PermissionKinds permission_kinds(WebKitPermissionRequest* request) {
    PermissionKinds kinds;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Screen capture is a user media request too. Returning here keeps it from being taken for
        // a camera or a microphone.
        if (webkit_user_media_permission_is_for_display_device(media)) {
            kinds.add(PermissionKind::Other);
            return kinds;
        }
        if (webkit_user_media_permission_is_for_video_device(media))
            kinds.add(PermissionKind::Camera);
        if (webkit_user_media_permission_is_for_audio_device(media))
            kinds.add(PermissionKind::Microphone);
    } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        kinds.add(PermissionKind::Notifications);
    } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        kinds.add(PermissionKind::Location);
    }
    // Reached empty by request types without a branch above, and by a media request for neither
    // device.
    if (kinds.empty()) kinds.add(PermissionKind::Other);
    return kinds;
}

void decide_permissions(WebKitWebView* view, std::string platform_origin) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Without media streams a page could not ask for the camera or microphone at all.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);

    // The view is the questions' owner (they go with its signal handler), so they hold it by
    // pointer only; what waits on a dialog or a script holds a reference of its own.
    const auto keep = [view] {
        // Each call takes a new reference; copies of the closure that stores it share that one,
        // and the last copy releases it.
        return std::shared_ptr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view)),
                                              [](WebKitWebView* view) { g_object_unref(view); });
    };
    PermissionQuestions::Engine engine;
    engine.ask = [keep, view](const PermissionPrompt& prompt,
                              std::function<void(PermissionChoice)> answered) {
        // For a view outside any window this returns its topmost ancestor or the view itself,
        // hence the test before the cast; the dialog then has no parent.
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        // If the window goes first, its dialog is destroyed with it and answers Deny; `held` keeps
        // the view valid during that call.
        ask_learner(gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr, prompt,
                    [held = keep(), answered = std::move(answered)](PermissionChoice choice) {
                        answered(choice);
                    });
    };
    engine.find_live_video = [keep, view](std::function<void(bool)> found) {
        // The script finishes later, so its callback holds the view until `found` has run.
        probe_live_video(view,
                         [held = keep(), found = std::move(found)](bool live) { found(live); });
    };
    engine.shown_page = [view] { return page_asking(view); };
    // Copies the origin, so this must stay before the move into make below. The `true` passes the
    // call as a user gesture, as there is no navigation to report one.
    engine.open_in_browser = [view, platform_origin] {
        open_shown_page_in_browser(view, platform_origin, true);
    };
    // The shared_ptr is deleted when the handler is disconnected, at the latest with the view.
    g_signal_connect_data(
        view, "permission-request", G_CALLBACK(on_permission_request),
        new std::shared_ptr<PermissionQuestions>(
            PermissionQuestions::make(std::move(platform_origin), std::move(engine))),
        [](gpointer data, GClosure*) {
            delete static_cast<std::shared_ptr<PermissionQuestions>*>(data);
        },
        GConnectFlags{});
}

}  // namespace sorvik::shell::gtk
