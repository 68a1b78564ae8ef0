// The right-click menu: WebKit's own, with only the edit menu left in it (context_menu_rule.hpp).
// Developer tools stay off (the view's settings), so the engine never offers to inspect a page.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/context_menu_rule.hpp"

namespace sorvik::shell::gtk {

// The portable kind of one of WebKit's stock actions.
MenuItemKind menu_item_kind(WebKitContextMenuAction action);

// Removes from `menu` what the rule drops; true when nothing is left, so no menu is shown.
bool keep_edit_items(WebKitContextMenu* menu);

// Main thread. Every right-click menu of the view from now on goes through keep_edit_items, and
// spelling is checked in the learner's languages so that text fields offer suggestions.
void use_edit_menu(WebKitWebView* view);

}  // namespace sorvik::shell::gtk
