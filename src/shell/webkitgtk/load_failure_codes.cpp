#include "shell/webkitgtk/load_failure_codes.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace sorvik::shell::gtk {
namespace {

LoadFailure from_io(int code) {
    switch (code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
            return LoadFailure::ConnectionRefused;
        case G_IO_ERROR_CONNECTION_CLOSED:  // also a reset by the peer, and a broken pipe
        case G_IO_ERROR_NOT_CONNECTED:
        // The server closed the connection before its answer was whole ("Connection terminated
        // unexpectedly").
        case G_IO_ERROR_PARTIAL_INPUT:
            return LoadFailure::ConnectionReset;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return LoadFailure::HostNotFound;
        case G_IO_ERROR_TIMED_OUT:
            return LoadFailure::TimedOut;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return LoadFailure::Offline;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NEED_AUTH:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
            return LoadFailure::Unreachable;
        case G_IO_ERROR_CANCELLED:
            return LoadFailure::Cancelled;
        default:
            return LoadFailure::Other;
    }
}

LoadFailure from_resolver(int code) {
    switch (code) {
        case G_RESOLVER_ERROR_NOT_FOUND:
            return LoadFailure::HostNotFound;
        // No name server answered: what a machine without a network sees first.
        case G_RESOLVER_ERROR_TEMPORARY_FAILURE:
            return LoadFailure::Offline;
        default:
            return LoadFailure::Other;
    }
}

LoadFailure from_tls(int code) {
    switch (code) {
        case G_TLS_ERROR_BAD_CERTIFICATE:
            return LoadFailure::UntrustedCertificate;
        case G_TLS_ERROR_EOF:
            return LoadFailure::ConnectionReset;
        // No secure connection came about (a failed handshake, a server that does not speak
        // TLS): the site cannot be reached safely.
        default:
            return LoadFailure::Unreachable;
    }
}

LoadFailure from_webkit_network(int code) {
    switch (code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return LoadFailure::Cancelled;
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
            return LoadFailure::Unreachable;
        default:  // an unknown scheme, a missing file, a failure WebKit does not name
            return LoadFailure::Other;
    }
}

LoadFailure from_webkit_policy(int code) {
    switch (code) {
        // The response went elsewhere (a download) or nowhere (the navigation rule refused it),
        // or the engine does not show that kind of document or address.
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE:
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
        case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
            return LoadFailure::Withheld;
        default:
            return LoadFailure::Other;
    }
}

}  // namespace

LoadFailure load_failure_of(GQuark domain, int code) {
    if (domain == G_IO_ERROR) return from_io(code);
    if (domain == G_RESOLVER_ERROR) return from_resolver(code);
    if (domain == G_TLS_ERROR) return from_tls(code);
    if (domain == WEBKIT_NETWORK_ERROR) return from_webkit_network(code);
    if (domain == WEBKIT_POLICY_ERROR) return from_webkit_policy(code);
    return LoadFailure::Other;
}

LoadFailure load_failure_of(const GError* error) {
    return error ? load_failure_of(error->domain, error->code) : LoadFailure::Other;
}

}  // namespace sorvik::shell::gtk
