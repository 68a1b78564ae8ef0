// What the main window's top frame may show, decided once for every engine: the program's own
// origin, https pages, and http pages of this machine (window_may_show, origin.hpp). Anything else
// (a file, data, or an address the system would hand to another program) never reaches the
// window, and a line says which kind of address was refused.
#pragma once

#include <string>
#include <string_view>

namespace sorvik::shell {

struct TopFrameVerdict {
    bool shown = true;
    std::string refusal;  // the line to print when not shown
};

TopFrameVerdict top_frame_verdict(std::string_view uri, std::string_view local_origin);

}  // namespace sorvik::shell
