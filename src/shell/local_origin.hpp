// What the program's own origin serves: the files compiled into the program, each with its content
// type and the content-security policy. Any webview backend answers its local scheme with this.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "embedded_file.hpp"
#include "shell/request_identity.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik::shell {

// The program's own origin, as its pages see it in `location.origin` (a build setting).
inline constexpr std::string_view kLocalOrigin = config::kLocalOrigin;
// Its scheme, which each engine registers as the program's own ("sorvik" in "sorvik://localhost").
inline constexpr std::string_view kLocalScheme = kLocalOrigin.substr(0, kLocalOrigin.find("://"));

struct PolicyOrigins {
    std::string platform;    // the platform base URL
    std::string script_cdn;  // the public CDN of the icon font
    std::string avatar;      // the avatar-image service
};

// The policy sent with every file of the local origin.
std::string content_security_policy(const PolicyOrigins& origins);

// What the local origin serves: the files and the policy that goes with every one of them.
struct LocalSite {
    std::span<const EmbeddedFile> files;
    std::string content_security_policy;
};

// By file extension; unknown extensions are opaque bytes.
std::string_view content_type_for(std::string_view path);

struct LocalResponse {
    int status = 200;
    std::string_view content_type;
    std::string_view body;
};

// "/" serves "/index.html"; a path not in the table is a 404 with a short text body.
LocalResponse serve_local_file(std::span<const EmbeddedFile> files, std::string_view path);

// The same for a whole address, as the engines hand the scheme's requests over: only the local
// origin itself is served (another host under the same scheme is a 404), by the address's path
// without its query or fragment.
LocalResponse serve_local_uri(std::span<const EmbeddedFile> files, std::string_view uri);

// The headers of every answer of the local origin, in order: its content type, the policy, and no
// guessing of types by the engine.
HeaderList local_response_headers(const LocalResponse& response, std::string_view policy);

}  // namespace sorvik::shell
