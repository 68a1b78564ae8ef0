// What the learner and the log hear of a download, the same on every engine: why one failed, in
// the program's own words, and the one line each download prints when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace sorvik::shell {

enum class DownloadOutcome { finished, failed, cancelled };

// Why a download failed. The engines' own error texts may name the folder (the learner's home) or
// the address (which can carry a token), so the program words the reason itself.
enum class DownloadFailure {
    connection,    // the connection failed or ended before the file was whole
    refused,       // the site answered with an error instead of the file
    disk,          // the file could not be written or named in the Downloads folder
    no_free_name,  // every copy name in the Downloads folder is taken
    other,
};

std::string_view download_failure_text(DownloadFailure failure);

struct DownloadReport {
    std::string_view name;  // a safe_download_name, or the final name once the file has one
    std::uint64_t bytes = 0;
    DownloadOutcome outcome = DownloadOutcome::finished;
    DownloadFailure failure = DownloadFailure::other;  // failed only
    std::error_code cause{};  // failed only: the system's reason behind it, where there is one
};

// "Download finished: notes.pdf (48213 bytes)",
// "Download failed: notes.pdf (1024 bytes): the connection ended before the file was whole",
// "Download cancelled: notes.pdf (1024 bytes)". Never a folder or an address.
std::string download_line(const DownloadReport& report);

}  // namespace sorvik::shell
