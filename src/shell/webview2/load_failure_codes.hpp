// WebView2's reasons for a failed navigation (NavigationCompleted's WebErrorStatus) as the
// program's kinds (shell/load_failure.hpp).
#pragma once

#include <WebView2.h>

#include "shell/load_failure.hpp"

namespace sorvik::shell::webview2 {

LoadFailure load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS status);

}  // namespace sorvik::shell::webview2
