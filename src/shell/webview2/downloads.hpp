// Downloads on WebView2. The runtime's own download dialog shows each one (its progress, "Open",
// "Show in folder", why it failed), and the runtime writes the file under a temporary name until
// it is whole and removes what a failed one left. The program decides where it goes: the
// learner's Downloads folder, under the safe name of what the site suggested, never over a file
// already there nor over one another download is still writing (shell/download_name.hpp); and it
// prints one line when a download ends (shell/download_report.hpp).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "result.hpp"
#include "shell/download_report.hpp"
#include "shell/webview2/com.hpp"

namespace sorvik::shell::webview2 {

// The learner's Downloads folder, asked for at each download (the learner may move it); nothing:
// the runtime's own choice stands.
using DownloadsFolder = std::function<std::optional<std::filesystem::path>()>;

struct DownloadEnding {
    DownloadOutcome outcome = DownloadOutcome::failed;
    DownloadFailure failure = DownloadFailure::other;  // failed only
};

// What a download that stopped for `reason` came to; nothing while it has only been paused.
std::optional<DownloadEnding> download_ending(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);

// UI thread, once the window has its webview. Every download from then on is placed and reported
// as above; without the event (an older runtime) the runtime places them itself, unreported.
Result<void> install_downloads(ICoreWebView2* webview, DownloadsFolder folder);

}  // namespace sorvik::shell::webview2
