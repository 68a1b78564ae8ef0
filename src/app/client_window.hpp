// The client's main window: its label, title, sizes, icon and first page. These are the
// product's values; a shell backend only carries them out.
#pragma once

#include <string_view>

#include "shell/shell.hpp"

namespace sorvik {

// "main": 1600 x 1000 when restored, at least 1400 x 800, opened maximised with decorations,
// the window icon compiled in, on the dashboard at the program's own origin.
shell::WindowSpec client_window_spec();

}  // namespace sorvik
