// The floating navigation bar in platform pages: the way back to the dashboard from a page that
// knows nothing of the program. The bar's script is built with the dashboard and compiled in.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/origin.hpp"
#include "shell/shell.hpp"

namespace sorvik {

// For the window's page-loaded event: evaluates `script` in every document of the platform's
// origin, and in no other. A refused evaluation is ignored; the next page tries again.
std::function<void(const std::string&)> floating_nav_listener(std::weak_ptr<shell::Window> window,
                                                              std::string platform_origin,
                                                              std::string script);

}  // namespace sorvik
