// The right-click menu: the runtime's own, with only the edit menu left in it
// (shell/context_menu_rule.hpp). Developer tools stay off (the settings), so the menu never
// offers to inspect a page even before the rule drops the item.
#pragma once

#include <string_view>

#include "result.hpp"
#include "shell/context_menu_rule.hpp"
#include "shell/webview2/com.hpp"

namespace sorvik::shell::webview2 {

// The portable kind of an item from its name (ICoreWebView2ContextMenuItem's unlocalised name:
// the English label in lower camel case, "spellCheck" for a suggested spelling). A name this
// table does not know is Other, and goes.
MenuItemKind menu_item_kind(std::wstring_view name);

// Removes from `items` (and from its submenus, which stay only while they hold something kept)
// what the rule drops. The kind that stands for what is left: its first item's, Other when
// nothing is left. An item the runtime cannot describe goes.
MenuItemKind keep_edit_items(ICoreWebView2ContextMenuItemCollection* items);

// UI thread, once the window has its webview. Every right-click menu from now on goes through
// keep_edit_items; when nothing is left no menu is shown. An older runtime without the event
// gets no menu at all (the default menus stay switched off).
Result<void> install_edit_menu(ICoreWebView2* webview);

}  // namespace sorvik::shell::webview2
