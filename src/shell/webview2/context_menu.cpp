#include "shell/webview2/context_menu.hpp"

#include <algorithm>
#include <vector>

#include "shell/webview2/handler.hpp"

namespace sorvik::shell::webview2 {
namespace {

// Submenus deeper than this go whole: the runtime's menus nest one level (spelling, writing
// direction), and nothing the edit menu keeps sits deeper.
constexpr int kMaxMenuDepth = 4;

struct NamedKind {
    std::wstring_view name;
    MenuItemKind kind;
};

// The runtime's names of its items, from its documentation and from what it has been seen to
// give; several spellings of one item where runtime versions differ. Items the rule drops are
// named too, so that the table shows they were looked at; a name not here goes all the same.
constexpr NamedKind kNamedKinds[] = {
    {L"cut", MenuItemKind::Cut},
    {L"copy", MenuItemKind::Copy},
    {L"paste", MenuItemKind::Paste},
    {L"pasteAsPlainText", MenuItemKind::PasteAsPlainText},
    {L"selectAll", MenuItemKind::SelectAll},
    {L"copyLinkLocation", MenuItemKind::CopyLink},
    {L"copyLinkToClipboard", MenuItemKind::CopyLink},
    {L"copyImage", MenuItemKind::CopyImage},
    {L"copyImageLocation", MenuItemKind::CopyImageAddress},
    {L"spellCheck", MenuItemKind::SpellingGuess},
    {L"addToDictionary", MenuItemKind::LearnSpelling},
    {L"back", MenuItemKind::Back},
    {L"forward", MenuItemKind::Forward},
    {L"reload", MenuItemKind::Reload},
    {L"openLinkInNewWindow", MenuItemKind::OpenLinkInNewWindow},
    {L"saveLinkAs", MenuItemKind::DownloadLink},
    {L"saveImageAs", MenuItemKind::DownloadImage},
    {L"saveMediaAs", MenuItemKind::DownloadMedia},
    {L"emoji", MenuItemKind::InsertEmoji},
    {L"inspectElement", MenuItemKind::InspectElement},
    // Saving or printing the page, sharing it, a QR code of its address, the browser's own tools.
    {L"saveAs", MenuItemKind::Other},
    {L"print", MenuItemKind::Other},
    {L"share", MenuItemKind::Other},
    {L"createQrCode", MenuItemKind::Other},
    {L"webCapture", MenuItemKind::Other},
    {L"webSelect", MenuItemKind::Other},
};

std::wstring item_name(ICoreWebView2ContextMenuItem* item) {
    RuntimeText name;
    if (FAILED(item->get_Name(name.put()))) return {};
    return std::wstring(name.view());
}

MenuItemKind keep_at_depth(ICoreWebView2ContextMenuItemCollection* items, int depth);

MenuItemKind kind_of(ICoreWebView2ContextMenuItem* item, int depth) {
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
    if (FAILED(item->get_Kind(&kind))) return MenuItemKind::Other;
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return MenuItemKind::Separator;
    if (kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) return menu_item_kind(item_name(item));
    // A submenu stays for what it still holds, and as that.
    ComPtr<ICoreWebView2ContextMenuItemCollection> children;
    if (depth >= kMaxMenuDepth || FAILED(item->get_Children(children.GetAddressOf())) || !children)
        return MenuItemKind::Other;
    return keep_at_depth(children.Get(), depth + 1);
}

MenuItemKind keep_at_depth(ICoreWebView2ContextMenuItemCollection* items, int depth) {
    UINT32 count = 0;
    if (FAILED(items->get_Count(&count))) return MenuItemKind::Other;
    std::vector<MenuItemKind> kinds;
    kinds.reserve(count);
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        const bool got = SUCCEEDED(items->GetValueAtIndex(i, item.GetAddressOf())) && item;
        kinds.push_back(got ? kind_of(item.Get(), depth) : MenuItemKind::Other);
    }
    const std::vector<std::size_t> kept = kept_menu_items(kinds);
    // From the end, so that the positions still to go stay where they were.
    for (UINT32 i = count; i-- > 0;)
        if (!std::binary_search(kept.begin(), kept.end(), std::size_t{i}))
            items->RemoveValueAtIndex(i);
    return kept.empty() ? MenuItemKind::Other : kinds[kept.front()];
}

}  // namespace

MenuItemKind menu_item_kind(std::wstring_view name) {
    for (const NamedKind& named : kNamedKinds)
        if (named.name == name) return named.kind;
    return MenuItemKind::Other;
}

MenuItemKind keep_edit_items(ICoreWebView2ContextMenuItemCollection* items) {
    if (!items) return MenuItemKind::Other;
    return keep_at_depth(items, 0);
}

Result<void> install_edit_menu(ICoreWebView2* webview) {
    auto menus = query<ICoreWebView2_11>(webview);
    if (!menus)
        return make_error(
            "This WebView2 Runtime cannot trim its right-click menu: no menu is shown");
    EventRegistrationToken token{};
    const HRESULT added = menus->add_ContextMenuRequested(
        make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                ComPtr<ICoreWebView2ContextMenuItemCollection> items;
                UINT32 left = 0;
                if (SUCCEEDED(args->get_MenuItems(items.GetAddressOf())) && items) {
                    keep_edit_items(items.Get());
                    if (FAILED(items->get_Count(&left))) left = 0;
                }
                // Nothing left, or a menu that could not be read: no menu rather than the whole.
                if (left == 0) args->put_Handled(TRUE);
            })
            .Get(),
        &token);
    if (FAILED(added))
        return make_error("Could not trim the right-click menu: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
