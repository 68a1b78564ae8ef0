#include "shell/webkitgtk/local_scheme.hpp"

#include <string>

#include <libsoup/soup.h>

#include "shell/local_origin.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {
namespace {

struct SoupHeadersFree {
    void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto& site = *static_cast<const LocalSite*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const LocalResponse found = serve_local_uri(site.files, uri ? uri : "");

    // The bytes live as long as the program, so the stream borrows them.
    auto stream = adopt(g_memory_input_stream_new_from_data(
        found.body.data(), static_cast<gssize>(found.body.size()), nullptr));
    auto response =
        adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(found.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(found.status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(found.content_type).c_str());
    // Once a header set is given WebKit ignores the separate content-type setter, so the type
    // travels inside the set.
    std::unique_ptr<SoupMessageHeaders, SoupHeadersFree> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& [name, value] : local_response_headers(found, site.content_security_policy))
        soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
    // The response takes its own reference to the header set.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const LocalSite& site) {
    const std::string scheme(kLocalScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer,
                                           const_cast<LocalSite*>(&site), nullptr);
    // A secure origin like https: storage, modules and fetch of its own files work, and platform
    // pages may still navigate back to it (a "local" scheme would forbid that).
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace sorvik::shell::gtk
