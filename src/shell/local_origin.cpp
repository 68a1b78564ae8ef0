/*
 * Answers requests for the program's own origin out of a table of embedded files. A whole address
 * is checked against the origin and reduced to its path, the path is looked up, and the file's
 * bytes are paired with a type chosen by extension. The policy text is built separately and joins
 * the answer only when the headers are made, so a 404 carries it as well.
 */
#include "shell/local_origin.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "shell/origin.hpp"

namespace sorvik::shell {

// `default-src` covers the fetch directives not listed, such as manifest-src. `base-uri`,
// `form-action` and `frame-ancestors` do not fall back to it, so leaving one out would lift that
// limit altogether. The origins are inserted as they stand and must not contain a ';', which would
// end the directive.
std::string content_security_policy(const PolicyOrigins& o) {
    const std::string& p = o.platform;
    const std::string& cdn = o.script_cdn;
    // Directive order carries no meaning; source order follows the product's policy table. The
    // dashboard and its tests may talk to services on any loopback port, named both ways.
    const std::array<std::pair<std::string_view, std::string>, 12> directives{{
        {"default-src", "'self' " + p + " " + cdn + " " + o.avatar},
        {"script-src", "'self' 'unsafe-inline' 'unsafe-eval' " + cdn + " " + p},
        {"style-src", "'self' 'unsafe-inline' " + cdn + " " + p},
        {"font-src", "'self' " + cdn + " " + p},
        {"img-src", "'self' data: https: blob:"},
        {"connect-src", "'self' " + p +
                            " http://localhost:* ws://localhost:* wss://localhost:*"
                            " http://127.0.0.1:* ws://127.0.0.1:* wss://127.0.0.1:*"},
        {"media-src", "'self' " + p + " blob:"},
        {"frame-src", "'self' " + p},
        {"form-action", "'self' " + p},
        {"base-uri", "'self'"},
        {"object-src", "'none'"},
        {"frame-ancestors", "'none'"},
    }};
    std::string policy;
    // The array's size has to match its entries: a spare slot would hold empty strings and add a
    // stray "; " to the policy.
    for (const auto& [name, sources] : directives) {
        if (!policy.empty()) policy += "; ";
        policy.append(name).append(" ").append(sources);
    }
    return policy;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot counts only after the last slash: "/v1.2/readme" has no extension and gets the opaque
    // type, while "/app.min.js" gives ".js".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view ext = path.substr(dot);
        for (const auto& [known, type] : kTypes)
            if (known.size() == ext.size() &&
                std::equal(known.begin(), known.end(), ext.begin(), [](char a, char b) {
                    // Only the path's letter is lowered, so ".PNG" matches but the table's own
                    // entries must be in lower case.
                    return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
                }))
                return type;
    }
    return "application/octet-stream";
}

LocalResponse serve_local_file(std::span<const EmbeddedFile> files, std::string_view path) {
    // The type is looked up from `key` too, so "/" is answered as HTML rather than as opaque
    // bytes.
    const std::string_view key = path.empty() || path == "/" ? "/index.html" : path;
    if (const EmbeddedFile* file = find_embedded(files, key))
        return {200, content_type_for(key), file->bytes};
    return {404, "text/plain; charset=utf-8", "Not found"};
}

LocalResponse serve_local_uri(std::span<const EmbeddedFile> files, std::string_view uri) {
    if (origin_of(uri) != kLocalOrigin || !uri.starts_with(kLocalOrigin))
        return {404, "text/plain; charset=utf-8", "Not found"};
    std::string_view path = uri.substr(kLocalOrigin.size());
    path = path.substr(0, path.find_first_of("?#"));
    return serve_local_file(files, path.empty() ? "/" : path);
}

HeaderList local_response_headers(const LocalResponse& response, std::string_view policy) {
    return {{"Content-Type", std::string(response.content_type)},
            {"Content-Security-Policy", std::string(policy)},
            {"X-Content-Type-Options", "nosniff"}};
}

}  // namespace sorvik::shell
