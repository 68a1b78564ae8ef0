// WebView2's navigation errors as the program's kinds of failure.
#include <gtest/gtest.h>

#include "shell/webview2/load_failure_codes.hpp"

namespace sorvik::shell::webview2 {
namespace {

// Runs load_failure_of over a table that pairs WebView2 navigation statuses with the LoadFailure
// expected for each. The mapping is many to one: five statuses collapse into Unreachable and four
// server certificate errors into UntrustedCertificate, while a faulty client certificate counts as
// Unreachable. CONNECTION_ABORTED must stay Withheld, apart from Cancelled, because it is how a
// navigation ends when its response becomes a download. A value outside the enum, such as 1000,
// has to fall through to Other.
TEST(LoadFailureCodes, EachWebErrorStatusIsTheKindOfFailureItReports) {
    const std::pair<COREWEBVIEW2_WEB_ERROR_STATUS, LoadFailure> cases[] = {
        {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, LoadFailure::ConnectionRefused},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, LoadFailure::ConnectionReset},
        {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, LoadFailure::HostNotFound},
        {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, LoadFailure::TimedOut},
        {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, LoadFailure::Offline},
        {COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, LoadFailure::Unreachable},
        {COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, LoadFailure::Unreachable},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, LoadFailure::Unreachable},
        {COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, LoadFailure::Unreachable},
        {COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, LoadFailure::Unreachable},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT,
         LoadFailure::UntrustedCertificate},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, LoadFailure::UntrustedCertificate},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, LoadFailure::UntrustedCertificate},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, LoadFailure::UntrustedCertificate},
        {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, LoadFailure::Cancelled},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, LoadFailure::Withheld},
        {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, LoadFailure::Other},
        {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, LoadFailure::Other},
        {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, LoadFailure::Other},
        // A status newer than this build knows.
        {static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(1000), LoadFailure::Other},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every wrong row. The status
    // is streamed as a number because the compared values are only kinds, which several rows
    // share: a failed Unreachable could come from five rows, while 1000 points to the last one.
    for (const auto& [status, failure] : cases)
        EXPECT_EQ(load_failure_of(status), failure) << static_cast<int>(status);
}

}  // namespace
}  // namespace sorvik::shell::webview2
