// The right-click menu in the real window: a right-click through the X server into a text field
// shows WebKit's menu with only the edit items (and spelling suggestions for a misspelt word),
// a link offers to copy it and nothing else, and the page itself shows no menu. A screenshot of
// the menu over the field is kept under build/<tree>/artifacts/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell_harness.hpp"
#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

constexpr const char* kEditPage = R"(<!doctype html><html lang="en"><body style="font: 28px sans-serif">
<p><a id="link" href="https://example.org/">A link</a></p>
<textarea id="answer" spellcheck="true" rows="2" cols="14" style="font: 28px sans-serif"></textarea>
<p id="plain" style="height: 200px">Plain text of the page.</p>
</body></html>)";

struct MenuShown {
    int menus = 0;
    std::vector<WebKitContextMenuAction> actions;  // of the last menu; separators left out
    std::vector<std::string> labels;
};

// Sees each menu the program lets through, as it will be shown.
gboolean record_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                     gpointer data) {
    auto& shown = *static_cast<MenuShown*>(data);
    ++shown.menus;
    shown.actions.clear();
    shown.labels.clear();
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) continue;
        shown.actions.push_back(webkit_context_menu_item_get_stock_action(item));
        // The item's label is only to be had from its GtkAction, which GTK 3 calls deprecated.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkAction* action = webkit_context_menu_item_get_action(item);
        const char* label = action ? gtk_action_get_label(action) : nullptr;
        G_GNUC_END_IGNORE_DEPRECATIONS
        shown.labels.push_back(label ? label : "");
    }
    return FALSE;
}

bool menu_has(const std::vector<WebKitContextMenuAction>& actions, WebKitContextMenuAction action) {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

class EditMenuTest : public TempHomeTest {
  protected:
    void SetUp() override {
        harness_ = std::make_unique<ShellHarness>(
            HarnessOptions{.local_pages = {{"/edit.html", kEditPage}},
                           .start_url = "sorvik://localhost/edit.html",
                           .width = 900,
                           .height = 600});
        ASSERT_TRUE(harness_->start());
        g_signal_connect(harness_->window()->web_view(), "context-menu", G_CALLBACK(record_menu),
                         &shown_);
        gtk_window_present(harness_->window()->gtk_window());
        harness_->pump(300ms);
    }

    void close_menu() {
        ASSERT_EQ(std::system("xdotool key --clearmodifiers Escape"), 0);
        harness_->pump(300ms);
    }

    MenuShown shown_;
    std::unique_ptr<ShellHarness> harness_;
};

TEST_F(EditMenuTest, ATextFieldGetsTheEditItemsAndSpellingSuggestions) {
    // Typed as a learner types, so that the spell checker has looked at the word.
    ASSERT_TRUE(harness_->click("#answer"));
    ASSERT_TRUE(harness_->wait_for_page("document.activeElement.id === 'answer'"));
    ASSERT_EQ(std::system("xdotool type --delay 40 'recieve '"), 0);
    harness_->pump(800ms);
    ASSERT_TRUE(harness_->wait_for_page("document.getElementById('answer').value === 'recieve '"));
    // Right-click on the misspelt word, at the start of the field.
    const ScriptResult box = harness_->run(
        "const r = document.getElementById('answer').getBoundingClientRect();"
        "return [Math.round(r.left + 30), Math.round(r.top + 22)];");
    ASSERT_TRUE(box.ok && box.value.is_array()) << box.error;
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(harness_->window()->web_view())), &x,
                          &y);
    ASSERT_EQ(std::system(("xdotool mousemove --sync " + std::to_string(x + box.value[0].get<int>()) +
                           " " + std::to_string(y + box.value[1].get<int>()) + " click 3")
                              .c_str()),
              0);
    ASSERT_TRUE(harness_->wait_until([&] { return shown_.menus > 0; }, 5s));
    harness_->pump(500ms);

    const std::filesystem::path artifacts = SORVIK_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    const std::string shot = (artifacts / "edit-menu.png").string();
    EXPECT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    close_menu();

    std::string labels;
    for (const std::string& label : shown_.labels) labels += "[" + label + "] ";
    for (const WebKitContextMenuAction kept :
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
          WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS})
        EXPECT_TRUE(menu_has(shown_.actions, kept)) << kept << " in " << labels;
    for (const WebKitContextMenuAction dropped :
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
          WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
          WEBKIT_CONTEXT_MENU_ACTION_UNICODE})
        EXPECT_FALSE(menu_has(shown_.actions, dropped)) << dropped << " in " << labels;
    EXPECT_NE(labels.find("[receive]"), std::string::npos) << labels;
}

TEST_F(EditMenuTest, ALinkOffersToCopyItAndThePageNoMenuAtAll) {
    ASSERT_TRUE(harness_->click("#link", 3));
    ASSERT_TRUE(harness_->wait_until([&] { return shown_.menus == 1; }, 5s));
    close_menu();
    EXPECT_EQ(shown_.actions,
              std::vector<WebKitContextMenuAction>{WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD});

    ASSERT_TRUE(harness_->click("#plain", 3));
    harness_->pump(800ms);
    EXPECT_EQ(shown_.menus, 1) << "a menu for the page itself";
    for (GList* node = gtk_window_list_toplevels(); node; node = g_list_delete_link(node, node))
        if (gtk_widget_get_visible(GTK_WIDGET(node->data)) &&
            gtk_window_get_window_type(GTK_WINDOW(node->data)) == GTK_WINDOW_POPUP)
            ADD_FAILURE() << "a popup is showing";
}

}  // namespace
}  // namespace sorvik::test
