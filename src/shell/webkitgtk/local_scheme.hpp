// The program's own origin (kLocalOrigin, a build setting): files compiled into the program,
// answered with their content type and the content-security policy in the response headers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "embedded_file.hpp"
#include "shell/local_origin.hpp"

namespace sorvik::shell::gtk {

// Answers the scheme on this context for the context's lifetime. `site` must outlive the context.
void register_local_scheme(WebKitWebContext* context, const LocalSite& site);

}  // namespace sorvik::shell::gtk
