// Files in: a click on the stand-in platform's file field opens the desktop's file chooser (the
// engine's own, which GTK shows as its dialog where no desktop portal is asked), the file chosen
// there is handed in with the form, and the platform's receipt names it, with its size and
// checksum as they arrived.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "assignment.hpp"
#include "local_platform.hpp"
#include "shell_harness.hpp"
#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

// The file chooser dialog the engine shows, when there is one.
GtkFileChooser* shown_file_chooser() {
    GtkFileChooser* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* node = toplevels; node; node = node->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(node->data) && gtk_widget_get_visible(GTK_WIDGET(node->data)))
            found = GTK_FILE_CHOOSER(node->data);
    g_list_free(toplevels);
    return found;
}

class FileChooserTest : public TempHomeTest {
  protected:
    void SetUp() override {
        // The chooser keeps its settings (the folder, the size) where no desktop session is here
        // to take them; in memory they stay quiet.
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        auto started = local_platform::LocalPlatform::start({});
        ASSERT_TRUE(started.ok()) << started.error();
        platform_ = std::move(*started);
        harness_ = std::make_unique<ShellHarness>(HarnessOptions{
            .platform_origin = platform_->base_url(), .width = 1100, .height = 760});
        ASSERT_TRUE(harness_->start());
        gtk_window_present(harness_->window()->gtk_window());
        ASSERT_TRUE(harness_->load(platform_->base_url() + "/assignment"));
    }

    std::string text_of(const std::string& id) {
        const ScriptResult r = harness_->run("const e = document.getElementById(" +
                                             nlohmann::json(id).dump() +
                                             "); return e ? e.textContent : null;");
        return r.ok && r.value.is_string() ? r.value.get<std::string>() : "(none)";
    }

    std::unique_ptr<local_platform::LocalPlatform> platform_;
    std::unique_ptr<ShellHarness> harness_;
};

TEST_F(FileChooserTest, TheChosenFileReachesThePlatform) {
    std::string content = "%PDF-1.4\n";
    for (int i = 0; i < 50'000; ++i) content.push_back(static_cast<char>(i % 251));
    const std::filesystem::path file = home_.root() / "My answers é.pdf";
    write_file(file, content);

    ASSERT_TRUE(harness_->click("#assignment-file"));
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(harness_->wait_until([&] { return (chooser = shown_file_chooser()) != nullptr; },
                                     10s))
        << "no file chooser";
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
    ASSERT_TRUE(gtk_file_chooser_set_filename(chooser, file.c_str()));
    harness_->pump(200ms);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(harness_->wait_for_page(
        "document.getElementById('assignment-file').files.length === 1", 5s));

    ASSERT_TRUE(harness_->click("#hand-in"));
    ASSERT_TRUE(harness_->wait_for_page("document.getElementById('received-size')", 10s));
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx",
                  static_cast<unsigned long long>(local_platform::assignment_checksum(content)));
    EXPECT_EQ(text_of("received-name"), "My answers é.pdf");
    EXPECT_EQ(text_of("received-size"), std::to_string(content.size()) + " bytes");
    EXPECT_EQ(text_of("received-checksum"), checksum);
}

TEST_F(FileChooserTest, ACancelledChooserHandsNothingIn) {
    ASSERT_TRUE(harness_->click("#assignment-file"));
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(harness_->wait_until([&] { return (chooser = shown_file_chooser()) != nullptr; },
                                     10s));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    harness_->pump(300ms);
    const ScriptResult files =
        harness_->run("return document.getElementById('assignment-file').files.length;");
    EXPECT_EQ(files.value, 0);
    EXPECT_EQ(shown_file_chooser(), nullptr);
}

}  // namespace
}  // namespace sorvik::test
