#include "shell/webview2/downloads.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "log.hpp"
#include "platform/windows/win_text.hpp"
#include "shell/download_name.hpp"
#include "shell/download_placement.hpp"
#include "shell/webview2/handler.hpp"

namespace sorvik::shell::webview2 {
namespace {

using Path = std::filesystem::path;

// Paths given to downloads that are still on their way: the runtime writes under a temporary name
// until the file is whole, so the final name is free on disk while it is already promised.
using Promised = std::shared_ptr<std::set<Path>>;

// One download, as its state changes are followed.
struct Job {
    std::string name;          // the safe name it was given, for its line
    std::optional<Path> path;  // the path it was given; none when the runtime chose
    Promised promised;
    bool ended = false;  // its line is printed (until it goes on again)
};

std::string utf8_name(const Path& path) {
    return platform::windows::narrow_lossy(path.filename().wstring());
}

std::string operation_text(
    ICoreWebView2DownloadOperation* operation,
    HRESULT (STDMETHODCALLTYPE ICoreWebView2DownloadOperation::*get)(LPWSTR*)) {
    RuntimeText text;
    if (FAILED((operation->*get)(text.put()))) return {};
    return text.utf8();
}

// The name for the line: the one given, unless the file has since been given another (the
// dialog's "Save as"), which is made safe to print in turn.
std::string final_name(const Job& job, ICoreWebView2DownloadOperation* operation) {
    RuntimeText path;
    if (FAILED(operation->get_ResultFilePath(path.put())) || path.view().empty()) return job.name;
    const std::string now = utf8_name(Path(std::wstring(path.view())));
    return now == job.name ? job.name : safe_download_name(now, "");
}

void follow(ICoreWebView2DownloadOperation* operation, std::shared_ptr<Job> job) {
    EventRegistrationToken token{};
    operation->add_StateChanged(
        make_handler<ICoreWebView2StateChangedEventHandler>(
            [job](ICoreWebView2DownloadOperation* sender, IUnknown*) {
                COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
                if (!sender || FAILED(sender->get_State(&state))) return;
                if (state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
                    // Resumed from the dialog: it will end again, and say so again.
                    job->ended = false;
                    return;
                }
                if (job->ended) return;
                DownloadReport report{};
                bool may_go_on = false;
                if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
                    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason{};
                    sender->get_InterruptReason(&reason);
                    const auto ending = download_ending(reason);
                    if (!ending) return;  // paused
                    report.outcome = ending->outcome;
                    report.failure = ending->failure;
                    BOOL resumable = FALSE;
                    may_go_on = SUCCEEDED(sender->get_CanResume(&resumable)) && resumable;
                }
                job->ended = true;
                // A whole file holds its name on disk now; a download that cannot go on never will.
                if (job->path && !may_go_on) job->promised->erase(*job->path);
                INT64 bytes = 0;
                sender->get_BytesReceived(&bytes);
                report.bytes = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
                const std::string name = final_name(*job, sender);
                report.name = name;
                log_line(download_line(report));
            })
            .Get(),
        &token);
}

void download_starting(ICoreWebView2DownloadStartingEventArgs* args, const DownloadsFolder& folder,
                       const Promised& promised) {
    // The runtime's own dialog shows it.
    args->put_Handled(FALSE);
    ComPtr<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args->get_DownloadOperation(operation.GetAddressOf())) || !operation) return;

    // The runtime has read the response's name (Content-Disposition, else the address and the
    // type) into the path it proposes; the program only makes it safe and unique.
    RuntimeText proposed;
    args->get_ResultFilePath(proposed.put());
    auto job = std::make_shared<Job>();
    job->promised = promised;
    job->name = safe_download_name(
        utf8_name(Path(std::wstring(proposed.view()))),
        operation_text(operation.Get(), &ICoreWebView2DownloadOperation::get_Uri),
        operation_text(operation.Get(), &ICoreWebView2DownloadOperation::get_MimeType));

    std::optional<Path> downloads = folder ? folder() : std::nullopt;
    std::error_code error;
    if (downloads && !std::filesystem::create_directories(*downloads, error) && error)
        downloads.reset();  // the runtime's own folder, then
    if (downloads) {
        auto unique = unique_download_path(*downloads, job->name, [&promised](const Path& path) {
            return promised->contains(path) || path_taken(path);
        });
        if (!unique) {
            args->put_Cancel(TRUE);
            log_line(download_line(
                {job->name, 0, DownloadOutcome::failed, DownloadFailure::no_free_name}));
            return;
        }
        if (SUCCEEDED(args->put_ResultFilePath(unique->wstring().c_str()))) {
            job->path = *unique;
            job->name = utf8_name(*unique);
            promised->insert(*unique);
        }
    }
    follow(operation.Get(), std::move(job));
}

}  // namespace

std::optional<DownloadEnding> download_ending(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    using F = DownloadFailure;
    const auto failed = [](F failure) { return DownloadEnding{DownloadOutcome::failed, failure}; };
    switch (reason) {
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED:
            return std::nullopt;
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN:
            return DownloadEnding{DownloadOutcome::cancelled, F::other};
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_SERVER_DOWN:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_INVALID_REQUEST:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CERTIFICATE_PROBLEM:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CONTENT_LENGTH_MISMATCH:
            return failed(F::connection);
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_BAD_CONTENT:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_UNAUTHORIZED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FORBIDDEN:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_UNEXPECTED_RESPONSE:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CROSS_ORIGIN_REDIRECT:
            return failed(F::refused);
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NAME_TOO_LONG:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TRANSIENT_ERROR:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH:
            return failed(F::disk);
        default:
            // Refused by the system's security checks or its policy, the download's process
            // ended, or a reason newer than this program.
            return failed(F::other);
    }
}

Result<void> install_downloads(ICoreWebView2* webview, DownloadsFolder folder) {
    auto downloads = query<ICoreWebView2_4>(webview);
    if (!downloads) return make_error("This WebView2 Runtime places downloads itself, unreported");
    EventRegistrationToken token{};
    const HRESULT added = downloads->add_DownloadStarting(
        make_handler<ICoreWebView2DownloadStartingEventHandler>(
            [folder = std::move(folder), promised = std::make_shared<std::set<Path>>()](
                ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                download_starting(args, folder, promised);
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not follow downloads: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
