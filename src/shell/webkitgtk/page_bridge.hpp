// The page bridge on WebKitGTK: moves the messages of the program's own pages to the portable
// protocol (shell/page_bridge_protocol.hpp) and its answers back. The message handler lives in an
// isolated script world that is installed only into the top frame of the local origin, so the
// page's side (`window.sorvik`) is the only way in and remote pages and frames have none.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/page_bridge_protocol.hpp"
#include "shell/webkitgtk/main_thread.hpp"

namespace sorvik::shell::gtk {

class PageBridge {
  public:
    // Installs the handler and both bridge scripts into `manager`. Calls go to `calls` (any
    // answer, from any thread, reaches the page through the main thread); events go to `events`
    // on the main thread.
    PageBridge(WebKitUserContentManager* manager, MainThread main_thread, PageCallHandler calls,
               PageEventSink events);
    ~PageBridge();
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sorvik::shell::gtk
