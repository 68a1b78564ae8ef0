// Downloads on WebKitGTK: what the main window's page downloads is written under a hidden
// temporary name in the learner's Downloads folder and takes its safe, unique name only once it
// is whole (download_name.hpp, download_placement.hpp); a failed or cancelled download leaves
// nothing behind. Each one has a row in the download bar and prints one line when it ends
// (download_report.hpp). Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/webkitgtk/download_bar.hpp"

namespace sorvik::shell::gtk {

// Whether the top frame's response is saved as a file instead of shown (response_is_download):
// WebKit cannot show its type, or the site sends it as an attachment.
bool becomes_download(WebKitResponsePolicyDecision* decision);

class Downloads {
  public:
    // Follows every download `context` starts, with a row for each in `bar`; both outlive this.
    Downloads(WebKitWebContext* context, DownloadBar& bar);
    // Downloads still running are cancelled, and their temporary files removed.
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // The learner's "Cancel" for a bar's row.
    void cancel(DownloadBar::RowId row);

  private:
    struct Job;
    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer job);
    static void on_received_data(WebKitDownload* download, guint64 length, gpointer job);
    static void on_failed(WebKitDownload* download, GError* error, gpointer job);
    static void on_finished(WebKitDownload* download, gpointer job);

    void end(Job& job);

    WebKitWebContext* context_;
    DownloadBar& bar_;
    std::map<WebKitDownload*, std::unique_ptr<Job>> jobs_;
};

}  // namespace sorvik::shell::gtk
