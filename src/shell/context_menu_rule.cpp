#include "shell/context_menu_rule.hpp"

namespace sorvik::shell {

bool keeps_menu_item(MenuItemKind kind) {
    switch (kind) {
        case MenuItemKind::Cut:
        case MenuItemKind::Copy:
        case MenuItemKind::Paste:
        case MenuItemKind::PasteAsPlainText:
        case MenuItemKind::Delete:
        case MenuItemKind::SelectAll:
        case MenuItemKind::CopyLink:
        case MenuItemKind::CopyImage:
        case MenuItemKind::CopyImageAddress:
        case MenuItemKind::CopyMediaLink:
        case MenuItemKind::SpellingGuess:
        case MenuItemKind::NoGuessesFound:
        case MenuItemKind::IgnoreSpelling:
        case MenuItemKind::LearnSpelling:
        case MenuItemKind::IgnoreGrammar:
            return true;
        default:
            // Separators are placed by kept_menu_items; anything unknown is dropped.
            return false;
    }
}

std::vector<std::size_t> kept_menu_items(std::span<const MenuItemKind> items) {
    std::vector<std::size_t> kept;
    // A separator is held back until a kept item follows it, and only when one came before.
    bool separator_due = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == MenuItemKind::Separator) {
            separator_due = !kept.empty();
            continue;
        }
        if (!keeps_menu_item(items[i])) continue;
        if (separator_due) {
            // The separator nearest to this item stands for the whole run between the groups.
            std::size_t separator = i;
            while (items[separator] != MenuItemKind::Separator) --separator;
            kept.push_back(separator);
            separator_due = false;
        }
        kept.push_back(i);
    }
    return kept;
}

}  // namespace sorvik::shell
