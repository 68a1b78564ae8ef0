// The web process extension that puts the device identity on every request of the main window to
// the platform origin: documents, form posts, images, styles, scripts, fetch and XHR alike. WebKit
// loads it into each web process of the program's one web context, and that context has one web
// view, the main window, so every page the extension sees is the main window's.
//
// What it adds it gets from the program at start, as the extension's initialization data; no page
// can reach it. It keeps that in one object owned by the WebKitWebExtension, which lives as long
// as the process, and decides nothing itself: the rules are identity_header_edits'.
#include <gmodule.h>
#include <webkit2/webkit-web-extension.h>

#include <exception>
#include <string>

#include "shell/request_identity.hpp"
#include "shell/webkitgtk/identity_variant.hpp"

namespace {

using sorvik::shell::HeaderEdit;
using sorvik::shell::RequestIdentity;

gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request,
                         WebKitURIResponse* redirected_response, gpointer data) {
    const auto& identity = *static_cast<const RequestIdentity*>(data);
    const char* uri = webkit_uri_request_get_uri(request);
    const char* from = redirected_response ? webkit_uri_response_get_uri(redirected_response) : "";
    if (!uri || !sorvik::shell::concerns_identity(identity, uri, from ? from : "")) return FALSE;
    // Nothing may leave a signal handler by exception; without the edits the request goes as the
    // page made it.
    try {
        // NULL for what is not HTTP. From here on the engine reads every header back.
        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
        if (!headers) return FALSE;
        sorvik::shell::HeaderList current;
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&it, &name, &value)) current.emplace_back(name, value);
        for (const HeaderEdit& edit : sorvik::shell::identity_header_edits(
                 identity, uri, current, sorvik::shell::HeaderForm::bytes_read_as_latin1)) {
            if (edit.kind == HeaderEdit::Kind::replace)
                soup_message_headers_replace(headers, edit.name.c_str(), edit.value.c_str());
            else
                soup_message_headers_remove(headers, edit.name.c_str());
        }
    } catch (const std::exception&) {
    }
    return FALSE;  // the load goes on, and so do other handlers
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer identity) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), identity);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
    try {
        auto identity =
            sorvik::shell::gtk::identity_from_variant(const_cast<GVariant*>(user_data));
        if (!identity) {
            g_printerr("Request identity refused: %s\n", identity.error().c_str());
            return;
        }
        auto* kept = new RequestIdentity(std::move(*identity));
        g_object_set_data_full(G_OBJECT(extension), "sorvik-request-identity", kept,
                               [](gpointer p) { delete static_cast<RequestIdentity*>(p); });
        g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), kept);
    } catch (const std::exception& e) {
        g_printerr("Request identity refused: %s\n", e.what());
    }
}
