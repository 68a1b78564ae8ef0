#include "shell/navigation_rule.hpp"

#include <algorithm>

#include "shell/origin.hpp"

namespace sorvik::shell {
namespace {

// The scheme as the address spells it; a line names at most its first 32 characters.
std::string_view scheme_of(std::string_view uri) {
    return uri.substr(0, std::min(uri.find(':'), std::size_t{32}));
}

}  // namespace

TopFrameVerdict top_frame_verdict(std::string_view uri, std::string_view local_origin) {
    if (window_may_show(uri, local_origin)) return {};
    return {false, "Navigation refused: the window does not show " + std::string(scheme_of(uri)) +
                       " addresses"};
}

}  // namespace sorvik::shell
