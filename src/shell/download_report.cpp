/*
 * Turns the end of a download into one line of text: the outcome picks the opening words, the name
 * and the byte count follow, and a failed download adds its reason and any system message. Both
 * switches list their enumerators without a default, so a compiler that warns about unhandled ones
 * can point at a kind added later without words.
 */
#include "shell/download_report.hpp"

namespace sorvik::shell {

std::string_view download_failure_text(DownloadFailure failure) {
    switch (failure) {
        case DownloadFailure::connection:
            return "the connection ended before the file was whole";
        case DownloadFailure::refused:
            return "the site did not send the file";
        case DownloadFailure::disk:
            return "the file could not be saved in the Downloads folder";
        case DownloadFailure::no_free_name:
            return "every name for it in the Downloads folder is taken";
        case DownloadFailure::other:
            break;
    }
    // Reached by `other` and by a value outside the enumeration, so there is text in every case.
    return "the download stopped";
}

std::string download_line(const DownloadReport& report) {
    std::string line;
    switch (report.outcome) {
        case DownloadOutcome::finished:
            line = "Download finished: ";
            break;
        case DownloadOutcome::failed:
            line = "Download failed: ";
            break;
        case DownloadOutcome::cancelled:
            line = "Download cancelled: ";
            break;
    }
    line.append(report.name);
    line += " (" + std::to_string(report.bytes) + (report.bytes == 1 ? " byte)" : " bytes)");
    // `failure` and `cause` are read only past this point; whatever they hold in another outcome
    // stays out of the line.
    if (report.outcome != DownloadOutcome::failed) return line;
    line += ": ";
    line.append(download_failure_text(report.failure));
    // The system's message for an error number names no file, unlike the engines' texts.
    if (report.cause) line += " (" + report.cause.message() + ")";
    return line;
}

}  // namespace sorvik::shell
