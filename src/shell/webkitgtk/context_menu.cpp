/*
 * Cuts WebKit's context menu down to the items that a portable rule keeps, and sets up spell
 * checking for it. use_edit_menu connects the handler to a view; on each menu the handler lets
 * keep_edit_items turn the stock actions into kinds, ask the rule which positions stay, and remove
 * the others. When none stays, the menu is suppressed.
 */
#include "shell/webkitgtk/context_menu.hpp"

#include <string>
#include <vector>

#include "shell/webkitgtk/spelling_languages.hpp"

namespace sorvik::shell::gtk {
namespace {

// Separators are tested first: they have no stock action of their own and would otherwise come out
// as Other.
MenuItemKind kind_of(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item)) return MenuItemKind::Separator;
    return menu_item_kind(webkit_context_menu_item_get_stock_action(item));
}

// TRUE tells WebKit that the menu was dealt with, so none appears; FALSE lets it show what is left
// of this one.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    return keep_edit_items(menu) ? TRUE : FALSE;
}

// The learner's languages as the locale names them, with the dictionaries installed for them
// (spelling_languages.hpp); English when the locale names none (C, POSIX).
std::vector<std::string> spelling_languages() {
    std::vector<std::string> locale_names;
    // The array ends with a null pointer, runs from the most to the least preferred name and
    // belongs to GLib, so the names are copied. A locale such as de_DE yields de_DE, then de, then
    // C.
    for (const char* const* name = g_get_language_names(); *name; ++name)
        locale_names.emplace_back(*name);
    return spelling_languages_for(locale_names, installed_dictionaries());
}

}  // namespace

// Several actions may share one kind, as the video and audio forms of an entry do. An action
// without a case of its own becomes Other, so the rule still gets a kind for it and the positions
// in its input match those in the menu.
MenuItemKind menu_item_kind(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
            return MenuItemKind::Cut;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            return MenuItemKind::Copy;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
            return MenuItemKind::Paste;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
            return MenuItemKind::PasteAsPlainText;
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
            return MenuItemKind::Delete;
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            return MenuItemKind::SelectAll;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
            return MenuItemKind::CopyLink;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
            return MenuItemKind::CopyImage;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
            return MenuItemKind::CopyImageAddress;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
            return MenuItemKind::CopyMediaLink;
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
            return MenuItemKind::SpellingGuess;
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
            return MenuItemKind::NoGuessesFound;
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
            return MenuItemKind::IgnoreSpelling;
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
            return MenuItemKind::LearnSpelling;
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
            return MenuItemKind::IgnoreGrammar;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
            return MenuItemKind::Back;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
            return MenuItemKind::Forward;
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
            return MenuItemKind::Stop;
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            return MenuItemKind::Reload;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
            return MenuItemKind::OpenLink;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            return MenuItemKind::OpenLinkInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            return MenuItemKind::OpenImageInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
            return MenuItemKind::OpenFrameInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return MenuItemKind::OpenMediaInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            return MenuItemKind::DownloadLink;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            return MenuItemKind::DownloadImage;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            return MenuItemKind::DownloadMedia;
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
            return MenuItemKind::MediaControl;
        case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
            return MenuItemKind::EnterFullscreen;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return MenuItemKind::InspectElement;
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
            return MenuItemKind::InputMethods;
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
            return MenuItemKind::InsertEmoji;
        case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
        case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
        case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
        case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
            return MenuItemKind::FontStyle;
        default:
            return MenuItemKind::Other;  // NO_ACTION, CUSTOM and whatever a later WebKit adds
    }
}

// Works in two passes: it first notes the items and their kinds, then removes. Removing during the
// walk would take away the list node that the walk needs to go on.
bool keep_edit_items(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> items;
    std::vector<MenuItemKind> kinds;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(node->data));
        kinds.push_back(kind_of(items.back()));
    }
    // The result holds positions in kinds, which are also positions in items because both vectors
    // are filled side by side.
    const std::vector<std::size_t> kept = kept_menu_items(kinds);
    std::size_t next_kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Walks both lists with one cursor, which needs the kept positions in ascending order
        // without repeats. With five items and kept positions 1 and 3, item 0 is removed, 1 stays
        // and moves the cursor on, 2 is removed, 3 stays, and 4 is removed because the cursor is
        // at the end. A position out of order would hold the cursor back, and later items meant to
        // stay would be removed.
        if (next_kept < kept.size() && kept[next_kept] == i) {
            ++next_kept;
            continue;
        }
        webkit_context_menu_remove(menu, items[i]);
    }
    return kept.empty();
}

// The languages and the spelling switch belong to the web context, so they reach other views made
// from it as well; the menu handler is for this view alone.
void use_edit_menu(WebKitWebView* view) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    std::vector<std::string> languages = spelling_languages();
    // Holds pointers into the strings of languages, which must stay unchanged until WebKit has
    // been given the list.
    std::vector<const char*> names;
    for (const std::string& language : languages) names.push_back(language.c_str());
    // WebKit takes no length: the null pointer marks the end.
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, names.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace sorvik::shell::gtk
