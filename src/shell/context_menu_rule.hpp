// What the right-click menu keeps of the engine's own: the edit menu (cut, copy, paste, select
// all, copy a link or an image, and spelling suggestions in text fields), never an item that
// navigates, reloads, opens a window, saves to disk or inspects the page. Each engine names its
// items in its own words and maps them onto these kinds; the decision is made once, here.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace sorvik::shell {

enum class MenuItemKind {
    Separator,

    // Editing and copying: kept.
    Cut,
    Copy,
    Paste,
    PasteAsPlainText,
    Delete,
    SelectAll,
    CopyLink,
    CopyImage,
    CopyImageAddress,
    CopyMediaLink,
    SpellingGuess,   // a suggested spelling for the word under the pointer
    NoGuessesFound,  // the placeholder shown in place of suggestions
    IgnoreSpelling,
    LearnSpelling,
    IgnoreGrammar,

    // Navigation, windows, files and the page's inner workings: dropped.
    Back,
    Forward,
    Stop,
    Reload,
    OpenLink,
    OpenLinkInNewWindow,
    OpenImageInNewWindow,
    OpenFrameInNewWindow,
    OpenMediaInNewWindow,
    DownloadLink,
    DownloadImage,
    DownloadMedia,
    MediaControl,  // play, pause, mute, loop, show controls
    EnterFullscreen,
    InspectElement,
    InputMethods,  // the toolkit's submenus of input methods and Unicode control characters
    InsertEmoji,
    FontStyle,  // bold, italic, underline, outline, the font menu
    Other,      // anything an engine adds that this list does not know
};

// Whether the menu keeps an item of this kind (separators are decided by kept_menu_items).
bool keeps_menu_item(MenuItemKind kind);

// The positions in `items` that stay, in their order: every kept item, and a separator only
// between two kept groups (none first, last or twice in a row). Empty: show no menu at all.
std::vector<std::size_t> kept_menu_items(std::span<const MenuItemKind> items);

}  // namespace sorvik::shell
