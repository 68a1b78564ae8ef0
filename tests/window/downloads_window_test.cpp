// Downloads in the real window from the stand-in platform: the course notes land whole under
// their name in the Downloads folder that user-dirs.dirs names, a second copy beside them; one
// cut off or cancelled leaves nothing; the bar above the page tells the learner each outcome and
// opens the file or its folder through the desktop's handlers (stand-ins registered in the test's
// own XDG folders). A screenshot of the window with the bar is kept under build/<tree>/artifacts/.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "course_notes.hpp"
#include "local_platform.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1000;
constexpr int kHeight = 680;

// What a row of the bar shows, read from its widgets.
struct Row {
    std::string name;
    std::string status;
    std::vector<std::string> buttons;  // the visible ones, in order
    GtkInfoBar* bar = nullptr;
};

GtkWidget* find_named(GtkWidget* widget, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = find_named(GTK_WIDGET(child->data), name);
    g_list_free(children);
    return found;
}

std::vector<GtkWidget*> children_of(GtkWidget* container) {
    std::vector<GtkWidget*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* child = children; child; child = child->next) out.push_back(GTK_WIDGET(child->data));
    g_list_free(children);
    return out;
}

std::string accessible_name(GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name ? name : "";
}

class DownloadsWindow : public TempHomeTest {
  protected:
    void SetUp() override {
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) old_config_ = config;
        config_ = home_.root() / "config";
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        write_file(config_ / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        downloads_ = home_.root() / "home" / "Downloads";
        // Stand-ins for the desktop's PDF reader and file manager, each writing down what it was
        // given; before anything of GIO's has read the desktop's handlers.
        const fs::path handler = home_.root() / "stand-in";
        write_file(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_.string() + "'\n");
        fs::permissions(handler, fs::perms::owner_all);
        write_file(home_.root() / "data" / "applications" / "sorvik-stand-in.desktop",
                   "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" + handler.string() +
                       " %u\nMimeType=application/pdf;inode/directory;\n");
        write_file(config_ / "mimeapps.list",
                   "[Default Applications]\napplication/pdf=sorvik-stand-in.desktop\n"
                   "inode/directory=sorvik-stand-in.desktop\n");

        auto started = local_platform::LocalPlatform::start({});
        ASSERT_TRUE(started.ok()) << started.error();
        platform_ = std::move(*started);
        harness_ = std::make_unique<ShellHarness>(HarnessOptions{
            .platform_origin = platform_->base_url(),
            .start_url = platform_->base_url() + std::string(local_platform::kCoursePath),
            .width = kWidth,
            .height = kHeight});
        ASSERT_TRUE(harness_->start());
        window_ = harness_->window();
        gtk_widget_grab_focus(GTK_WIDGET(window_->web_view()));
        testing::internal::CaptureStdout();
    }

    void TearDown() override {
        if (!stdout_read_) release_stdout();
        harness_.reset();
        platform_.reset();
        if (old_config_)
            ::setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    // Follows a link of the page as a click would.
    void follow(const std::string& href) {
        const ScriptResult r = harness_->run(
            "const a = document.createElement('a'); a.href = " + nlohmann::json(href).dump() +
            "; document.body.append(a); a.click();");
        ASSERT_TRUE(r.ok) << r.error;
    }

    GtkWidget* bar() { return find_named(GTK_WIDGET(window_->gtk_window()), "sorvik-download-bar"); }

    std::vector<Row> rows() {
        std::vector<Row> out;
        GtkWidget* downloads = bar();
        if (downloads == nullptr || !gtk_widget_get_visible(downloads)) return out;
        for (GtkWidget* widget : children_of(downloads)) {
            Row row;
            row.bar = GTK_INFO_BAR(widget);
            row.name = gtk_label_get_text(GTK_LABEL(find_named(widget, "download-name")));
            row.status = gtk_label_get_text(GTK_LABEL(find_named(widget, "download-status")));
            // In the order the learner sees them, left to right.
            std::vector<std::pair<int, std::string>> buttons;
            for (GtkWidget* button : children_of(gtk_info_bar_get_action_area(row.bar))) {
                if (!gtk_widget_get_visible(button)) continue;
                GtkAllocation place;
                gtk_widget_get_allocation(button, &place);
                buttons.emplace_back(place.x, gtk_button_get_label(GTK_BUTTON(button)));
            }
            std::sort(buttons.begin(), buttons.end());
            for (auto& [x, label] : buttons) row.buttons.push_back(std::move(label));
            out.push_back(std::move(row));
        }
        return out;
    }

    GtkWidget* button(const Row& row, const std::string& label) {
        for (GtkWidget* widget : children_of(gtk_info_bar_get_action_area(row.bar)))
            if (label == gtk_button_get_label(GTK_BUTTON(widget))) return widget;
        ADD_FAILURE() << "no button " << label;
        return nullptr;
    }

    // Waits until the bar has `count` rows of which none is still running.
    bool wait_for_ended_rows(std::size_t count, std::chrono::milliseconds timeout = 15s) {
        return harness_->wait_until(
            [&] {
                const auto now = rows();
                if (now.size() != count) return false;
                for (const Row& row : now)
                    for (const std::string& b : row.buttons)
                        if (b == "Cancel") return false;
                return true;
            },
            timeout);
    }

    // What went to standard output since the test began, passed on there too: GoogleTest's own
    // report of a failure goes there as well.
    std::string release_stdout() {
        stdout_read_ = true;
        std::string text = testing::internal::GetCapturedStdout();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return text;
    }

    // The lines downloads printed.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        const std::string text = release_stdout();
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            if (line.rfind("Download", 0) == 0) out.push_back(line);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }

    // What the learner sees, the whole window with the bar over the page, as a PNG file under
    // build/<tree>/artifacts/.
    void save_window(const std::string& name) {
        harness_->pump(300ms);
        const fs::path artifacts = SORVIK_ARTIFACTS_DIR;
        fs::create_directories(artifacts);
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_->gtk_window()));
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk),
                                                     gdk_window_get_height(gdk));
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(gdk_pixbuf_save(shot, (artifacts / name).c_str(), "png", nullptr, nullptr));
        g_object_unref(shot);
    }

    std::string current_address() {
        const char* uri = webkit_web_view_get_uri(window_->web_view());
        return uri ? uri : "";
    }

    fs::path config_;
    fs::path opened_ = home_.root() / "opened";
    fs::path downloads_;
    std::optional<std::string> old_config_;
    bool stdout_read_ = false;
    std::unique_ptr<local_platform::LocalPlatform> platform_;
    std::unique_ptr<ShellHarness> harness_;
    std::shared_ptr<shell::gtk::WebViewWindow> window_;
};

TEST_F(DownloadsWindow, TheNotesLandWholeUnderTheirNameAndASecondCopyBesideThem) {
    const std::string pdf = local_platform::course_notes_pdf();
    const std::string course = current_address();
    EXPECT_EQ(bar() != nullptr && gtk_widget_get_visible(bar()), false) << "no bar before a download";

    ASSERT_TRUE(harness_->run("document.getElementById('course-notes').click();").ok);
    ASSERT_TRUE(wait_for_ended_rows(1));
    ASSERT_TRUE(harness_->wait_until([&] { return fs::exists(downloads_ / "course-notes.pdf"); }, 5s));
    follow(std::string(local_platform::kCourseNotesPath));
    ASSERT_TRUE(wait_for_ended_rows(2));
    harness_->pump(300ms);  // the bar laid out as it now is

    EXPECT_EQ(entries_of(downloads_),
              (std::vector<std::string>{"course-notes (1).pdf", "course-notes.pdf"}));
    EXPECT_EQ(read_file(downloads_ / "course-notes.pdf"), pdf);
    EXPECT_EQ(read_file(downloads_ / "course-notes (1).pdf"), pdf);
    // The page the learner was on stays, and so does the keyboard.
    EXPECT_EQ(current_address(), course);
    EXPECT_EQ(gtk_window_get_focus(window_->gtk_window()), GTK_WIDGET(window_->web_view()));

    const auto shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    const std::string size = [&] {
        gchar* text = g_format_size(pdf.size());
        std::string out = text;
        g_free(text);
        return out;
    }();
    const std::vector<std::string> done = {"Open", "Show in folder", "Close"};
    EXPECT_EQ(shown[0].name, "course-notes.pdf");
    EXPECT_EQ(shown[1].name, "course-notes (1).pdf");
    for (const Row& row : shown) {
        EXPECT_EQ(row.status, "Saved in Downloads, " + size) << row.name;
        EXPECT_EQ(row.buttons, done) << row.name;
    }
    EXPECT_EQ(accessible_name(button(shown[1], "Open")), "Open course-notes (1).pdf");
    EXPECT_EQ(accessible_name(button(shown[1], "Show in folder")),
              "Show course-notes (1).pdf in its folder");
    // Above the page, outside it.
    int bar_y = 0;
    int view_y = 0;
    gtk_widget_translate_coordinates(bar(), GTK_WIDGET(window_->gtk_window()), 0, 0, nullptr, &bar_y);
    gtk_widget_translate_coordinates(GTK_WIDGET(window_->web_view()), GTK_WIDGET(window_->gtk_window()),
                                     0, 0, nullptr, &view_y);
    EXPECT_LT(bar_y, view_y);
    EXPECT_GE(view_y, gtk_widget_get_allocated_height(bar()));

    const std::string bytes = std::to_string(pdf.size());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Download finished: course-notes.pdf (" + bytes + " bytes)",
                           "Download finished: course-notes (1).pdf (" + bytes + " bytes)"}));

    save_window("downloads-bar.png");

    // Closing a row takes it away; the last one takes the bar with it.
    gtk_button_clicked(GTK_BUTTON(button(shown[0], "Close")));
    ASSERT_EQ(rows().size(), 1u);
    gtk_button_clicked(GTK_BUTTON(button(rows()[0], "Close")));
    EXPECT_FALSE(gtk_widget_get_visible(bar()));
}

TEST_F(DownloadsWindow, ADownloadCutOffOrCancelledLeavesNothingBehind) {
    // Past the first 512 bytes, which the engine reads before it decides what the answer is.
    const struct {
        const char* query;
        bool cancel;  // by the learner, from the bar
        const char* status;
        std::regex line;
    } cases[] = {
        {"?stop-after=600", false, "Not saved: the connection ended before the file was whole",
         std::regex(R"(Download failed: course-notes\.pdf \(\d+ bytes\): the connection ended )"
                    R"(before the file was whole)")},
        {"?hold-after=600", true, "Cancelled",
         std::regex(R"(Download cancelled: course-notes\.pdf \(\d+ bytes\))")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        follow(std::string(local_platform::kCourseNotesPath) + c.query);
        if (c.cancel) {
            // Cancelled while the rest of the file is still to come.
            ASSERT_TRUE(harness_->wait_until(
                [&] {
                    const auto now = rows();
                    return !now.empty() && now.back().status.find(" of ") != std::string::npos;
                },
                10s));
            gtk_button_clicked(GTK_BUTTON(button(rows().back(), "Cancel")));
        }
        ASSERT_TRUE(harness_->wait_until(
            [&] { return !rows().empty() && rows().back().status == c.status; }, 15s))
            << (rows().empty() ? "no row" : rows().back().status);
        EXPECT_EQ(rows().back().buttons, std::vector<std::string>{"Close"});
        // Neither the file nor its temporary name, nor anything the engine wrote beside them.
        EXPECT_EQ(entries_of(downloads_), std::vector<std::string>{});
    }
    save_window("downloads-bar-not-saved.png");
    const auto printed = lines();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_TRUE(std::regex_match(printed[0], cases[0].line)) << printed[0];
    EXPECT_TRUE(std::regex_match(printed[1], cases[1].line)) << printed[1];
}

TEST_F(DownloadsWindow, ClosingTheClientDuringADownloadLeavesNothingBehind) {
    follow(std::string(local_platform::kCourseNotesPath) + "?hold-after=600");
    ASSERT_TRUE(harness_->wait_until(
        [&] { return !rows().empty() && rows().back().status.find(" of ") != std::string::npos; },
        10s));
    EXPECT_FALSE(entries_of(downloads_).empty()) << "the download's files while it runs";

    window_.reset();
    harness_.reset();
    // Whatever the engine still does with the download after the window is gone.
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(entries_of(downloads_), std::vector<std::string>{});
}

// GIO reads the XDG folders once per process, so this test needs a process of its own, as CTest
// runs each test.
TEST_F(DownloadsWindow, OpenAndShowInFolderReachTheDesktopsHandlers) {
    const fs::path& opened = opened_;
    ASSERT_TRUE(harness_->run("document.getElementById('course-notes').click();").ok);
    ASSERT_TRUE(wait_for_ended_rows(1));
    const fs::path notes = downloads_ / "course-notes.pdf";
    // What the stand-in was given, one path per line: GIO hands a local file's address over as
    // its path, xdg-open may keep the file: form.
    const auto given = [&] {
        std::vector<fs::path> out;
        const std::string text = read_file(opened);
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = text.substr(start, end - start);
            gchar* path = g_filename_from_uri(line.c_str(), nullptr, nullptr);
            out.push_back(path ? fs::path(path) : fs::path(line));
            g_free(path);
        }
        return out;
    };

    gtk_button_clicked(GTK_BUTTON(button(rows()[0], "Open")));
    ASSERT_TRUE(harness_->wait_until([&] { return given().size() == 1; }, 10s));
    EXPECT_EQ(given()[0], notes);

    // No file manager answers on the bus here: the folder goes to the handler for folders.
    gtk_button_clicked(GTK_BUTTON(button(rows()[0], "Show in folder")));
    ASSERT_TRUE(harness_->wait_until([&] { return given().size() == 2; }, 15s)) << rows()[0].status;
    EXPECT_EQ(given()[1], downloads_);
    EXPECT_EQ(gtk_window_get_focus(window_->gtk_window()), GTK_WIDGET(window_->web_view()));
}

TEST_F(DownloadsWindow, ADownloadsFolderThatCannotBeMadeIsSaidSo) {
    // The folder user-dirs.dirs names lies under a file: it can never be made.
    write_file(home_.root() / "home" / "a-file", "");
    write_file(config_ / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/a-file/Downloads\"\n");
    ASSERT_TRUE(harness_->run("document.getElementById('course-notes').click();").ok);
    ASSERT_TRUE(wait_for_ended_rows(1));
    EXPECT_EQ(rows()[0].status, "Not saved: the file could not be saved in the Downloads folder");
    const auto printed = lines();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "Download failed: course-notes.pdf (0 bytes): the file could not be saved "
                          "in the Downloads folder (Not a directory)");
    for (const std::string& name : entries_of(home_.root() / "home"))
        EXPECT_EQ(name.find("course-notes"), std::string::npos) << name;
}

}  // namespace
}  // namespace sorvik::test
