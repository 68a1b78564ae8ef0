// WebKit's menu items as the portable kinds, and a menu made as WebKit makes it, tidied.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/webkitgtk/context_menu.hpp"

namespace sorvik::shell::gtk {
namespace {

// Walks one table of stock actions and the portable kind expected for each. Several actions may
// share a kind: the video and audio variants of copy, open and download each collapse into one
// media kind, and the font menu, bold, italic, underline and outline are FontStyle together.
// NO_ACTION and CUSTOM are Other, and so is the last row, a number one above PASTE_AS_PLAIN_TEXT
// cast to the enum, which stands for an action the mapping has no name for.
TEST(MenuItemKind, EveryStockActionHasTheKindOfWhatItDoes) {
    const std::pair<WebKitContextMenuAction, MenuItemKind> cases[] = {
        {WEBKIT_CONTEXT_MENU_ACTION_CUT, MenuItemKind::Cut},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY, MenuItemKind::Copy},
        {WEBKIT_CONTEXT_MENU_ACTION_PASTE, MenuItemKind::Paste},
        {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, MenuItemKind::PasteAsPlainText},
        {WEBKIT_CONTEXT_MENU_ACTION_DELETE, MenuItemKind::Delete},
        {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, MenuItemKind::SelectAll},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, MenuItemKind::CopyLink},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, MenuItemKind::CopyImage},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, MenuItemKind::CopyImageAddress},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, MenuItemKind::CopyMediaLink},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, MenuItemKind::CopyMediaLink},
        {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, MenuItemKind::SpellingGuess},
        {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, MenuItemKind::NoGuessesFound},
        {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, MenuItemKind::IgnoreSpelling},
        {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, MenuItemKind::LearnSpelling},
        {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, MenuItemKind::IgnoreGrammar},
        {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, MenuItemKind::Back},
        {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, MenuItemKind::Forward},
        {WEBKIT_CONTEXT_MENU_ACTION_STOP, MenuItemKind::Stop},
        {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, MenuItemKind::Reload},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, MenuItemKind::OpenLink},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, MenuItemKind::OpenLinkInNewWindow},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, MenuItemKind::OpenImageInNewWindow},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, MenuItemKind::OpenFrameInNewWindow},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, MenuItemKind::OpenMediaInNewWindow},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, MenuItemKind::OpenMediaInNewWindow},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, MenuItemKind::DownloadLink},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, MenuItemKind::DownloadImage},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, MenuItemKind::DownloadMedia},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, MenuItemKind::DownloadMedia},
        {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, MenuItemKind::MediaControl},
        {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, MenuItemKind::MediaControl},
        {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, MenuItemKind::MediaControl},
        {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, MenuItemKind::MediaControl},
        {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, MenuItemKind::MediaControl},
        {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, MenuItemKind::EnterFullscreen},
        {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, MenuItemKind::InspectElement},
        {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, MenuItemKind::InputMethods},
        {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, MenuItemKind::InputMethods},
        {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, MenuItemKind::InsertEmoji},
        {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, MenuItemKind::FontStyle},
        {WEBKIT_CONTEXT_MENU_ACTION_BOLD, MenuItemKind::FontStyle},
        {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, MenuItemKind::FontStyle},
        {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, MenuItemKind::FontStyle},
        {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, MenuItemKind::FontStyle},
        {WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, MenuItemKind::Other},
        {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, MenuItemKind::Other},
        {static_cast<WebKitContextMenuAction>(WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT + 1),
         MenuItemKind::Other},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The action is
    // streamed as its integer, since a failure message would not otherwise say which row it came
    // from.
    for (const auto& [action, kind] : cases)
        EXPECT_EQ(menu_item_kind(action), kind) << static_cast<int>(action);
}

// What remains of a menu of these items, as stock actions (a separator: NO_ACTION).
std::vector<WebKitContextMenuAction> tidied(const std::vector<WebKitContextMenuAction>& actions,
                                            bool* empty) {
    // The new menu is a full reference held by this function, given back by the g_object_unref
    // below. The items need no release here: they are created floating, and the menu takes them
    // over when they are appended.
    WebKitContextMenu* menu = webkit_context_menu_new();
    // The order of the vector is the order of the menu, because append adds at the end.
    for (const WebKitContextMenuAction action : actions) {
        // NO_ACTION in the input means a separator, so a plain list of actions can spell out a
        // whole menu. It is turned into a real separator item here, not into a stock item that
        // does nothing.
        webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                             ? webkit_context_menu_item_new_separator()
                                             : webkit_context_menu_item_new_from_stock_action(action));
    }
    *empty = keep_edit_items(menu);
    // keep_edit_items has edited the menu in place by now, so what is read from here on is the
    // result and not the input. Its return value went to the caller through `empty`.
    std::vector<WebKitContextMenuAction> left;
    // The list belongs to the menu: it is walked but not freed, and the walk has to end before the
    // menu is released.
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        // The nodes carry untyped pointers; the GObject cast macro gives them their type back.
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        // Separators are asked for first and written as NO_ACTION, the same notation the input
        // uses, so an expected result can be written like a menu to build.
        left.push_back(webkit_context_menu_item_is_separator(item)
                           ? WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                           : webkit_context_menu_item_get_stock_action(item));
    }
    // Drops the reference taken at the top, and with it the menu's hold on its items. `left` has
    // only enum values, so it stays valid.
    g_object_unref(menu);
    // An empty vector means that no item and no separator was left.
    return left;
}

// Tidies three menus and compares what remains, in order. The text field goes from 15 entries to
// 11: the emoji and inspector items go, and so do the two separators that would have been left
// hanging at the end. The link menu goes from six entries to one, and the page menu from five to
// none.
TEST(KeepEditItems, AMenuKeepsItsEditItemsInOrderOrIsNotShown) {
    // A short name for the separator marker that `tidied` understands in both directions.
    constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
    // Shared by the three calls; `tidied` overwrites it each time, so a check on it speaks of the
    // call just before.
    bool empty = false;
    // A text field with a misspelt word, as WebKit lays it out.
    EXPECT_EQ(tidied({WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator,
                      WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
                      WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator,
                      WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                      WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                      kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator,
                      WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, kSeparator,
                      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
                     &empty),
              (std::vector{WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator,
                           WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
                           WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator,
                           WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                           WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                           kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
    // Has to come before the next call to `tidied`, which writes the flag anew.
    EXPECT_FALSE(empty);
    // A link: only copying it stays.
    EXPECT_EQ(tidied({WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
                      WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
                      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
                     &empty),
              std::vector{WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD});
    // The page itself: nothing, and no menu.
    EXPECT_EQ(tidied({WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                      WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
                      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
                     &empty),
              std::vector<WebKitContextMenuAction>{});
    // True goes with the empty list above: when nothing is left, the function's return value tells
    // the caller that there is no menu to show.
    EXPECT_TRUE(empty);
}

}  // namespace
}  // namespace sorvik::shell::gtk
