#include "shell/webview2/load_failure_codes.hpp"

namespace sorvik::shell::webview2 {

LoadFailure load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
            return LoadFailure::ConnectionRefused;
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
            return LoadFailure::ConnectionReset;
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
            return LoadFailure::HostNotFound;
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
            return LoadFailure::TimedOut;
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
            return LoadFailure::Offline;
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return LoadFailure::UntrustedCertificate;
        // With the runtime's error page off, whatever gets no notice shows an empty page: the
        // failures where the site could not be reached as it should be get the notice too.
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
            return LoadFailure::Unreachable;
        // The program cancelled it in NavigationStarting, the page or the learner stopped it, or
        // a newer navigation took its place.
        case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
            return LoadFailure::Cancelled;
        // What the runtime reports for a navigation whose response became a download (it cannot
        // be told apart from a connection the network aborted): the page shown stays.
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
            return LoadFailure::Withheld;
        // A server's own error page (an HTTP 4xx or 5xx with its body), or a sign-in the runtime
        // asks the learner for.
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
            break;
    }
    return LoadFailure::Other;
}

}  // namespace sorvik::shell::webview2
