// The program's own origin, sorvik://localhost: files compiled into the program, answered with
// their content type and the content-security policy in the response headers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "embedded_file.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik::shell::gtk {

inline constexpr std::string_view kLocalScheme = "sorvik";
inline constexpr std::string_view kLocalOrigin = config::kLocalOrigin;

struct LocalSite {
    std::span<const EmbeddedFile> files;
    std::string content_security_policy;
};

// Answers the scheme on this context for the context's lifetime. `site` must outlive the context.
void register_local_scheme(WebKitWebContext* context, const LocalSite& site);

}  // namespace sorvik::shell::gtk
