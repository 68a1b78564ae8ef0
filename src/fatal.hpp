// Internal failures that the client cannot recover from: one line on standard error, then the
// process ends at once, without clean-up.
#pragma once

#include <string_view>

namespace sorvik {

[[noreturn]] void fatal(std::string_view message);

}  // namespace sorvik
