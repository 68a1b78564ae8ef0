#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/http_client.hpp"
#include "platform/windows/win_text.hpp"

namespace sorvik::net {
namespace {

using platform::windows::error_text;
using platform::windows::widen;

class InternetHandle {
  public:
    explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // For the deadline, which closes the handle itself to cancel a blocking call.
    HINTERNET release() { return std::exchange(handle_, nullptr); }

  private:
    HINTERNET handle_;
};

// Older systems and Wine may have no message table for WinHTTP's codes.
std::string_view fallback_name(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            return "The operation timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "The server name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "A connection with the server could not be established";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "The connection with the server was reset or terminated";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "The server response could not be parsed";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "A security error occurred (TLS)";
        case ERROR_WINHTTP_INVALID_URL:
            return "The URL is invalid";
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return "The URL scheme could not be recognized or is not supported";
        case ERROR_WINHTTP_OPERATION_CANCELLED:
            return "The operation was canceled";
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return "The redirection failed";
        default:
            return {};
    }
}

Error winhttp_error(DWORD code) {
    return make_error(error_text(code, GetModuleHandleW(L"winhttp.dll"), fallback_name(code)));
}

// No request may hang the caller: WinHTTP bounds each phase but not the whole exchange, so a
// watchdog closes the request handle at the deadline, which makes the blocking call return.
class Deadline {
  public:
    Deadline(HINTERNET request, std::chrono::milliseconds total)
        : watchdog_([this, request, until = std::chrono::steady_clock::now() + total] {
              std::unique_lock lock(mutex_);
              if (!done_changed_.wait_until(lock, until, [this] { return done_; })) {
                  expired_ = true;
                  WinHttpCloseHandle(request);
              }
          }) {}
    ~Deadline() { finish(); }

    // Stops the watchdog; true when it had already closed the request.
    bool finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        return expired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watchdog_;
};

int clamp_ms(std::chrono::milliseconds ms) {
    return static_cast<int>(std::clamp<long long>(ms.count(), 1, INT_MAX));
}

bool is_token_char(unsigned char c) {
    return c > 0x20 && c < 0x7F &&
           std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// A CR or LF in a value would let text from a file or a page start a header of its own.
bool valid_header(const std::string& name, const std::string& value) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            return is_token_char(static_cast<unsigned char>(c));
        })) {
        return false;
    }
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// The system proxy settings, as a browser on this machine would use them. Automatic proxy
// detection exists from Windows 8.1 on; before that the static system setting.
HINTERNET open_session() {
    if (HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
        return session;
    }
    return WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                       WINHTTP_NO_PROXY_BYPASS, 0);
}

Result<HttpResponse> exchange(HINTERNET request, const HttpRequest& req) {
    for (const auto& [name, value] : req.headers) {
        // WinHTTP encodes the UTF-16 header text as UTF-8 on the wire, so a UTF-8 value arrives
        // with its bytes unchanged.
        const auto line = widen(name + ": " + value);
        if (!line) return make_error("invalid HTTP header: " + name);
        if (!WinHttpAddRequestHeaders(request, line->c_str(), static_cast<DWORD>(line->size()),
                                      WINHTTP_ADDREQ_FLAG_ADD)) {
            return winhttp_error(GetLastError());
        }
    }
    const auto body_size = static_cast<DWORD>(req.body.size());
    void* body = req.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(req.body.data());
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_size, body_size,
                            0) ||
        !WinHttpReceiveResponse(request, nullptr)) {
        return winhttp_error(GetLastError());
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return winhttp_error(GetLastError());
    }
    HttpResponse response;
    response.status = static_cast<long>(status);
    // WinHttpReceiveResponse deals with interim 1xx answers itself, so this is the final status.
    // The unread body goes with the session, which is closed when this request returns.
    if (!req.read_body_on_success && status >= 200 && status <= 299) return response;
    // Up to kMaxReplyBody; asking for one byte more tells a longer body from one that ends at the
    // bound. The rest of a longer one stays unread and goes with the session.
    char buffer[16384];
    for (;;) {
        const std::size_t room = kMaxReplyBody - response.body.size();
        const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, room + 1));
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer, wanted, &read)) {
            return winhttp_error(GetLastError());
        }
        if (read == 0) break;
        response.body.append(buffer, std::min<std::size_t>(read, room));
        if (read > room) break;
    }
    return response;
}

}  // namespace

Result<HttpResponse> http_post(const HttpRequest& request) {
    const auto url = widen(request.url);
    if (!url) return winhttp_error(ERROR_WINHTTP_INVALID_URL);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url->c_str(), static_cast<DWORD>(url->size()), 0, &parts)) {
        return winhttp_error(GetLastError());
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return winhttp_error(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }
    for (const auto& [name, value] : request.headers) {
        if (!valid_header(name, value)) {
            return make_error("invalid HTTP header: " + (valid_header(name, {}) ? name : "name"));
        }
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    InternetHandle session(open_session());
    if (!session) return winhttp_error(GetLastError());
    const int total = clamp_ms(request.limits.total);
    const int connect = clamp_ms(std::min(request.limits.connect, request.limits.total));
    if (!WinHttpSetTimeouts(session.get(), total, connect, total, total)) {
        return winhttp_error(GetLastError());
    }
    InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return winhttp_error(GetLastError());
    InternetHandle handle(
        WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) return winhttp_error(GetLastError());

    // Waiting for the response headers has a limit of its own (90 s by default), apart from the
    // receive limit of WinHttpSetTimeouts.
    DWORD response_timeout = static_cast<DWORD>(total);
    if (!WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_timeout,
                          sizeof response_timeout)) {
        return winhttp_error(GetLastError());
    }
    Deadline deadline(handle.get(), request.limits.total);
    auto result = exchange(handle.get(), request);
    if (deadline.finish()) {
        handle.release();  // already closed by the watchdog
        return winhttp_error(ERROR_WINHTTP_TIMEOUT);
    }
    return result;
}

}  // namespace sorvik::net
