// Records learning time while the main window shows the platform's pages: the window's input,
// focus, audio and page changes drive a PlatformPageRecorder, whose sessions go into the same store
// as the dashboard's, and whose sync check uploads them within the hour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/shell.hpp"
#include "sorvik/build_config.hpp"
#include "time/platform_page_recorder.hpp"
#include "time/uploads.hpp"

namespace sorvik {

struct PlatformPageTime {
    std::shared_ptr<Uploads> uploads;  // the sessions go into its store; the sync check uploads
    UploadTarget target;  // where the sync check uploads, as whom
    RecorderTimes times;
    std::uint64_t min_sync_time = 60;  // unsynced seconds that make the check upload
    // Seconds since the last sync that make it upload.
    std::uint64_t sync_interval = config::kSyncInterval.count();
};

// Wires the recorder to `window` (main thread, once). The recorder's own thread sleeps until its
// next deadline and ends when the window closes.
void record_platform_page_time(shell::Window& window, PlatformPageTime settings);

}  // namespace sorvik
