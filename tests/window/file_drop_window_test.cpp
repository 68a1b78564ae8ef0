// Files dropped on the window, through the X server's drag and drop as a file manager's drag
// arrives: on the stand-in platform's file field the field takes the file; anywhere else the page
// stays as it was (the engine would load the file as an address, which the navigation rule
// refuses).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "local_platform.hpp"
#include "shell_harness.hpp"
#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

// A small window of its own that drags one file's address, as a file manager does.
class FileDragSource {
  public:
    explicit FileDragSource(std::string uri) : uri_(std::move(uri)) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), "drag source");
        gtk_window_set_default_size(GTK_WINDOW(window_), 160, 120);
        gtk_window_move(GTK_WINDOW(window_), 0, 0);
        GtkWidget* box = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(box), gtk_label_new("notes"));
        gtk_container_add(GTK_CONTAINER(window_), box);
        static const GtkTargetEntry kUriList = {const_cast<char*>("text/uri-list"), 0, 0};
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &kUriList, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-data-get", G_CALLBACK(&FileDragSource::hand_over), this);
        gtk_widget_show_all(window_);
    }
    ~FileDragSource() { gtk_widget_destroy(window_); }

    // The middle of the source on the screen.
    std::pair<int, int> centre() const {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(window_), &x, &y);
        return {x + 80, y + 60};
    }

  private:
    static void hand_over(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                          gpointer self) {
        const std::string& uri = static_cast<FileDragSource*>(self)->uri_;
        const char* uris[] = {uri.c_str(), nullptr};
        gtk_selection_data_set_uris(data, const_cast<char**>(uris));
    }

    std::string uri_;
    GtkWidget* window_ = nullptr;
};

class FileDropTest : public TempHomeTest {
  protected:
    void SetUp() override {
        auto started = local_platform::LocalPlatform::start({});
        ASSERT_TRUE(started.ok()) << started.error();
        platform_ = std::move(*started);
        harness_ = std::make_unique<ShellHarness>(
            HarnessOptions{.platform_origin = platform_->base_url(),
                           .local_pages = {{"/drop.html", "<!doctype html><h2>Drop here</h2>"}},
                           .width = 1100,
                           .height = 760});
        ASSERT_TRUE(harness_->start());
        gtk_window_move(harness_->window()->gtk_window(), 200, 0);
        ASSERT_TRUE(harness_->load(platform_->base_url() + "/assignment"));
        ASSERT_TRUE(harness_->wait_for_page("document.readyState === 'complete'"));
        file_ = home_.root() / "notes.txt";
        write_file(file_, "my notes\n");
        source_ = std::make_unique<FileDragSource>("file://" + file_.string());
        g_signal_connect(harness_->window()->web_view(), "load-failed",
                         G_CALLBACK(&FileDropTest::note_failed_load), this);
        harness_->pump(500ms);
    }

    // Drags the file from the source to the middle of the element, as a hand on the mouse does.
    void drag_to(const std::string& selector) {
        const ScriptResult box = harness_->run(
            "const e = document.querySelector(" + nlohmann::json(selector).dump() +
            "); e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
        ASSERT_TRUE(box.ok && box.value.is_array()) << box.error;
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(harness_->window()->web_view())), &x,
                              &y);
        const auto [from_x, from_y] = source_->centre();
        const int to_x = x + box.value[0].get<int>();
        const int to_y = y + box.value[1].get<int>();
        const auto run = [&](const std::string& command) {
            ASSERT_EQ(std::system(("xdotool " + command).c_str()), 0) << command;
            harness_->pump(150ms);
        };
        run("mousemove --sync " + std::to_string(from_x) + " " + std::to_string(from_y));
        run("mousedown 1");
        for (int step = 1; step <= 8; ++step)
            run("mousemove --sync " + std::to_string(from_x + (to_x - from_x) * step / 8) + " " +
                std::to_string(from_y + (to_y - from_y) * step / 8));
        run("mouseup 1");
        harness_->pump(1s);
    }

    static gboolean note_failed_load(WebKitWebView*, WebKitLoadEvent, char* uri, GError*,
                                     gpointer self) {
        if (uri && std::string(uri).starts_with("file:"))
            static_cast<FileDropTest*>(self)->asked_for_.push_back(uri);
        return FALSE;
    }

    std::vector<std::string> asked_for_;
    std::filesystem::path file_;
    std::unique_ptr<local_platform::LocalPlatform> platform_;
    std::unique_ptr<ShellHarness> harness_;
    std::unique_ptr<FileDragSource> source_;
};

TEST_F(FileDropTest, TheFileFieldTakesAFileDroppedOnIt) {
    const std::string taken =
        "document.getElementById('assignment-file').files[0]?.name === 'notes.txt'";
    // A drag through Xvfb now and then ends before the page has seen it; a learner would drag
    // again, and so does the test, a few times at most.
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        drag_to("#assignment-file");
        done = harness_->wait_for_page(taken, 3s);
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(asked_for_.empty()) << "the file was also loaded as an address";
}

TEST_F(FileDropTest, AFileDroppedElsewhereLeavesThePageAsItWas) {
    // The engine is asked to load the file as an address and never shows it (the navigation rule
    // refuses the answer, when the engine has not stopped the load itself first); on the
    // platform's pages and on the program's own alike.
    for (const std::string& page :
         {platform_->base_url() + "/assignment", std::string("sorvik://localhost/drop.html")}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(harness_->load(page));
        ASSERT_TRUE(harness_->wait_for_page("document.readyState === 'complete'"));
        ASSERT_TRUE(harness_->run("window.sameDocument = true;").ok);
        asked_for_.clear();
        // A drag through Xvfb now and then ends before the page has seen it; a learner would
        // drag again, and so does the test, a few times at most.
        for (int attempt = 0; attempt < 3 && asked_for_.empty(); ++attempt) {
            harness_->pump(500ms);
            drag_to("h2");
            harness_->wait_until([&] { return !asked_for_.empty(); }, 3s);
        }
        // The drop arrived: the engine set out to load the file, and that load ended unshown.
        harness_->pump(1s);
        EXPECT_EQ(asked_for_, std::vector<std::string>{"file://" + file_.string()});
        const char* uri = webkit_web_view_get_uri(harness_->window()->web_view());
        EXPECT_EQ(std::string(uri ? uri : ""), page);
        EXPECT_EQ(harness_->run("return window.sameDocument === true;").value, true);
    }
}

}  // namespace
}  // namespace sorvik::test
