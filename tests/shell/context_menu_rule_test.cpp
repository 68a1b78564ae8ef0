// What the right-click menu keeps of the engine's own, and how its separators are tidied.
#include <gtest/gtest.h>

#include <vector>

#include "shell/context_menu_rule.hpp"

namespace sorvik::shell {
namespace {

using enum MenuItemKind;

// A kind is checked only if it stands in one of the two lists, so a new enumerator has to be added
// to one of them by hand.
TEST(KeepsMenuItem, TheEditMenuStaysAndNothingThatLeavesThePageOrLooksInsideIt) {
    for (const MenuItemKind kind : {Cut, Copy, Paste, PasteAsPlainText, Delete, SelectAll, CopyLink,
                                    CopyImage, CopyImageAddress, CopyMediaLink, SpellingGuess,
                                    NoGuessesFound, IgnoreSpelling, LearnSpelling, IgnoreGrammar})
        EXPECT_TRUE(keeps_menu_item(kind)) << static_cast<int>(kind);
    // Copying a link or an image address stays, while opening or downloading the same thing goes.
    // Separator is refused here although a menu may keep some: kept_menu_items decides about those
    // by their neighbours.
    for (const MenuItemKind kind : {Back,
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
                                    MediaControl,
                                    EnterFullscreen,
                                    InspectElement,
                                    InputMethods,
                                    InsertEmoji,
                                    FontStyle,
                                    Other,
                                    Separator})
        EXPECT_FALSE(keeps_menu_item(kind)) << static_cast<int>(kind);
}

// A separator survives only with a kept item somewhere before it and another after it. Of several
// between the same two kept items the last one stays: in Copy, Separator, Reload, Separator, Stop,
// Separator, Paste that is index 5, giving 0, 5, 6.
TEST(KeptMenuItems, KeepsTheOrderAndPutsASeparatorOnlyBetweenTwoKeptGroups) {
    struct Case {
        const char* what;
        std::vector<MenuItemKind> menu;
        // Positions in `menu`, in rising order. Kinds would not do, as the text field's menu has
        // two SpellingGuess entries, 0 and 1.
        std::vector<std::size_t> kept;
    };
    // In the text field's menu the separator at 12 goes because everything after SelectAll, at 11,
    // is dropped.
    const Case cases[] = {
        {"a page's menu keeps nothing, so no menu",
         {Back, Forward, Reload, Separator, InspectElement},
         {}},
        {"empty", {}, {}},
        {"only separators", {Separator, Separator}, {}},
        {"a link",
         {OpenLink, OpenLinkInNewWindow, DownloadLink, CopyLink, Separator, InspectElement},
         {3}},
        {"a text field with a misspelt word",
         {SpellingGuess, SpellingGuess, Separator, IgnoreSpelling, LearnSpelling, Separator, Cut,
          Copy, Paste, Delete, Separator, SelectAll, Separator, InputMethods, InsertEmoji,
          Separator, InspectElement},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"no separator first", {Separator, Reload, Separator, Copy}, {3}},
        {"no separator last", {Copy, Separator, Reload, Separator}, {0}},
        {"runs of separators become one, the last before the next group",
         {Copy, Separator, Reload, Separator, Stop, Separator, Paste},
         {0, 5, 6}},
        {"dropped items between kept ones leave no gap", {Cut, Reload, Copy}, {0, 2}},
        {"an image", {OpenImageInNewWindow, DownloadImage, CopyImage, CopyImageAddress}, {2, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(kept_menu_items(c.menu), c.kept) << c.what;
}

}  // namespace
}  // namespace sorvik::shell
