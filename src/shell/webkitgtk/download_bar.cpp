/*
 * Shows one info bar per download in a box that is hidden while it has no rows. add() returns an
 * id, and reports on that download find their row by it: progress() redraws a running row, while
 * finished(), failed() and cancelled() go through ended(), which stops the row and may drop old
 * ones. Clicks arrive in on_response, which cancels through the callback given at construction,
 * opens the file or its folder, or removes the row. The widgets are touched on the main thread
 * only.
 */
#include "shell/webkitgtk/download_bar.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include <gio/gio.h>

#include "platform/log_files.hpp"

namespace sorvik::shell::gtk {
namespace {

// Positive numbers, because GTK's predefined responses are negative and arrive in the same
// handler.
enum Response : gint {
    kOpen = 1,
    kShowInFolder = 2,
    kCancel = 3,
    kClose = 4,
};

// The text of a row's progress changes at most this often: a fast download reports every few
// kilobytes, and a label redrawn that often costs more than it tells.
constexpr gint64 kProgressIntervalUs = 100'000;

// GLib counts in powers of 1000 here, so 1,500,000 bytes read as 1.5 MB. The returned text is
// copied before GCharPtr frees it.
std::string size_text(std::uint64_t bytes) {
    GCharPtr text(g_format_size(bytes));
    return text.get();
}

// Names the widget for assistive technology. Buttons in different rows share their labels, so
// their accessible names add the file's name to tell them apart.
void set_accessible_name(GtkWidget* widget, const std::string& name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name.c_str());
}

GtkWidget* add_button(GtkInfoBar* bar, const char* label, Response response,
                      const std::string& accessible_name) {
    GtkWidget* button = gtk_info_bar_add_button(bar, label, response);
    // A click leaves the keyboard where it was: in the page.
    gtk_widget_set_focus_on_click(button, FALSE);
    set_accessible_name(button, accessible_name);
    return button;
}

// GLib refuses a path that is not absolute; the result is then empty.
std::string file_uri(const std::filesystem::path& file) {
    GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

}  // namespace

// The pointers to labels, buttons and progress bar are borrowed from the widget tree. Only the
// info bar is held by a reference, so that its signals can still be disconnected after the window
// is gone.
struct DownloadBar::Row {
    RowId id = 0;
    std::string name;
    GtkInfoBar* bar = nullptr;
    GObjectPtr<GtkInfoBar> bar_ref;  // the window may be destroyed before the bar
    GtkLabel* title = nullptr;
    GtkLabel* status = nullptr;
    GtkProgressBar* progress = nullptr;
    GtkWidget* cancel = nullptr;
    GtkWidget* open = nullptr;
    GtkWidget* show = nullptr;
    GtkWidget* close = nullptr;
    std::filesystem::path file;
    // True from add() until ended(). While it holds, the row takes progress, can be cancelled and
    // is not dropped to make room.
    bool running = true;
    // Zero means that no progress has been drawn yet, which lets the first report through at once.
    gint64 last_progress_us = 0;
};

// The box's floating reference is claimed here, so the box does not depend on the window for its
// life. token_ holds this object's address for work on other threads: they keep a weak pointer to
// it, which fails to lock once the bar is gone.
DownloadBar::DownloadBar(std::function<void(RowId)> cancel)
    : cancel_(std::move(cancel)),
      token_(std::make_shared<DownloadBar*>(this)),
      box_(GTK_BOX(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)))) {
    GtkWidget* box = widget();
    gtk_widget_set_name(box, "sorvik-download-bar");
    set_accessible_name(box, "Downloads");
    // Shown with its first row, not with the rest of the window.
    gtk_widget_set_no_show_all(box, TRUE);
}

DownloadBar::~DownloadBar() {
    // The info bars may still sit in the window, and a response after this point would reach a
    // destroyed object.
    for (auto& [id, row] : rows_) g_signal_handlers_disconnect_by_data(row.bar, this);
}

DownloadBar::RowId DownloadBar::add(std::string_view name) {
    const RowId id = next_++;
    Row& row = rows_[id];
    row.id = id;
    row.name = std::string(name);

    row.bar = GTK_INFO_BAR(gtk_info_bar_new());
    row.bar_ref = retain(row.bar);
    gtk_info_bar_set_message_type(row.bar, GTK_MESSAGE_INFO);
    set_accessible_name(GTK_WIDGET(row.bar), "Download of " + row.name);

    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    row.title = GTK_LABEL(gtk_label_new(row.name.c_str()));
    gtk_widget_set_name(GTK_WIDGET(row.title), "download-name");
    // The list takes over the weight attribute and the label takes its own reference to the list,
    // so only the first reference to the list is given back.
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(row.title, bold);
    pango_attr_list_unref(bold);
    row.status = GTK_LABEL(gtk_label_new("Starting…"));
    gtk_widget_set_name(GTK_WIDGET(row.status), "download-status");
    for (GtkLabel* label : {row.title, row.status}) {
        gtk_label_set_xalign(label, 0);
        // Shortening in the middle keeps the start of a long file name and its extension in view.
        gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_selectable(label, FALSE);
        gtk_box_pack_start(GTK_BOX(texts), GTK_WIDGET(label), FALSE, FALSE, 0);
    }
    row.progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_widget_set_valign(GTK_WIDGET(row.progress), GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(GTK_WIDGET(row.progress), 200, -1);
    set_accessible_name(GTK_WIDGET(row.progress), "Progress of " + row.name);

    GtkWidget* content = gtk_info_bar_get_content_area(row.bar);
    gtk_box_pack_start(GTK_BOX(content), texts, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(row.progress), FALSE, FALSE, 0);

    row.cancel = add_button(row.bar, "Cancel", kCancel, "Cancel the download of " + row.name);
    row.open = add_button(row.bar, "Open", kOpen, "Open " + row.name);
    row.show = add_button(row.bar, "Show in folder", kShowInFolder, "Show " + row.name + " in its folder");
    row.close = add_button(row.bar, "Close", kClose, "Close the download of " + row.name);
    g_signal_connect(row.bar, "response", G_CALLBACK(on_response), this);

    gtk_box_pack_start(GTK_BOX(box_.get()), GTK_WIDGET(row.bar), FALSE, FALSE, 0);
    gtk_widget_show_all(GTK_WIDGET(row.bar));
    // These buttons make sense only after the download has ended. They are hidden after show_all,
    // which would otherwise bring them back.
    gtk_widget_hide(row.open);
    gtk_widget_hide(row.show);
    gtk_widget_hide(row.close);
    // The box is exempt from show_all, so it has to be shown by itself.
    gtk_widget_show(widget());
    // The new row is still running and so cannot be the one dropped here.
    drop_old_rows();
    return id;
}

void DownloadBar::progress(RowId id, std::uint64_t received, std::uint64_t total) {
    Row* row = find(id);
    if (row == nullptr || !row->running) return;
    const gint64 now = g_get_monotonic_time();
    // A report that comes too early is skipped, not kept for later. With reports at 0, 40 and 100
    // ms after the first, the first is drawn, the second is skipped, and the third is drawn
    // because exactly 100,000 µs is no longer below the interval.
    if (row->last_progress_us != 0 && now - row->last_progress_us < kProgressIntervalUs) return;
    row->last_progress_us = now;
    // 250 of 1000 bytes fill a quarter of the bar. A total of zero, or one that the received bytes
    // have passed, gives no usable fraction, so the bar only pulses beside the size so far.
    if (total > 0 && received <= total) {
        gtk_progress_bar_set_fraction(row->progress, static_cast<double>(received) / total);
        gtk_label_set_text(row->status,
                           (size_text(received) + " of " + size_text(total)).c_str());
    } else {
        gtk_progress_bar_pulse(row->progress);
        gtk_label_set_text(row->status, size_text(received).c_str());
    }
}

void DownloadBar::finished(RowId id, const std::filesystem::path& file, std::uint64_t bytes) {
    Row* row = find(id);
    if (row == nullptr) return;
    // Set before Open and Show in folder appear, since both read it when clicked. The title
    // follows the saved file, whose name may differ from the one given to add().
    row->file = file;
    row->name = file.filename().string();
    gtk_label_set_text(row->title, row->name.c_str());
    set_accessible_name(row->open, "Open " + row->name);
    set_accessible_name(row->show, "Show " + row->name + " in its folder");
    gtk_widget_show(row->open);
    gtk_widget_show(row->show);
    // The folder's own name only: the rest of the path is the learner's home.
    ended(*row, GTK_MESSAGE_INFO,
          "Saved in " + file.parent_path().filename().string() + ", " + size_text(bytes));
}

void DownloadBar::failed(RowId id, std::string_view reason) {
    // The row may have been closed or dropped by now; a report for an unknown id is ignored.
    if (Row* row = find(id)) ended(*row, GTK_MESSAGE_ERROR, "Not saved: " + std::string(reason));
}

void DownloadBar::cancelled(RowId id) {
    if (Row* row = find(id)) ended(*row, GTK_MESSAGE_WARNING, "Cancelled");
}

// The last use of `row`: it may be dropped here when the bar is full.
void DownloadBar::ended(Row& row, GtkMessageType type, const std::string& status) {
    // Comes before drop_old_rows(), which looks for rows that have stopped. If the bar is too full
    // and all older rows are still running, this very row is the one removed.
    row.running = false;
    gtk_info_bar_set_message_type(row.bar, type);
    gtk_label_set_text(row.status, status.c_str());
    gtk_widget_hide(GTK_WIDGET(row.progress));
    gtk_widget_hide(row.cancel);
    gtk_widget_show(row.close);
    drop_old_rows();
}

// The pointer holds until the row is erased, so look the row up again after a call that may remove
// rows.
DownloadBar::Row* DownloadBar::find(RowId id) {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
}

// Takes the id by value on purpose: drop_old_rows() passes the key stored in the map entry that is
// erased here. The signals are disconnected first, so destroying the info bar cannot call back
// into this object.
void DownloadBar::remove(RowId id) {
    Row* row = find(id);
    if (row == nullptr) return;
    g_signal_handlers_disconnect_by_data(row->bar, this);
    gtk_widget_destroy(GTK_WIDGET(row->bar));
    rows_.erase(id);
    if (rows_.empty()) gtk_widget_hide(widget());
}

void DownloadBar::drop_old_rows() {
    // Rows come in the order of their ids: the first ended one is the oldest.
    while (rows_.size() > kMaxRows) {
        // Searched afresh each time, because the removal invalidates the iterator to the erased
        // row.
        const auto oldest_ended = std::find_if(rows_.begin(), rows_.end(),
                                               [](const auto& entry) { return !entry.second.running; });
        if (oldest_ended == rows_.end()) return;
        remove(oldest_ended->first);
    }
}

void DownloadBar::show_in_folder(const Row& row) {
    // The desktop's answer may take seconds (a file manager starting up): it is awaited on a
    // thread of its own, and only a failure comes back to the row, if the row is still there.
    struct Failure {
        std::weak_ptr<DownloadBar*> bar;
        RowId row;
    };
    // The thread gets copies of the path, the id and the weak pointer, and touches no widget. The
    // bar is looked up in the idle callback, which runs in the main loop, where GTK may be used.
    std::thread([file = row.file, failure = Failure{token_, row.id}] {
        if (platform::show_in_file_manager(file)) return;
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                const auto& failure = *static_cast<Failure*>(data);
                if (auto bar = failure.bar.lock())
                    if (Row* row = (*bar)->find(failure.row))
                        gtk_label_set_text(row->status, "No file manager could show it");
                return G_SOURCE_REMOVE;
            },
            new Failure(failure), [](gpointer data) { delete static_cast<Failure*>(data); });
    }).detach();
}

// Finds the row by its info bar, since all rows share this handler and its user data.
void DownloadBar::on_response(GtkInfoBar* info_bar, gint response, gpointer data) {
    auto& self = *static_cast<DownloadBar*>(data);
    const auto found = std::find_if(self.rows_.begin(), self.rows_.end(),
                                    [&](const auto& entry) { return entry.second.bar == info_bar; });
    if (found == self.rows_.end()) return;
    const RowId id = found->first;
    Row* row = &found->second;
    switch (response) {
        case kCancel:
            // Only asks for the cancellation: the row changes when cancelled() or another end is
            // reported.
            if (row->running && self.cancel_) self.cancel_(id);
            break;
        case kOpen: {
            const std::string uri = file_uri(row->file);
            GError* error = nullptr;
            // The window gives the started program a parent to relate to, such as for placing a
            // dialog.
            GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(info_bar)));
            if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
                gtk_label_set_text(row->status, "No program on this computer opens this file");
                g_clear_error(&error);
            }
            break;
        }
        case kShowInFolder:
            self.show_in_folder(*row);
            break;
        case kClose:
        case GTK_RESPONSE_CLOSE:
            // Destroys the info bar and erases the row, so neither may be used after this call.
            self.remove(id);
            break;
        default:
            break;
    }
}

}  // namespace sorvik::shell::gtk
