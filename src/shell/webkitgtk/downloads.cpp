#include "shell/webkitgtk/downloads.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "log.hpp"
#include "platform/platform.hpp"
#include "shell/download_name.hpp"
#include "shell/download_placement.hpp"
#include "shell/download_report.hpp"
#include "shell/download_response.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {

struct Downloads::Job {
    Downloads* owner = nullptr;
    GObjectPtr<WebKitDownload> download;
    std::string name;  // safe, once the site's answer has come
    std::optional<DownloadBar::RowId> row;
    std::filesystem::path folder;
    std::filesystem::path temporary;  // empty until made
    bool failed = false;
    bool ended = false;
    // Set when the program stops the download itself: its own reason for the line.
    std::optional<DownloadFailure> stopped_for;
    std::error_code stopped_cause;
};

namespace {

std::error_code errno_code(int number) {
    return {number, std::generic_category()};
}

std::string address_of(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

std::uint64_t expected_length(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    return response ? webkit_uri_response_get_content_length(response) : 0;
}

bool site_refused(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    return response && webkit_uri_response_get_status_code(response) >= 400;
}

// What a download has in the folder until it ends: its temporary file and, beside it, the file
// WebKit writes the data into and moves over the temporary one when it is whole (".wkdownload"
// added to its name). WebKit removes both when a download fails or is cancelled, but not when the
// program ends during one.
void remove_temporaries(const std::filesystem::path& temporary) {
    if (temporary.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    std::filesystem::remove(temporary.string() + ".wkdownload", ignored);
}

// An empty file of the download's own in the folder, under a name no one else has: hidden, so
// that the learner never sees (or opens) a half file, and with a random part, so that two
// downloads of one name never share it. The engine then writes into it.
std::optional<std::filesystem::path> make_temporary(const std::filesystem::path& folder,
                                                    const std::string& name, std::error_code& error) {
    std::string pattern = (folder / path_from_utf8("." + name + ".XXXXXX.part")).string();
    const int fd = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno_code(errno);
        return std::nullopt;
    }
    ::close(fd);
    return std::filesystem::path(pattern);
}

}  // namespace

bool becomes_download(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return response_is_download(webkit_response_policy_decision_is_mime_type_supported(decision),
                                disposition ? disposition : "");
}

Downloads::Downloads(WebKitWebContext* context, DownloadBar& bar) : context_(context), bar_(bar) {
    g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

Downloads::~Downloads() {
    g_signal_handlers_disconnect_by_data(context_, this);
    for (auto& [download, job] : jobs_) {
        if (job->ended) continue;
        g_signal_handlers_disconnect_by_data(download, job.get());
        webkit_download_cancel(download);
        remove_temporaries(job->temporary);
    }
}

void Downloads::cancel(DownloadBar::RowId row) {
    for (auto& [download, job] : jobs_)
        if (job->row == row && !job->ended) webkit_download_cancel(download);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto& self = *static_cast<Downloads*>(data);
    // Jobs are let go here, not from their own last signal, which the engine is still emitting.
    std::erase_if(self.jobs_, [](const auto& entry) { return entry.second->ended; });

    auto job = std::make_unique<Job>();
    job->owner = &self;
    job->download = retain(download);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), job.get());
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), job.get());
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), job.get());
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), job.get());
    self.jobs_[download] = std::move(job);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer data) {
    auto& job = *static_cast<Job*>(data);
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* mime_type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    job.name = safe_download_name(suggested ? suggested : "", address_of(download),
                                  mime_type ? mime_type : "");
    job.row = job.owner->bar_.add(job.name);

    const auto stop = [&](std::error_code cause) {
        job.stopped_for = DownloadFailure::disk;
        job.stopped_cause = cause;
        webkit_download_cancel(download);
        return TRUE;
    };
    auto folder = platform::downloads_folder();
    if (!folder) return stop({});
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return stop(error);
    auto temporary = make_temporary(*folder, job.name, error);
    if (!temporary) return stop(error);
    job.folder = std::move(*folder);
    job.temporary = std::move(*temporary);

    GCharPtr uri(g_filename_to_uri(job.temporary.c_str(), nullptr, nullptr));
    if (!uri) return stop(errno_code(EINVAL));
    // The temporary file is the download's own, made just now: the engine writes over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void Downloads::on_received_data(WebKitDownload* download, guint64, gpointer data) {
    auto& job = *static_cast<Job*>(data);
    if (job.row)
        job.owner->bar_.progress(*job.row, webkit_download_get_received_data_length(download),
                                 expected_length(download));
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto& job = *static_cast<Job*>(data);
    job.failed = true;
    remove_temporaries(job.temporary);
    if (job.name.empty()) job.name = safe_download_name("", address_of(download));
    if (!job.row) job.row = job.owner->bar_.add(job.name);

    DownloadReport report{job.name, webkit_download_get_received_data_length(download),
                          DownloadOutcome::failed};
    if (job.stopped_for) {
        report.failure = *job.stopped_for;
        report.cause = job.stopped_cause;
    } else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                               WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        report.outcome = DownloadOutcome::cancelled;
    } else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)) {
        report.failure = DownloadFailure::disk;
    } else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK)) {
        report.failure = site_refused(download) ? DownloadFailure::refused : DownloadFailure::connection;
    }
    log_line(download_line(report));
    if (report.outcome == DownloadOutcome::cancelled)
        job.owner->bar_.cancelled(*job.row);
    else
        job.owner->bar_.failed(*job.row, download_failure_text(report.failure));
}

void Downloads::on_finished(WebKitDownload* download, gpointer data) {
    auto& job = *static_cast<Job*>(data);
    // The engine ends a failed download with this signal too, after "failed".
    if (job.failed) return job.owner->end(job);

    const std::uint64_t bytes = webkit_download_get_received_data_length(download);
    auto placed = place_download(job.temporary, job.folder, job.name);
    if (placed) {
        log_line(download_line({placed->filename().string(), bytes, DownloadOutcome::finished}));
        if (job.row) job.owner->bar_.finished(*job.row, *placed, bytes);
    } else {
        remove_temporaries(job.temporary);
        const DownloadFailure failure =
            placed.cause() ? DownloadFailure::disk : DownloadFailure::no_free_name;
        log_line(download_line({job.name, bytes, DownloadOutcome::failed, failure, placed.cause()}));
        if (job.row) job.owner->bar_.failed(*job.row, download_failure_text(failure));
    }
    job.owner->end(job);
}

void Downloads::end(Job& job) {
    g_signal_handlers_disconnect_by_data(job.download.get(), &job);
    job.ended = true;
}

}  // namespace sorvik::shell::gtk
