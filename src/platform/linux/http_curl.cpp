// net::http_post on libcurl. libcurl 7.84 and later initialise themselves thread-safely on the
// first curl_easy_init (the "threadsafe" feature; Debian 12 ships 7.88); the explicit one-time
// curl_global_init below keeps older builds safe as well.
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace sorvik::net {
namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

bool curl_ready() {
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    return init == CURLE_OK;
}

// A line break inside a value would let the value write headers of its own; a device id comes
// from a file the user can edit, so such a value is refused like any HTTP client refuses it.
bool valid_header_value(std::string_view value) {
    for (const unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

// curl drops a header given as "Name:" and sends an empty one only when written "Name;".
std::string header_line(const std::string& name, const std::string& value) {
    std::string line;
    line.reserve(name.size() + value.size() + 2);
    line.append(name);
    line.append(value.empty() ? ";" : ": ");
    line.append(value);
    return line;
}

// Keeps the body up to kMaxReplyBody. The first bytes past it end the transfer: returning less
// than was handed over makes curl stop with CURLE_WRITE_ERROR, which `full` then tells apart.
struct BodySink {
    std::string* body;
    bool full = false;
};

size_t append_body(char* data, size_t size, size_t count, void* target) {
    auto& sink = *static_cast<BodySink*>(target);
    const size_t length = size * count;
    const size_t room = kMaxReplyBody - sink.body->size();
    sink.body->append(data, std::min(length, room));
    if (length <= room) return length;
    sink.full = true;
    return 0;
}

// Ends the transfer once a final 2xx response's headers are in, for a caller that wants no body.
struct SuccessStop {
    CURL* handle = nullptr;
    long status = 0;  // set when the transfer was ended here, so its error means success
};

size_t watch_header(char* data, size_t size, size_t count, void* target) {
    const size_t length = size * count;
    // Every response's header block, interim 1xx ones included, ends with an empty line; the
    // status line before it has set the response code by then.
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n") return length;
    auto& stop = *static_cast<SuccessStop*>(target);
    long status = 0;
    curl_easy_getinfo(stop.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return length;
    stop.status = status;
    return 0;  // any count but `length` makes curl abort with CURLE_WRITE_ERROR
}

Error curl_error(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail[0] != '\0') {
        text += ": ";
        text += detail;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    }
    return make_error(std::move(text));
}

}  // namespace

Result<HttpResponse> http_post(const HttpRequest& request) {
    if (!curl_ready()) return make_error("libcurl could not be initialised");
    EasyHandle easy(curl_easy_init());
    if (!easy) return make_error("libcurl could not create a request handle");
    CURL* handle = easy.get();

    HeaderList headers;
    const auto add = [&headers](const std::string& line) {
        // On failure the list is left as it was and stays owned by `headers`.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) return false;
        (void)headers.release();
        headers.reset(grown);
        return true;
    };
    for (const auto& [name, value] : request.headers) {
        if (!valid_header_value(value)) {
            return make_error("Invalid value for the HTTP header " + name);
        }
        if (!add(header_line(name, value))) return make_error("Out of memory");
    }
    // Large bodies would otherwise wait for a "100 Continue" that many servers never send.
    if (!add("Expect:")) return make_error("Out of memory");

    HttpResponse response;
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.limits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.total.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    BodySink sink{&response.body};
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    SuccessStop stop{handle};
    if (!request.read_body_on_success) {
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, watch_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &stop);
        // A proxy's "200 Connection established" to the tunnel's CONNECT is not the server's
        // answer; keep it out of the header callback.
        curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }

    const CURLcode code = curl_easy_perform(handle);
    if (stop.status != 0 && code == CURLE_WRITE_ERROR) {
        response.status = stop.status;
        return response;
    }
    if (code != CURLE_OK && !(sink.full && code == CURLE_WRITE_ERROR)) {
        return curl_error(code, detail);
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace sorvik::net
