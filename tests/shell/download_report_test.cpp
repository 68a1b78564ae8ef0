// The one line a download prints, and which responses become downloads.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "shell/download_report.hpp"
#include "shell/download_response.hpp"

namespace sorvik::shell {
namespace {

TEST(DownloadLine, NamesTheFileItsBytesAndTheOutcome) {
    const std::error_code disk_full(ENOSPC, std::generic_category());
    const struct {
        DownloadReport report;
        std::string line;
    } cases[] = {
        {{"notes.pdf", 48213, DownloadOutcome::finished}, "Download finished: notes.pdf (48213 bytes)"},
        {{"notes (1).pdf", 1, DownloadOutcome::finished}, "Download finished: notes (1).pdf (1 byte)"},
        {{"notes.pdf", 0, DownloadOutcome::finished}, "Download finished: notes.pdf (0 bytes)"},
        {{"notes.pdf", 1024, DownloadOutcome::failed, DownloadFailure::connection},
         "Download failed: notes.pdf (1024 bytes): the connection ended before the file was whole"},
        {{"notes.pdf", 0, DownloadOutcome::failed, DownloadFailure::refused},
         "Download failed: notes.pdf (0 bytes): the site did not send the file"},
        {{"notes.pdf", 4096, DownloadOutcome::failed, DownloadFailure::disk, disk_full},
         "Download failed: notes.pdf (4096 bytes): the file could not be saved in the Downloads "
         "folder (" + disk_full.message() + ")"},
        {{"notes.pdf", 4096, DownloadOutcome::failed, DownloadFailure::no_free_name},
         "Download failed: notes.pdf (4096 bytes): every name for it in the Downloads folder is "
         "taken"},
        {{"notes.pdf", 7, DownloadOutcome::failed}, "Download failed: notes.pdf (7 bytes): the download stopped"},
        {{"notes.pdf", 1024, DownloadOutcome::cancelled}, "Download cancelled: notes.pdf (1024 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(download_line(c.report), c.line);
}

TEST(ResponseIsDownload, WhatTheEngineCannotShowOrWhatTheSiteSendsAsAnAttachment) {
    const struct {
        bool shows_type;
        std::string disposition;
        bool download;
    } cases[] = {
        {true, "", false},
        {false, "", true},
        {false, "inline", true},
        {true, "attachment", true},
        {true, "attachment; filename=\"notes.pdf\"", true},
        {true, "  ATTACHMENT ;filename=notes.pdf", true},
        {true, "Attachment", true},
        {true, "inline", false},
        {true, "INLINE; filename=notes.pdf", false},
        {true, "inline ", false},
        // An unknown type must not be shown, so it is saved as an attachment would be.
        {true, "x-unknown; filename=notes.pdf", true},
        // A parameter without a type, or no token at all, is not a disposition type.
        {true, "filename=notes.pdf", false},
        {true, "; filename=notes.pdf", false},
        {true, "\"attachment\"", false},
        {true, "   ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(response_is_download(c.shows_type, c.disposition), c.download)
            << c.shows_type << " \"" << c.disposition << "\"";
}

}  // namespace
}  // namespace sorvik::shell
