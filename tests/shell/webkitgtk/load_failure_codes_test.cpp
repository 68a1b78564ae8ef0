// WebKitGTK's load errors as the program's kinds of failure.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "shell/webkitgtk/load_failure_codes.hpp"

namespace sorvik::shell::gtk {
namespace {

// Runs each row through both overloads of load_failure_of, the one taking a domain and code and
// the one taking a GError, so the two cannot drift apart.
TEST(LoadFailureCodes, EachEngineErrorIsTheKindOfFailureItReports) {
    // A code has a meaning only within its domain, since GLib domains number their codes
    // independently; hence the pair as the key.
    struct Case {
        GQuark domain;
        int code;
        LoadFailure failure;
    };
    // Filled at run time, because the domain macros are calls that return a registered quark and
    // not constants.
    const Case cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::ConnectionRefused},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::ConnectionReset},
        {G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, LoadFailure::ConnectionReset},
        {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, LoadFailure::ConnectionReset},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, LoadFailure::HostNotFound},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::TimedOut},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::Offline},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, LoadFailure::Unreachable},
        {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, LoadFailure::Unreachable},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadFailure::Cancelled},
        {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, LoadFailure::Other},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::HostNotFound},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, LoadFailure::Offline},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, LoadFailure::Other},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::UntrustedCertificate},
        {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, LoadFailure::Unreachable},
        {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, LoadFailure::Unreachable},
        {G_TLS_ERROR, G_TLS_ERROR_EOF, LoadFailure::ConnectionReset},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadFailure::Cancelled},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, LoadFailure::Unreachable},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, LoadFailure::Other},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, LoadFailure::Other},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
         LoadFailure::Withheld},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, LoadFailure::Withheld},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, LoadFailure::Withheld},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, LoadFailure::Withheld},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FAILED, LoadFailure::Other},
        {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, LoadFailure::Other},
        // The same code in another domain means something else.
        {G_FILE_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::Other},
    };
    for (const Case& c : cases) {
        // Names the domain and code in any failure below, as the two expectations look the same
        // for every row.
        SCOPED_TRACE(std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code));
        EXPECT_EQ(load_failure_of(c.domain, c.code), c.failure);
        // The message is deliberately unrelated to the failure: the result must depend on domain
        // and code alone. The error is a fresh allocation, freed at the end of the round.
        GError* error = g_error_new_literal(c.domain, c.code, "text the mapping never reads");
        // Must agree with the expectation above, which passed the same domain and code without an
        // error object.
        EXPECT_EQ(load_failure_of(error), c.failure);
        g_error_free(error);
    }
    // A missing error is accepted and counts as Other, so callers need no null check of their own.
    EXPECT_EQ(load_failure_of(nullptr), LoadFailure::Other);
}

}  // namespace
}  // namespace sorvik::shell::gtk
