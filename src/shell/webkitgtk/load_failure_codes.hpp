// WebKitGTK's reasons for a failed load (the GError of the view's load-failed) as the program's
// kinds (shell/load_failure.hpp). WebKit hands on the network library's own errors (GIO's, the
// resolver's, TLS's) with their domains and codes, and adds its own for loads it stopped.
#pragma once

#include <glib.h>

#include "shell/load_failure.hpp"

namespace sorvik::shell::gtk {

LoadFailure load_failure_of(GQuark domain, int code);
// None at all: a failure no one explained.
LoadFailure load_failure_of(const GError* error);

}  // namespace sorvik::shell::gtk
