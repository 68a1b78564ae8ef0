// The dashboard as every program embeds it (src/app/dashboard.cmake compiles this file and the
// files it names into each program's client library): its pages, served at the local origin with
// the product's content-security policy, and the floating bar for platform pages.
#pragma once

#include <string_view>

#include "shell/local_origin.hpp"

namespace sorvik {

shell::LocalSite dashboard_site();

// As built with the dashboard; empty when the program embeds the placeholder page instead.
std::string_view floating_nav_script();

}  // namespace sorvik
