// What the platform's pages may ask of the computer, printing them and "Open in browser", in the
// real window on the stand-in platform: the live class asks for the camera and microphone and its
// reminders for notifications, in a dialog over the window whose answer holds for the run; other
// origins and other kinds are refused with no dialog; the certificate's Print button and Ctrl+P
// bring up the print dialog (the dashboard's do not); the floating bar's "Open in browser" hands
// the page shown to the desktop's browser (a stand-in handler). Clicks and keys go in through the X
// server, as a learner's do; the dialogs' buttons are pressed as GTK buttons. Screenshots of the
// dialog, the bar and the print dialog are kept under build/<tree>/artifacts/.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dashboard.hpp"
#include "app/floating_nav.hpp"
#include "local_platform.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "fake_notifications.hpp"
#include "shell_harness.hpp"
#include "stand_in_handler.hpp"

namespace sorvik::test {
namespace platform_page_tools {

constexpr int kWidth = 1100;
constexpr int kHeight = 760;
constexpr const char* kNoLiveVideo =
    "This window cannot take part in live video; your browser can.";

// A page of another origin, or of the program's own, that asks for things on a click.
const char* kAskingPage = R"html(<!doctype html><html><head><title>asks</title></head><body>
<button id="notify" style="width:300px;height:60px">Notify</button>
<button id="camera" style="width:300px;height:60px">Camera</button>
<button id="where" style="width:300px;height:60px">Where</button>
<button id="print" style="width:300px;height:60px" onclick="window.print()">Print</button>
<p id="outcome"></p>
<script>
const outcome = document.getElementById('outcome');
document.getElementById('notify').onclick = async () => {
    outcome.dataset.value = await Notification.requestPermission();
};
document.getElementById('camera').onclick = () => navigator.mediaDevices
    .getUserMedia({video: true, audio: true})
    .then(() => { outcome.dataset.value = 'granted'; }, (e) => { outcome.dataset.value = e.name; });
document.getElementById('where').onclick = () => navigator.geolocation.getCurrentPosition(
    () => { outcome.dataset.value = 'granted'; }, (e) => { outcome.dataset.value = 'error ' + e.code; });
</script></body></html>)html";

// The same question for the location, put into a platform page.
const char* kWhereButton =
    R"html(<button id="where" style="width:300px;height:60px" onclick="navigator.geolocation
    .getCurrentPosition(() => { document.getElementById('outcome').dataset.value = 'granted'; },
    (e) => { document.getElementById('outcome').dataset.value = 'error ' + e.code; })">Where</button>
<p id="outcome"></p>)html";

std::filesystem::path artifacts() {
    const std::filesystem::path folder(SORVIK_ARTIFACTS_DIR);
    std::filesystem::create_directories(folder);
    return folder;
}

// The whole screen, as the learner sees it.
void screenshot(const std::string& name) {
    const auto shot = artifacts() / name;
    std::filesystem::remove(shot);
    EXPECT_EQ(std::system(("import -window root " + shot.string()).c_str()), 0);
}

// GTK's print dialog, known here by its type's name: its header is GTK's Unix printing module's.
GType print_dialog_type() {
    g_type_ensure(GTK_TYPE_PRINT_OPERATION);  // the dialog's type is registered with the operation's
    return g_type_from_name("GtkPrintUnixDialog");
}

std::vector<GtkWidget*> shown_windows(GType type) {
    std::vector<GtkWidget*> found;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget))
            found.push_back(widget);
    }
    g_list_free(all);
    return found;
}

void collect_buttons(GtkWidget* widget, std::vector<GtkWidget*>& buttons) {
    if (GTK_IS_BUTTON(widget)) buttons.push_back(widget);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer list) {
                collect_buttons(child, *static_cast<std::vector<GtkWidget*>*>(list));
            },
            &buttons);
}

std::vector<std::string> button_labels(GtkWidget* dialog) {
    std::vector<GtkWidget*> buttons;
    collect_buttons(dialog, buttons);
    std::vector<std::string> labels;
    for (GtkWidget* button : buttons)
        if (const char* label = gtk_button_get_label(GTK_BUTTON(button)))
            labels.emplace_back(label);
    return labels;
}

std::string text_property(GtkWidget* dialog, const char* name) {
    char* text = nullptr;
    g_object_get(dialog, name, &text, nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

class PlatformPageToolsTest : public TempHomeTest {
  protected:
    void SetUp() override {
        notifications_ = std::make_unique<FakeNotifications>(home_.root());
        ASSERT_TRUE(notifications_->ok()) << "no dbus-daemon for the notification service";
        auto started = local_platform::LocalPlatform::start({});
        ASSERT_TRUE(started.ok()) << started.error();
        platform_ = std::move(*started);
        other_.reply("/asks", {200, kAskingPage, "text/html"});
        handler_ = std::make_unique<StandInHandler>(home_.root());
        ASSERT_TRUE(handler_->ok());
        harness_ = std::make_unique<ShellHarness>(
            HarnessOptions{.platform_origin = platform_->base_url(),
                           .local_pages = {{"/asks.html", kAskingPage}},
                           .width = kWidth,
                           .height = kHeight,
                           // A profile as the program keeps one: WebKit refuses notifications
                           // without a question in a context that keeps nothing.
                           .website_data = shell::gtk::WebsiteDataFolders{
                               home_.root() / "webkit-data", home_.root() / "webkit-cache"}});
        ASSERT_TRUE(harness_->start());
        window_ = harness_->window();
        // No camera or microphone on a test machine: WebKit's stand-ins take their place.
        webkit_settings_set_enable_mock_capture_devices(
            webkit_web_view_get_settings(window_->web_view()), TRUE);
        window_->on_page_loaded(floating_nav_listener(window_, platform_->base_url(),
                                                      std::string(floating_nav_script())));
        gtk_window_present(window_->gtk_window());
        ASSERT_TRUE(
            harness_->wait_until([&] { return gtk_window_is_active(window_->gtk_window()); }, 5s));
    }

    void TearDown() override {
        // A dialog still open belongs to no test after this one.
        for (GtkWidget* dialog : shown_windows(GTK_TYPE_DIALOG)) gtk_widget_destroy(dialog);
    }

    std::string platform(const std::string& path) { return platform_->base_url() + path; }
    std::string platform_host() {
        return platform_->base_url().substr(std::string("http://").size());
    }

    nlohmann::json page(const std::string& body) {
        const ScriptResult r = harness_->run(body);
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    // A click through the X server at the middle of the element, as a learner's. (xdotool's
    // --sync would wait seconds for a pointer that is already there.)
    void click(const std::string& selector) {
        const nlohmann::json xy =
            page("const r = document.querySelector(" + nlohmann::json(selector).dump() +
                 ").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];");
        ASSERT_TRUE(xy.is_array() && xy.size() == 2) << selector << ": " << xy;
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window_->web_view())), &x, &y);
        x += static_cast<int>(xy[0].get<double>());
        y += static_cast<int>(xy[1].get<double>());
        ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                               " click 1")
                                  .c_str()),
                  0);
    }

    void press(const std::string& keys) {
        ASSERT_EQ(std::system(("xdotool key --clearmodifiers " + keys).c_str()), 0);
    }

    GtkWidget* question() {
        const auto shown = shown_windows(GTK_TYPE_MESSAGE_DIALOG);
        return shown.empty() ? nullptr : shown.front();
    }

    // The question once it is up; null if it never comes within `bound`.
    GtkWidget* wait_for_question(std::chrono::milliseconds bound = 10s) {
        harness_->wait_until([&] { return question() != nullptr; }, bound);
        return question();
    }

    void answer(GtkWidget* dialog, const std::string& label) {
        std::vector<GtkWidget*> buttons;
        collect_buttons(dialog, buttons);
        for (GtkWidget* button : buttons) {
            const char* text = gtk_button_get_label(GTK_BUTTON(button));
            if (text && label == text) {
                gtk_button_clicked(GTK_BUTTON(button));
                return;
            }
        }
        ADD_FAILURE() << "no button " << label;
    }

    // The value the page wrote into the element's data-outcome (or data-value), once it has one.
    std::string outcome(const std::string& selector, const std::string& key = "outcome") {
        const std::string read = "const e = document.querySelector(" +
                                 nlohmann::json(selector).dump() + "); return e && e.dataset." +
                                 key + " ? e.dataset." + key + " : '';";
        std::string value;
        harness_->wait_until(
            [&] {
                const nlohmann::json v = page(read);
                value = v.is_string() ? v.get<std::string>() : "";
                return !value.empty();
            },
            10s);
        return value;
    }

    void forget_outcome(const std::string& selector, const std::string& key = "outcome") {
        page("delete document.querySelector(" + nlohmann::json(selector).dump() + ").dataset." +
             key + ";");
    }

    std::unique_ptr<FakeNotifications> notifications_;
    std::unique_ptr<local_platform::LocalPlatform> platform_;
    StubServer other_;
    std::unique_ptr<StandInHandler> handler_;
    std::unique_ptr<ShellHarness> harness_;
    std::shared_ptr<shell::gtk::WebViewWindow> window_;
};

TEST_F(PlatformPageToolsTest, ThePlatformsRemindersAskAndTheAnswerHoldsForTheRun) {
    ASSERT_TRUE(harness_->load(platform("/live?app=true&token=1")));
    testing::internal::CaptureStdout();
    click("#class-reminders");
    GtkWidget* dialog = wait_for_question();
    ASSERT_NE(dialog, nullptr) << "no question for the platform's notifications";
    EXPECT_EQ(text_property(dialog, "text"), platform_host() + " wants to show notifications");
    EXPECT_EQ(text_property(dialog, "secondary-text"), "");
    EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Don't allow", "Allow"}));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_->gtk_window());
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    answer(dialog, "Don't allow");
    EXPECT_EQ(outcome("#reminder-status"), "denied");
    EXPECT_EQ(question(), nullptr);

    // Asked again, on this page and on the next one of the origin: refused with no question.
    forget_outcome("#reminder-status");
    click("#class-reminders");
    EXPECT_EQ(outcome("#reminder-status"), "denied");
    ASSERT_TRUE(harness_->load(platform("/live?app=true&token=2")));
    click("#class-reminders");
    EXPECT_EQ(outcome("#reminder-status"), "denied");
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(notifications_->shown().empty());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find("Permission refused by the learner: notifications for " + platform_->base_url()),
        std::string::npos)
        << out;
}

TEST_F(PlatformPageToolsTest, AllowedRemindersShowAsDesktopNotifications) {
    ASSERT_TRUE(harness_->load(platform("/live?app=true")));
    click("#class-reminders");
    GtkWidget* dialog = wait_for_question();
    ASSERT_NE(dialog, nullptr);
    answer(dialog, "Allow");
    EXPECT_EQ(outcome("#reminder-status"), "granted");
    ASSERT_TRUE(harness_->wait_until([&] { return !notifications_->shown().empty(); }, 10s))
        << "nothing reached the desktop's notification service";
    const ShownNotification shown = notifications_->shown().front();
    EXPECT_EQ(shown.summary, "Live class reminder");
    EXPECT_EQ(shown.body, "Financial Management starts at 18:00.");
}

TEST_F(PlatformPageToolsTest, OtherOriginsAndOtherKindsAreRefusedWithNoQuestion) {
    struct Case {
        std::string url;
        std::string button;
        std::string refused;  // the page's outcome
    };
    const Case cases[] = {
        {other_.base_url() + "/asks", "#notify", "denied"},
        {other_.base_url() + "/asks", "#camera", "NotAllowedError"},
        {"sorvik://localhost/asks.html", "#notify", "denied"},
        {"sorvik://localhost/asks.html", "#camera", "NotAllowedError"},
        // The platform itself never gets the location.
        {platform("/live"), "#where", "error 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.button);
        ASSERT_TRUE(harness_->load(c.url));
        if (c.button == "#where") {
            page("document.querySelector('main').insertAdjacentHTML('afterbegin', " +
                 nlohmann::json(std::string(kWhereButton)).dump() + ");");
        }
        bool questioned = false;
        click(c.button);
        std::string value;
        harness_->wait_until(
            [&] {
                questioned = questioned || question() != nullptr;
                const nlohmann::json v =
                    page("return document.getElementById('outcome').dataset.value || '';");
                value = v.is_string() ? v.get<std::string>() : "";
                return !value.empty();
            },
            10s);
        EXPECT_EQ(value, c.refused);
        EXPECT_FALSE(questioned);
    }
}

TEST_F(PlatformPageToolsTest, TheLiveClassAsksForCameraAndMicrophoneAndTheAnswerHolds) {
    ASSERT_TRUE(harness_->load(platform("/live?app=true&token=1")));
    // What this engine offers a live class, measured in the platform's page.
    const nlohmann::json engine = page(R"(return {
        webrtc: typeof RTCPeerConnection, getUserMedia: typeof navigator.mediaDevices?.getUserMedia,
        notifications: typeof Notification};)");
    std::printf("Engine in a platform page: %s\n", engine.dump().c_str());
    const bool live_video = engine["webrtc"] == "function";
    EXPECT_EQ(outcome("#live-video", "webrtc"), live_video ? "true" : "false");

    click("#join-class");
    GtkWidget* dialog = wait_for_question();
    ASSERT_NE(dialog, nullptr) << "no question for the camera and microphone";
    EXPECT_EQ(text_property(dialog, "text"),
              platform_host() + " wants to use your camera and microphone");
    if (live_video) {
        EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Don't allow", "Allow"}));
    } else {
        EXPECT_EQ(text_property(dialog, "secondary-text"), kNoLiveVideo);
        EXPECT_EQ(button_labels(dialog),
                  (std::vector<std::string>{"Open in browser", "Don't allow", "Allow"}));
    }
    harness_->pump(300ms);  // drawn before the picture is taken
    screenshot("permission-dialog.png");
    answer(dialog, "Allow");
    EXPECT_EQ(outcome("#join-status"), "granted");

    forget_outcome("#join-status");
    click("#join-class");
    EXPECT_EQ(outcome("#join-status"), "granted");
    EXPECT_EQ(question(), nullptr);
}

TEST_F(PlatformPageToolsTest, TheDialogsWayOutOpensThePageInTheBrowser) {
    ASSERT_TRUE(harness_->load(platform("/live?app=true&token=1700000000000&class=7")));
    if (page("return typeof RTCPeerConnection;") == "function")
        GTEST_SKIP() << "this engine has WebRTC: the dialog offers no way out";
    testing::internal::CaptureStdout();
    click("#join-class");
    GtkWidget* dialog = wait_for_question();
    ASSERT_NE(dialog, nullptr);
    answer(dialog, "Open in browser");
    EXPECT_EQ(outcome("#join-status"), "NotAllowedError");
    ASSERT_TRUE(harness_->wait_until([&] { return !handler_->opened().empty(); }, 10s));
    EXPECT_EQ(handler_->opened(), (std::vector<std::string>{platform("/live?class=7")}));
    // The window stays where it was.
    EXPECT_EQ(page("return location.pathname + location.search;"),
              "/live?app=true&token=1700000000000&class=7");
    harness_->pump(200ms);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Page opened in the browser: " + platform("/live")), std::string::npos)
        << out;
}

TEST_F(PlatformPageToolsTest, TheFloatingBarsOpenInBrowserHandsThePageShownToTheBrowser) {
    ASSERT_TRUE(harness_->load(platform("/live?app=true&token=1&class=3")));
    const char* link = "#tauri-floating-nav a[href$='/open-in-browser']";
    ASSERT_TRUE(
        harness_->wait_for_page("document.querySelector(\"" + std::string(link) + "\") !== null"));
    harness_->pump(300ms);
    screenshot("floating-nav-open-in-browser.png");
    const int loads = harness_->loads_finished();
    testing::internal::CaptureStdout();
    click(link);
    ASSERT_TRUE(harness_->wait_until([&] { return !handler_->opened().empty(); }, 10s));
    EXPECT_EQ(handler_->opened(), (std::vector<std::string>{platform("/live?class=3")}));
    // The reserved address is never shown, nor loaded.
    EXPECT_EQ(page("return location.href;"), platform("/live?app=true&token=1&class=3"));
    EXPECT_EQ(harness_->loads_finished(), loads);

    // Without the learner's click (a page's own script), and from a page that is not the
    // platform's, nothing leaves.
    // (A script the test evaluates counts as the learner's, as the program's own scripts do: the
    // page's timer, past the second within which WebKit carries a click over, does not.)
    page("setTimeout(() => { location.href = 'sorvik://localhost/open-in-browser'; }, 1500);");
    harness_->pump(2500ms);
    ASSERT_TRUE(harness_->load("sorvik://localhost/asks.html"));
    page(
        "document.body.insertAdjacentHTML('afterbegin', \"<a id='out' "
        "href='sorvik://localhost/open-in-browser' style='font-size:40px'>out</a>\");");
    click("#out");
    harness_->pump(1s);
    EXPECT_EQ(handler_->opened().size(), 1u);
    EXPECT_EQ(page("return location.href;"), "sorvik://localhost/asks.html");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Open in browser ignored: no click or key asked for it"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Open in browser ignored: the window shows no page of the platform "
                       "(sorvik://localhost/asks.html)"),
              std::string::npos)
        << out;
}

// Watches for GTK's print dialog from the main loop, which runs on inside the dialog's own loop:
// what it does with the dialog is the test's.
class PrintDialogWatch {
  public:
    explicit PrintDialogWatch(std::function<bool(GtkWidget*)> act) : act_(std::move(act)) {
        source_ = g_timeout_add(
            100,
            [](gpointer data) -> gboolean {
                auto& self = *static_cast<PrintDialogWatch*>(data);
                const auto shown = shown_windows(print_dialog_type());
                if (shown.empty()) return G_SOURCE_CONTINUE;
                if (!self.seen_) {
                    self.seen_ = true;
                    self.parent_ = gtk_window_get_transient_for(GTK_WINDOW(shown.front()));
                }
                if (self.act_(shown.front())) ++self.handled_;
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    ~PrintDialogWatch() { g_source_remove(source_); }
    PrintDialogWatch(const PrintDialogWatch&) = delete;
    PrintDialogWatch& operator=(const PrintDialogWatch&) = delete;

    int handled() const { return handled_; }
    GtkWindow* parent() const { return parent_; }

  private:
    std::function<bool(GtkWidget*)> act_;
    guint source_ = 0;
    bool seen_ = false;
    GtkWindow* parent_ = nullptr;
    int handled_ = 0;
};

TEST_F(PlatformPageToolsTest,
       PrintFromTheCertificateAndCtrlPBringUpThePrintDialogOnPlatformPagesOnly) {
    int looks = 0;
    PrintDialogWatch watch([&](GtkWidget* dialog) {
        // The first time, a picture once the dialog has drawn its printers and pages.
        if (++looks < 10) return false;
        if (looks == 10) screenshot("print-dialog.png");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return true;
    });
    ASSERT_TRUE(harness_->load(platform("/certificate?app=true")));
    click("#print-certificate");
    ASSERT_TRUE(harness_->wait_until([&] { return watch.handled() == 1; }, 10s))
        << "window.print() brought no print dialog";
    EXPECT_EQ(watch.parent(), window_->gtk_window());
    harness_->pump(300ms);
    click("h1");  // the page has the keyboard
    press("ctrl+p");
    EXPECT_TRUE(harness_->wait_until([&] { return watch.handled() == 2; }, 10s))
        << "Ctrl+P brought no print dialog";

    // The program's own pages print nothing, from the page or from the keyboard.
    ASSERT_TRUE(harness_->load("sorvik://localhost/asks.html"));
    testing::internal::CaptureStdout();
    click("#print");
    harness_->pump(1500ms);
    click("#outcome");
    press("ctrl+p");
    harness_->pump(1500ms);
    EXPECT_EQ(watch.handled(), 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Print refused: sorvik://localhost is not a page of the platform"),
              std::string::npos)
        << out;
}

TEST_F(PlatformPageToolsTest, TheCertificatePrintsToAFileThroughThePrintDialog) {
    const std::filesystem::path pdf = home_.root() / "certificate.pdf";
    const std::string file_printer = "Print to File";
    bool asked = false;
    PrintDialogWatch watch([&](GtkWidget* dialog) {
        if (!asked) {
            // As the learner does: the file printer, a PDF, this name.
            asked = true;
            GtkPrintSettings* settings = gtk_print_settings_new();
            gtk_print_settings_set_printer(settings, file_printer.c_str());
            gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
            gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
            gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
            g_free(uri);
            g_object_set(dialog, "print-settings", settings, nullptr);
            g_object_unref(settings);
        }
        // Once the printer list has come and the file printer is the one chosen.
        GObject* chosen = nullptr;
        g_object_get(dialog, "selected-printer", &chosen, nullptr);
        char* name = nullptr;
        if (chosen) g_object_get(chosen, "name", &name, nullptr);
        const bool ready = name && file_printer == name;
        g_free(name);
        if (chosen) g_object_unref(chosen);
        if (!ready) return false;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        return true;
    });
    ASSERT_TRUE(harness_->load(platform("/certificate?app=true")));
    click("#print-certificate");
    ASSERT_TRUE(harness_->wait_until([&] { return watch.handled() > 0; }, 15s))
        << "the print dialog never offered " << file_printer;
    ASSERT_TRUE(harness_->wait_until(
        [&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 1000; },
        20s));
    EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
    std::filesystem::copy_file(pdf, artifacts() / "certificate.pdf",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace platform_page_tools
}  // namespace sorvik::test
