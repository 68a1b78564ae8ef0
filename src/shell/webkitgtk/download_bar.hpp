// The bar above the page that shows the learner each download: a row per download with its name
// and progress, then "Open" and "Show in folder" once the file is whole, or the reason it failed.
// Native GTK outside the page, so no page can draw over it or press its buttons, and its buttons
// never take the keyboard focus from the page when clicked. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {

class DownloadBar {
  public:
    using RowId = std::uint64_t;

    // `cancel` runs when the learner cancels the download of a row.
    explicit DownloadBar(std::function<void(RowId)> cancel);
    ~DownloadBar();
    DownloadBar(const DownloadBar&) = delete;
    DownloadBar& operator=(const DownloadBar&) = delete;

    // The bar, for the window to place above the page; hidden while it has no row.
    GtkWidget* widget() const { return GTK_WIDGET(box_.get()); }

    // A row for a download that has started, with its name and a "Cancel" button.
    RowId add(std::string_view name);
    // `received` of `total` bytes; `total` 0 when the site did not say.
    void progress(RowId row, std::uint64_t received, std::uint64_t total);
    // The whole file is `file`: its final name, "Open" and "Show in folder".
    void finished(RowId row, const std::filesystem::path& file, std::uint64_t bytes);
    // The download ended without a file: `reason` in the learner's words, or cancelled.
    void failed(RowId row, std::string_view reason);
    void cancelled(RowId row);

    // The most rows the bar keeps; the oldest ended ones go first.
    static constexpr std::size_t kMaxRows = 4;

  private:
    struct Row;
    static void on_response(GtkInfoBar* bar, gint response, gpointer self);
    Row* find(RowId row);
    void ended(Row& row, GtkMessageType type, const std::string& status);
    void remove(RowId row);
    void drop_old_rows();
    void show_in_folder(const Row& row);

    std::function<void(RowId)> cancel_;
    // Work that ends after the bar may be gone holds this weakly.
    std::shared_ptr<DownloadBar*> token_;
    GObjectPtr<GtkBox> box_;
    std::map<RowId, Row> rows_;
    RowId next_ = 1;
};

}  // namespace sorvik::shell::gtk
