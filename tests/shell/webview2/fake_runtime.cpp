/*
 * Imitates the WebView2 runtime in memory: the backend under test calls COM objects through the
 * usual interfaces, while the test plays the browser and the page through plain methods.
 * FakeRuntime supplies an Engine and holds the creation handlers until the test completes them,
 * which leads from the environment to the controller and its webview. FakeWebView keeps a handler
 * list per event, raises events with argument objects, and reads the handlers' decisions back from
 * those. Answers owed to asynchronous calls wait in a queue that is delivered before the next
 * event. Closing the controller empties the webview's queue and handler lists. Steps taken by a
 * test in an impossible order throw.
 */
#include "fake_runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>

#include "platform/windows/win_text.hpp"
#include "webview2_sdk_version.hpp"

namespace sorvik::test::webview2 {
namespace {

// What the runtime answers on a closed webview or controller.
const HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
// An iterator read past its end: E_BOUNDS, which MinGW-w64's headers do not name.
const HRESULT kPastTheEnd = static_cast<HRESULT>(0x8000000BL);

// A misuse of the doubles by a test, not a behaviour of the runtime.
void require(bool condition, const char* what) {
    // The exception fails the test with `what` as its message. Inside a step run through
    // FakeRuntime::post it is caught by the window procedure instead, which prints it and aborts.
    if (!condition) throw std::logic_error(what);
}

// Hands a string to the caller, who owns the copy and frees it with CoTaskMemFree, as read_menu
// does. A null copy is reported as out of memory.
HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = shell::webview2::runtime_copy(text);
    // Even an empty text has to yield a non-null copy, since null is taken for failed allocation.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// One helper for the plain getters. The cast turns a bool into a BOOL or a size into the
// interface's integer type, and a null out pointer is refused before anything is written.
template <typename T, typename Value>
HRESULT value_out(Value value, T* out) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
}

// A reference to `object` for the caller (null is a valid answer).
template <typename Interface>
HRESULT object_out(Interface* object, Interface** out) {
    // The out pointer itself must be there; the object may be null, and then the caller receives
    // null together with S_OK.
    if (!out) return E_POINTER;
    *out = object;
    // The caller gets a reference of its own, to be balanced by its Release.
    if (object) object->AddRef();
    return S_OK;
}

// Null becomes empty text, because constructing a wstring from a null pointer is undefined.
std::wstring text_of(LPCWSTR text) {
    return text ? std::wstring(text) : std::wstring();
}

// HTTP header names are ASCII tokens, compared without regard to case.
bool same_name(std::wstring_view a, std::wstring_view b) {
    // Folds only A to Z, so the result does not depend on the locale. For example, L'H' is 7
    // places after L'A' and becomes the letter 7 places after L'a', L'h'.
    const auto lower = [](wchar_t c) {
        return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
    };
    // Equal lengths are needed first: the loop indexes both texts with the same i.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The filters' wildcards: `*` any run of characters, `?` exactly one, a backslash before either
// makes it literal. The whole address must match.
bool glob_matches(std::wstring_view pattern, std::wstring_view text) {
    // Walks pattern and text together and remembers one place to fall back to, the last `*`. With
    // the pattern `a*bc` and the text `abbc`, the star first stands for nothing, `b` matches, and
    // `c` fails on the second `b`; the walk then falls back, lets the star take one `b`, and
    // matches `bc` to the end.
    std::size_t p = 0, t = 0;
    std::size_t star = std::wstring_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            // `star` is the position just after the `*`, and `resume` the text position where what
            // follows it is tried. A later star replaces an earlier one, since trying the last one
            // again is enough.
            star = ++p;
            resume = t;
            continue;
        }
        if (p < pattern.size()) {
            // A backslash escapes only a following `*` or `?`. Before another character, or at the
            // end of the pattern, it is an ordinary character that has to match itself.
            const bool escaped = pattern[p] == L'\\' && p + 1 < pattern.size() &&
                                 (pattern[p + 1] == L'*' || pattern[p + 1] == L'?');
            const wchar_t want = escaped ? pattern[p + 1] : pattern[p];
            // An escaped `?` has to equal the text, while a bare one takes any character.
            if ((!escaped && want == L'?') || want == text[t]) {
                // An escape uses up two characters of the pattern for one of the text.
                p += escaped ? 2 : 1;
                ++t;
                continue;
            }
        }
        // Without an earlier star there is nothing to try differently, so the mismatch is final.
        if (star == std::wstring_view::npos) return false;
        // Lets the last star take one more character and tries the rest of the pattern again.
        // `resume` grows with each retry, so the loop ends.
        p = star;
        t = ++resume;
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // The text is used up; the pattern matches only if nothing but stars remained. So `a*` matches
    // `a`, and `a?` does not.
    return p == pattern.size();
}

// A string as JSON.stringify writes it.
std::wstring json_quote(std::wstring_view text) {
    // Two tables read side by side: the character at an index in the first is written as a
    // backslash and the letter at the same index in the second. A newline is at index 4, which
    // gives `n`. Changing one table means changing the other at the same place.
    constexpr std::wstring_view kEscaped = L"\"\\\b\f\n\r\t";
    constexpr std::wstring_view kAs = L"\"\\bfnrt";
    std::wstring out = L"\"";
    for (const wchar_t c : text) {
        if (const std::size_t at = kEscaped.find(c); at != std::wstring_view::npos) {
            out += L'\\';
            out += kAs[at];
        } else if (c < 0x20) {
            wchar_t escaped[8];
            swprintf(escaped, 8, L"\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            // Characters outside ASCII go through as they are, which JSON allows.
            out += c;
        }
    }
    return out + L"\"";
}

// "Name: value" lines, as CreateWebResourceResponse takes them.
HeaderList parse_header_text(std::wstring_view text) {
    // Splits at line feeds and drops a carriage return before them, so both line endings work.
    // `Content-Type: text/html` becomes the name `Content-Type` and the value `text/html`.
    HeaderList list;
    while (!text.empty()) {
        const std::size_t end = text.find(L'\n');
        // For the last line `end` is npos, and substr then takes all that is left; the next line
        // makes `text` empty, which ends the loop.
        std::wstring_view line = text.substr(0, end);
        text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        const std::size_t colon = line.find(L':');
        // Skips a line without a colon, which covers the blank one after a final line break. Only
        // the first colon separates, so a value may contain others.
        if (colon == std::wstring_view::npos) continue;
        std::wstring_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
        // Appends rather than sets, so a name given on several lines keeps its several values in
        // order.
        list.append(line.substr(0, colon), value);
    }
    return list;
}

// Walks a copy of the headers taken when the iterator was made, so changes to the list during the
// walk neither disturb it nor show up in it.
class HeaderIterator final : public Stub<ICoreWebView2HttpHeadersCollectionIterator> {
  public:
    explicit HeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> entries)
        : entries_(std::move(entries)) {}

    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        if (!name || !value) return E_POINTER;
        // Covers an empty list as well as one walked to its end.
        if (next_ >= entries_.size()) return kPastTheEnd;
        if (FAILED(copy_out(entries_[next_].first, name))) return E_OUTOFMEMORY;
        if (FAILED(copy_out(entries_[next_].second, value))) {
            // The first string already belongs to the caller; it is freed and its pointer cleared,
            // so that a failed call leaves nothing to release.
            CoTaskMemFree(*name);
            *name = nullptr;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* out) override {
        return value_out(next_ < entries_.size(), out);
    }
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
        if (!has_next) return E_POINTER;
        // The position stops at the size, so further calls at the end keep answering FALSE instead
        // of running past the entries.
        if (next_ < entries_.size()) ++next_;
        *has_next = next_ < entries_.size();
        return S_OK;
    }

  private:
    std::vector<std::pair<std::wstring, std::wstring>> entries_;
    std::size_t next_ = 0;
};

HRESULT iterator_out(std::vector<std::pair<std::wstring, std::wstring>> entries,
                     ICoreWebView2HttpHeadersCollectionIterator** out) {
    if (!out) return E_POINTER;
    *out = make_com<HeaderIterator>(std::move(entries)).Detach();
    // Detach passed the new object's only reference to the caller, so no AddRef is needed.
    return S_OK;
}

// Gathers the values stored under a name in any letter case, and pairs them with the spelling
// asked for and not the stored one. No match gives an empty list, which becomes an iterator with
// no current header.
std::vector<std::pair<std::wstring, std::wstring>> named(const HeaderList& list, LPCWSTR name) {
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    for (const auto& value : list.get_all(text_of(name)))
        entries.emplace_back(text_of(name), value);
    return entries;
}

// Gives the first value of a name. A header that is missing is an error with a null value, unlike
// an empty value, which succeeds with an empty string.
HRESULT header_out(const HeaderList& list, LPCWSTR name, LPWSTR* value) {
    if (!value) return E_POINTER;
    if (!name) return E_INVALIDARG;
    const auto found = list.get(name);
    if (!found) {
        *value = nullptr;
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    return copy_out(*found, value);
}

// Copies the address, flags and id, but shares the header object with the Navigation: what a
// handler sets or removes there stays after the event and goes out with the document's request.
class NavigationStartingArgs final : public Stub<ICoreWebView2NavigationStartingEventArgs> {
  public:
    NavigationStartingArgs(const Navigation& navigation, bool redirected)
        : uri_(navigation.uri),
          user_initiated_(navigation.user_initiated),
          redirected_(redirected),
          headers_(navigation.headers),
          id_(navigation.id) {}

    // Read by navigation_starting once the handlers have run. The last handler to write it
    // decides.
    BOOL cancel = FALSE;

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri_, out); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
        return value_out(user_initiated_, out);
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
        return value_out(redirected_, out);
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** out) override {
        // The interface is named explicitly because the template cannot deduce one type from a
        // pointer to the fake and an out pointer to its interface.
        return object_out<ICoreWebView2HttpRequestHeaders>(headers_.Get(), out);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return value_out(cancel, out); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override { return value_out(id_, out); }

  private:
    std::wstring uri_;
    bool user_initiated_;
    bool redirected_;
    ComPtr<FakeRequestHeaders> headers_;
    UINT64 id_;
};

class ContentLoadingArgs final : public Stub<ICoreWebView2ContentLoadingEventArgs> {
  public:
    ContentLoadingArgs(bool error_page, UINT64 id) : error_page_(error_page), id_(id) {}

    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* out) override {
        return value_out(error_page_, out);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override { return value_out(id_, out); }

  private:
    bool error_page_;
    UINT64 id_;
};

// Carries the outcome that FakeWebView::complete worked out. The id is the one the navigation had
// at its start, so a handler can match the two events.
class NavigationCompletedArgs final : public Stub<ICoreWebView2NavigationCompletedEventArgs> {
  public:
    NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
        : success_(success), status_(status), id_(id) {}

    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override { return value_out(success_, out); }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* out) override {
        return value_out(status_, out);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override { return value_out(id_, out); }

  private:
    bool success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    UINT64 id_;
};

// A message in the two forms a handler may ask for. `text_` is filled only for string messages,
// and its absence makes TryGetWebMessageAsString fail while the JSON form still works.
class WebMessageArgs final : public Stub<ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    WebMessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
        : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return copy_out(source_, out); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
        return copy_out(json_, out);
    }
    // Only a string message has a string; for any other value the runtime fails so.
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
        if (!out) return E_POINTER;
        if (!text_) {
            *out = nullptr;
            return E_INVALIDARG;
        }
        return copy_out(*text_, out);
    }

  private:
    std::wstring source_;
    std::wstring json_;
    std::optional<std::wstring> text_;
};

// Collects a handler's decision about a new window. request_new_window reads both public fields
// after the handlers have run.
class NewWindowArgs final : public Stub<ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    NewWindowArgs(std::wstring uri, bool user_initiated)
        : uri_(std::move(uri)), user_initiated_(user_initiated) {}

    BOOL handled = FALSE;
    ComPtr<ICoreWebView2> new_window;

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri_, out); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* value) override {
        // Keeps a reference of its own, so the window offered outlives the handler's call.
        new_window = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override {
        return object_out(new_window.Get(), out);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return value_out(handled, out); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
        return value_out(user_initiated_, out);
    }

  private:
    std::wstring uri_;
    bool user_initiated_;
};

// What a key press hands the AcceleratorKeyPressed handlers.
class AcceleratorArgs final : public Stub<ICoreWebView2AcceleratorKeyPressedEventArgs> {
  public:
    explicit AcceleratorArgs(UINT key) : key_(key) {}

    BOOL handled = FALSE;

    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* out) override {
        // Presses are reported as plain key-down events only; there are no key-up or system-key
        // events here.
        return value_out(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, out);
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* out) override { return value_out(key_, out); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return value_out(handled, out); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }

  private:
    UINT key_;
};

// Declared ahead because items and collections contain each other: a submenu's item builds a
// collection, and a collection builds items. For the same reason the item's constructor and
// get_Children are defined after both classes.
class FakeMenuItems;

// One item of a right-click menu, as the runtime hands it out.
class FakeMenuItem final : public Stub<ICoreWebView2ContextMenuItem> {
  public:
    FakeMenuItem(const MenuEntry& entry, INT32 command_id);

    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return copy_out(name_, out); }
    // The label repeats the name, so a test describes an item with one text.
    HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* out) override { return copy_out(name_, out); }
    HRESULT STDMETHODCALLTYPE get_CommandId(INT32* out) override {
        return value_out(command_id_, out);
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* out) override {
        return value_out(kind_, out);
    }
    HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* out) override { return value_out(TRUE, out); }
    // A submenu's children; null for any other kind of item.
    HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** out) override;

  private:
    std::wstring name_;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
    INT32 command_id_;
    ComPtr<ICoreWebView2ContextMenuItemCollection> children_;
};

class FakeMenuItems final : public Stub<ICoreWebView2ContextMenuItemCollection> {
  public:
    // Takes the id counter by reference and advances it once per entry, separators included.
    FakeMenuItems(const std::vector<MenuEntry>& entries, INT32& next_command_id) {
        for (const MenuEntry& entry : entries)
            items_.push_back(make_com<FakeMenuItem>(entry, next_command_id++));
    }

    HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
        return value_out(static_cast<UINT32>(items_.size()), out);
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                              ICoreWebView2ContextMenuItem** out) override {
        if (!out) return E_POINTER;
        // Valid indexes are 0 up to one less than the count.
        if (index >= items_.size()) return E_INVALIDARG;
        return object_out(items_[index].Get(), out);
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        if (index >= items_.size()) return E_INVALIDARG;
        // Later items move down by one, so after removing index 2 the former index 3 is found at
        // 2. Code that removes while walking forward must not advance after a removal.
        items_.erase(items_.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index,
                                                 ICoreWebView2ContextMenuItem* value) override {
        if (!value) return E_POINTER;
        // An index equal to the count is allowed and appends; anything above it is refused.
        if (index > items_.size()) return E_INVALIDARG;
        // The collection keeps its own reference to the inserted item, which may be of any class
        // that implements the interface.
        items_.insert(items_.begin() + index, ComPtr<ICoreWebView2ContextMenuItem>(value));
        return S_OK;
    }

  private:
    std::vector<ComPtr<ICoreWebView2ContextMenuItem>> items_;
};

FakeMenuItem::FakeMenuItem(const MenuEntry& entry, INT32 command_id)
    : name_(entry.name), kind_(entry.kind), command_id_(command_id) {
    // Only a submenu gets a collection, even if it has no children. Other kinds keep a null one,
    // which get_Children hands out with S_OK.
    if (kind_ == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
        // Children are numbered from a hundred times the submenu's id: under id 3 they are 300,
        // 301 and so on, and a submenu with id 301 starts its own at 30100.
        INT32 next = command_id * 100;
        children_ = make_com<FakeMenuItems>(entry.children, next);
    }
}

HRESULT FakeMenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** out) {
    return object_out(children_.Get(), out);
}

// The menu as it stands, read back through the runtime's interfaces: what it would show.
std::vector<MenuEntry> read_menu(ICoreWebView2ContextMenuItemCollection* items) {
    // Goes through the public interfaces only, so items the backend inserted or removed are seen
    // as they now stand. Submenus are read by recursion.
    std::vector<MenuEntry> entries;
    UINT32 count = 0;
    require(items && SUCCEEDED(items->get_Count(&count)), "read_menu: no collection");
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        // An item missing below the count would mean a broken collection, so it ends the test
        // instead of being skipped.
        require(SUCCEEDED(items->GetValueAtIndex(i, item.GetAddressOf())) && item,
                "read_menu: an item the collection counts is not there");
        MenuEntry entry;
        LPWSTR name = nullptr;
        // The name is copied before the runtime string is freed. If the call failed, the pointer
        // is still null, which CoTaskMemFree accepts.
        if (SUCCEEDED(item->get_Name(&name)) && name) entry.name = name;
        CoTaskMemFree(name);
        item->get_Kind(&entry.kind);
        if (entry.kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
            ComPtr<ICoreWebView2ContextMenuItemCollection> children;
            if (SUCCEEDED(item->get_Children(children.GetAddressOf())) && children)
                entry.children = read_menu(children.Get());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Hands out the collection itself and not a copy, so handlers edit the very menu that
// request_context_menu reads back afterwards.
class ContextMenuArgs final : public Stub<ICoreWebView2ContextMenuRequestedEventArgs> {
  public:
    explicit ContextMenuArgs(ComPtr<FakeMenuItems> items) : items(std::move(items)) {}

    ComPtr<FakeMenuItems> items;
    BOOL handled = FALSE;

    HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
        return object_out<ICoreWebView2ContextMenuItemCollection>(items.Get(), out);
    }
    HRESULT STDMETHODCALLTYPE get_Location(POINT* out) override {
        return value_out(POINT{10, 10}, out);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return value_out(handled, out); }
};

// Holds the proposed file path and the handlers' changes to it. The download object gets the final
// path only after the event, from start_download.
class DownloadStartingArgs final : public Stub<ICoreWebView2DownloadStartingEventArgs> {
  public:
    DownloadStartingArgs(ComPtr<FakeDownload> download, std::wstring result_file_path)
        : download(std::move(download)), result_file_path(std::move(result_file_path)) {}

    ComPtr<FakeDownload> download;
    std::wstring result_file_path;
    BOOL cancel = FALSE;
    BOOL handled = FALSE;

    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
        return object_out<ICoreWebView2DownloadOperation>(download.Get(), out);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return value_out(cancel, out); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
        return copy_out(result_file_path, out);
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
        if (!value) return E_INVALIDARG;
        result_file_path = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return value_out(handled, out); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
};

// Implements the second version of the arguments, which is where the reason is found. A handler
// given the base interface has to query for it.
class ProcessFailedArgs final : public Stub<ICoreWebView2ProcessFailedEventArgs2> {
  public:
    ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind, COREWEBVIEW2_PROCESS_FAILED_REASON reason)
        : kind_(kind), reason_(reason) {}

    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
        return value_out(kind_, out);
    }
    HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* out) override {
        return value_out(reason_, out);
    }

  private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
    COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
};

// Takes the getter as a member pointer, so the string options share one way of reading. `out` is
// written only on success.
HRESULT read_text(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                  ICoreWebView2EnvironmentOptions* options, std::wstring& out) {
    shell::webview2::RuntimeText text;
    const HRESULT result = (options->*getter)(text.put());
    if (SUCCEEDED(result)) out = std::wstring(text.view());
    return result;
}

// Stops at the first getter that fails and returns its result; `out` may then be partly filled.
HRESULT read_scheme(ICoreWebView2CustomSchemeRegistration* registration, SchemeRead& out) {
    shell::webview2::RuntimeText name;
    if (const HRESULT result = registration->get_SchemeName(name.put()); FAILED(result))
        return result;
    out.name = std::wstring(name.view());
    BOOL secure = FALSE;
    BOOL authority = FALSE;
    if (const HRESULT result = registration->get_TreatAsSecure(&secure); FAILED(result))
        return result;
    if (const HRESULT result = registration->get_HasAuthorityComponent(&authority); FAILED(result))
        return result;
    // Any nonzero BOOL counts as true, so the comparison is with FALSE and not with TRUE.
    out.treat_as_secure = secure != FALSE;
    out.has_authority_component = authority != FALSE;
    UINT32 count = 0;
    LPWSTR* origins = nullptr;
    if (const HRESULT result = registration->GetAllowedOrigins(&count, &origins); FAILED(result))
        return result;
    // The strings and the array are the caller's to free.
    for (UINT32 i = 0; i < count; ++i) {
        // Copied before the string is freed on the next line; a null entry is recorded as empty
        // text.
        out.allowed_origins.push_back(text_of(origins[i]));
        CoTaskMemFree(origins[i]);
    }
    CoTaskMemFree(origins);
    return S_OK;
}

}  // namespace

// The count that Release returns after a matching AddRef is the count from before, so tests can
// look for leaked references without changing anything. The object must not be null.
ULONG references(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// HeaderList

std::optional<std::wstring> HeaderList::get(std::wstring_view name) const {
    // The first match wins, in the order the headers were added.
    for (const auto& [each, value] : entries_)
        if (same_name(each, name)) return value;
    return std::nullopt;
}

std::vector<std::wstring> HeaderList::get_all(std::wstring_view name) const {
    std::vector<std::wstring> values;
    for (const auto& [each, value] : entries_)
        if (same_name(each, name)) values.push_back(value);
    return values;
}

void HeaderList::set(std::wstring_view name, std::wstring_view value) {
    // Replaces the first header of that name where it stands and drops the others. Setting `A` to
    // 9 in the list A: 1, B: 2, a: 3 leaves A: 9, B: 2. The stored spelling of the name is kept.
    const auto named = [&](const auto& entry) { return same_name(entry.first, name); };
    const auto first = std::find_if(entries_.begin(), entries_.end(), named);
    if (first == entries_.end()) {
        append(name, value);
        return;
    }
    first->second = value;
    // Starts after the header just updated, which has the same name and would otherwise be erased
    // too.
    entries_.erase(std::remove_if(std::next(first), entries_.end(), named), entries_.end());
}

void HeaderList::remove(std::wstring_view name) {
    // Removes every header of the name, whatever its letter case; a name that is not there changes
    // nothing.
    std::erase_if(entries_, [&](const auto& entry) { return same_name(entry.first, name); });
}

void HeaderList::append(std::wstring_view name, std::wstring_view value) {
    // Adds even if the name exists, which is how several values for one name come about. Use `set`
    // to replace.
    entries_.emplace_back(name, value);
}

// Headers

HRESULT FakeRequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
    return header_out(list, name, value);
}
HRESULT FakeRequestHeaders::GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) {
    // A name that is not present succeeds with an iterator that has no current header, whereas
    // GetHeader reports an error for it. A null name is looked up as empty text.
    return iterator_out(named(list, name), out);
}
HRESULT FakeRequestHeaders::Contains(LPCWSTR name, BOOL* value) {
    return value_out(list.contains(text_of(name)), value);
}
HRESULT FakeRequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
    if (!name || !value) return E_INVALIDARG;
    // Changes the shared list directly, so whoever else holds this header object sees the new
    // value.
    list.set(name, value);
    return S_OK;
}
HRESULT FakeRequestHeaders::RemoveHeader(LPCWSTR name) {
    if (!name) return E_INVALIDARG;
    list.remove(name);
    return S_OK;
}
HRESULT FakeRequestHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
    return iterator_out(list.entries(), out);
}

HRESULT FakeResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
    if (!name || !value) return E_INVALIDARG;
    // Unlike SetHeader on a request, this leaves earlier values of the same name in place.
    list.append(name, value);
    return S_OK;
}
HRESULT FakeResponseHeaders::Contains(LPCWSTR name, BOOL* value) {
    return value_out(list.contains(text_of(name)), value);
}
HRESULT FakeResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
    return header_out(list, name, value);
}
HRESULT FakeResponseHeaders::GetHeaders(LPCWSTR name,
                                        ICoreWebView2HttpHeadersCollectionIterator** out) {
    return iterator_out(named(list, name), out);
}
HRESULT FakeResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) {
    return iterator_out(list.entries(), out);
}

// Response and request

FakeResponse::FakeResponse(IStream* stream, int status, std::wstring reason,
                           std::wstring header_text)
    : status(status),
      reason(std::move(reason)),
      header_text(std::move(header_text)),
      content(stream),
      headers(make_com<FakeResponseHeaders>(parse_header_text(this->header_text))) {
    // A response without a stream has an empty body, and its status and headers are set all the
    // same.
    if (!stream) return;
    // Read as the runtime would, then put back where it was, for whoever reads it next.
    ULARGE_INTEGER start{};
    // Moving by zero from the current position reports where the stream stands, which need not be
    // its beginning. A stream that cannot do this is still read, but not put back.
    const bool seekable = SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &start));
    char buffer[4096];
    for (;;) {
        ULONG got = 0;
        const HRESULT result = stream->Read(buffer, sizeof buffer, &got);
        // Appended before the result is looked at, because the last read may deliver some bytes
        // and still say that the end was reached.
        body.append(buffer, got);
        // Stops at the end of the stream, on an error, or when nothing more arrives. The last
        // check keeps a stream that answers S_OK with no bytes from looping for ever.
        if (result != S_OK || got == 0) break;
    }
    if (seekable) {
        LARGE_INTEGER back{};
        // Seek takes a signed distance and returned an unsigned position, hence the conversion.
        back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
        stream->Seek(back, STREAM_SEEK_SET, nullptr);
    }
}

HRESULT FakeResponse::get_Content(IStream** out) {
    return object_out(content.Get(), out);
}
HRESULT FakeResponse::put_Content(IStream* stream) {
    // Replaces the stream only. `body` still holds what was read when the response was made.
    content = stream;
    return S_OK;
}
HRESULT FakeResponse::get_Headers(ICoreWebView2HttpResponseHeaders** out) {
    return object_out<ICoreWebView2HttpResponseHeaders>(headers.Get(), out);
}
HRESULT FakeResponse::get_StatusCode(int* out) {
    return value_out(status, out);
}
HRESULT FakeResponse::put_StatusCode(int value) {
    status = value;
    return S_OK;
}
HRESULT FakeResponse::get_ReasonPhrase(LPWSTR* out) {
    return copy_out(reason, out);
}
HRESULT FakeResponse::put_ReasonPhrase(LPCWSTR value) {
    reason = text_of(value);
    return S_OK;
}

HRESULT FakeRequest::get_Uri(LPWSTR* out) {
    return copy_out(uri, out);
}
HRESULT FakeRequest::put_Uri(LPCWSTR value) {
    if (!value) return E_INVALIDARG;
    uri = value;
    return S_OK;
}
HRESULT FakeRequest::get_Method(LPWSTR* out) {
    return copy_out(method, out);
}
HRESULT FakeRequest::put_Method(LPCWSTR value) {
    if (!value) return E_INVALIDARG;
    method = value;
    return S_OK;
}
HRESULT FakeRequest::get_Content(IStream** out) {
    return object_out(content.Get(), out);
}
HRESULT FakeRequest::put_Content(IStream* stream) {
    // A null stream is accepted and leaves the request without content.
    content = stream;
    return S_OK;
}
HRESULT FakeRequest::get_Headers(ICoreWebView2HttpRequestHeaders** out) {
    return object_out<ICoreWebView2HttpRequestHeaders>(headers.Get(), out);
}

HRESULT FakeDeferral::Complete() {
    // Only records the call. Nothing here waits for a deferral; the test looks at the flag to see
    // whether the backend finished.
    completed = true;
    return S_OK;
}

FakeResponse* FakeResourceRequestedArgs::fake_response() const {
    // Null if no response was put, and also if the one put is not a FakeResponse, so a test must
    // check before reading its body.
    return dynamic_cast<FakeResponse*>(response.Get());
}
HRESULT FakeResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** out) {
    return object_out<ICoreWebView2WebResourceRequest>(request.Get(), out);
}
HRESULT FakeResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** out) {
    return object_out(response.Get(), out);
}
HRESULT FakeResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* value) {
    response = value;
    return S_OK;
}
HRESULT FakeResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** out) {
    // Made on the first request and handed out again afterwards, so there is one completion flag
    // per event. While it is null, no handler has asked for a deferral.
    if (!deferral) deferral = make_com<FakeDeferral>();
    return object_out<ICoreWebView2Deferral>(deferral.Get(), out);
}
HRESULT FakeResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) {
    return value_out(context, out);
}

// Settings: each getter answers what was put, else the runtime's default.

#define SORVIK_FAKE_SETTING(Name, setting)             \
    HRESULT FakeSettings::get_##Name(BOOL* out) {      \
        return value_out(setting.value_or(true), out); \
    }                                                  \
    HRESULT FakeSettings::put_##Name(BOOL value) {     \
        setting = value != FALSE;                      \
        return S_OK;                                   \
    }

// Each field is empty until the backend puts a value. The getter then answers TRUE, but a test can
// still tell a setting left alone from one put to true. The macro takes the name in the interface
// and then the field.
SORVIK_FAKE_SETTING(IsScriptEnabled, script_enabled)
SORVIK_FAKE_SETTING(IsWebMessageEnabled, web_message_enabled)
SORVIK_FAKE_SETTING(AreDefaultScriptDialogsEnabled, default_script_dialogs_enabled)
SORVIK_FAKE_SETTING(IsStatusBarEnabled, status_bar_enabled)
SORVIK_FAKE_SETTING(AreDevToolsEnabled, dev_tools_enabled)
SORVIK_FAKE_SETTING(AreDefaultContextMenusEnabled, default_context_menus_enabled)
SORVIK_FAKE_SETTING(AreHostObjectsAllowed, host_objects_allowed)
SORVIK_FAKE_SETTING(IsZoomControlEnabled, zoom_control_enabled)
SORVIK_FAKE_SETTING(IsBuiltInErrorPageEnabled, built_in_error_page_enabled)
SORVIK_FAKE_SETTING(AreBrowserAcceleratorKeysEnabled, browser_accelerator_keys_enabled)

#undef SORVIK_FAKE_SETTING

HRESULT FakeSettings::get_UserAgent(LPWSTR* out) {
    return copy_out(user_agent.value_or(L""), out);
}
HRESULT FakeSettings::put_UserAgent(LPCWSTR value) {
    // A null text is stored as an empty user agent, which differs from one never put.
    user_agent = text_of(value);
    return S_OK;
}

// The webview: the test's side

FakeWebView::FakeWebView() : settings_(make_com<FakeSettings>()) {}

std::vector<std::wstring> FakeWebView::document_scripts() const {
    std::vector<std::wstring> scripts;
    // In the order they were added, with the ids left out. Scripts that were removed are gone from
    // the list.
    for (const auto& [id, script] : scripts_) scripts.push_back(script);
    return scripts;
}

// Lets a test see that the backend registered for an event and later let go of it. After close()
// the counts are all zero.
std::size_t FakeWebView::handler_count(Event event) const {
    switch (event) {
        case Event::NavigationStarting:
            return navigation_starting_.size();
        case Event::ContentLoading:
            return content_loading_.size();
        case Event::NavigationCompleted:
            return navigation_completed_.size();
        case Event::WebMessageReceived:
            return web_message_received_.size();
        case Event::WebResourceRequested:
            return web_resource_requested_.size();
        case Event::NewWindowRequested:
            return new_window_requested_.size();
        case Event::PermissionRequested:
            return permission_requested_.size();
        case Event::WindowCloseRequested:
            return window_close_requested_.size();
        case Event::IsDocumentPlayingAudioChanged:
            return audio_changed_.size();
        case Event::ProcessFailed:
            return process_failed_.size();
        case Event::ContextMenuRequested:
            return context_menu_requested_.size();
        case Event::DownloadStarting:
            return download_starting_.size();
    }
    // Reached only by a value outside the enum. With no default branch above, a compiler can point
    // out an event that was added without a case.
    return 0;
}

void FakeWebView::deliver_completions() {
    // A completion handler may make calls whose answers are due in turn.
    while (!completions_.empty()) {
        // The queue is taken over as a whole before anything runs, because a completion may add to
        // completions_ and would upset a loop over it. What was added meanwhile is delivered in
        // the next round, so the call returns only when nothing is owed.
        auto due = std::move(completions_);
        // A vector that was moved from has no specified content, so it is emptied explicitly.
        completions_.clear();
        for (auto& completion : due) completion();
    }
}

template <typename Handler, typename Args>
void FakeWebView::raise(const HandlerList<Handler>& list, Args* args) {
    // Kept alive through the handlers, even if one lets go of the last reference the backend had.
    const ComPtr<ICoreWebView2> sender(this);
    // Goes over a snapshot, so a handler may add or remove handlers, itself included, during the
    // event. The handlers' results are not looked at.
    for (const auto& handler : list.snapshot()) handler->Invoke(sender.Get(), args);
}

Navigation FakeWebView::navigate(std::wstring uri, NavigationOptions options) {
    // Taken out first, because the next line moves the options away.
    const std::vector<std::wstring> redirects = std::move(options.redirects);
    // Plays a whole navigation. From A with redirects to B and C, the order is: starting A,
    // request A, starting B, request B, starting C, request C, commit, complete. For stops in
    // between, a test calls the individual steps itself.
    Navigation navigation = start_navigation(std::move(uri), std::move(options));
    for (const auto& next : redirects) {
        // A handler may cancel at the start or at any redirect; the remaining hops are then not
        // requested.
        if (navigation.cancelled) break;
        request_document(navigation);
        redirect(navigation, next);
    }
    if (!navigation.cancelled) {
        request_document(navigation);
        commit(navigation);
    }
    // A cancelled navigation completes too, without having committed, as complete() reports it
    // with its own status.
    complete(navigation);
    return navigation;
}

Navigation FakeWebView::start_navigation(std::wstring uri, NavigationOptions options) {
    Navigation navigation;
    // One id per navigation. Redirects keep it, since they change the same Navigation.
    navigation.id = next_navigation_++;
    navigation.uri = std::move(uri);
    navigation.user_initiated = options.user_initiated;
    navigation.headers = make_com<FakeRequestHeaders>(std::move(options.headers));
    navigation.fails_with = options.fails_with;
    // Raises the first NavigationStarting, so the navigation returned may already be cancelled.
    navigation_starting(navigation, false);
    return navigation;
}

void FakeWebView::redirect(Navigation& navigation, std::wstring uri) {
    // A redirect belongs between the start and the commit. Anything later would change the address
    // of a document that is already there.
    require(!navigation.cancelled && !navigation.committed && !navigation.completed,
            "redirect: only a navigation still on its way can be redirected");
    navigation.uri = std::move(uri);
    // The next request goes out with the headers as the last one's handlers left them.
    navigation.headers = make_com<FakeRequestHeaders>(navigation.headers->list);
    // The header list was copied into a new object, so a request kept from the previous hop does
    // not change with this one. The handlers may cancel here as they could at the start.
    navigation_starting(navigation, true);
}

void FakeWebView::navigation_starting(Navigation& navigation, bool redirected) {
    // Answers to earlier calls arrive before the event, so a backend that waited for them has done
    // its follow-up by the time the navigation is announced.
    deliver_completions();
    const auto args = make_com<NavigationStartingArgs>(navigation, redirected);
    raise(navigation_starting_, args.Get());
    // Read after the handlers have run and written afresh each time, so it reflects the latest
    // start or redirect.
    navigation.cancelled = args->cancel != FALSE;
}

void FakeWebView::request_document(Navigation& navigation) {
    // The caller has to look at `cancelled` first; a cancelled navigation sends no request.
    require(!navigation.cancelled && !navigation.committed,
            "request_document: the navigation was cancelled or has committed");
    deliver_completions();
    // The document's request carries the navigation's headers: what its handlers change there
    // goes on with the navigation.
    const auto request = make_com<FakeRequest>(navigation.uri, L"GET", navigation.headers);
    // Null when no filter of the backend covers the address, in which case its handlers did not
    // run.
    navigation.document_request =
        resource_requested(request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
}

void FakeWebView::commit(Navigation& navigation) {
    // Guards against committing twice, and against showing a document whose navigation was
    // stopped.
    require(!navigation.cancelled && !navigation.committed,
            "commit: the navigation was cancelled or has committed");
    deliver_completions();
    // Set before the event is raised, so a handler that asks for the source already gets the new
    // address.
    source = navigation.uri;
    navigation.committed = true;
    // A copy of the scripts registered at this moment. One added in a ContentLoading handler
    // applies to the next document and not to this one.
    navigation.scripts_run = document_scripts();
    const auto args =
        make_com<ContentLoadingArgs>(navigation.fails_with.has_value(), navigation.id);
    // A navigation set to fail commits as well: its content is an error page, which the arguments
    // say.
    raise(content_loading_, args.Get());
}

void FakeWebView::complete(Navigation& navigation) {
    // Allowed for a navigation that was cancelled or did not commit, but only once.
    require(!navigation.completed, "complete: the navigation has completed");
    deliver_completions();
    navigation.completed = true;
    // Cancellation outranks a planned failure. A success carries the status UNKNOWN, so handlers
    // have to go by the success flag and not by the status.
    const auto status = navigation.cancelled
                            ? COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED
                            : navigation.fails_with.value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    const bool success = !navigation.cancelled && !navigation.fails_with;
    const auto args = make_com<NavigationCompletedArgs>(success, status, navigation.id);
    raise(navigation_completed_, args.Get());
}

void FakeWebView::post_string_from_page(std::wstring text, std::optional<std::wstring> from) {
    deliver_completions();
    // Only an explicit false drops the message. The setting is empty until put, and an empty
    // optional does not equal false, which makes messages work by default. Owed answers have been
    // delivered either way.
    if (settings_->web_message_enabled == false) return;
    const auto args =
        make_com<WebMessageArgs>(from.value_or(source), json_quote(text), std::move(text));
    // The sender's address is the current source unless the test names another one through `from`.
    raise(web_message_received_, args.Get());
}

void FakeWebView::post_json_from_page(std::wstring json, std::optional<std::wstring> from) {
    const std::size_t first = json.find_first_not_of(L" \t\r\n");
    // A JSON text whose first character after white space is a quotation mark is a string. It
    // would reach the handlers without its string form, so it is turned away here. Empty text
    // passes this check.
    require(first == std::wstring::npos || json[first] != L'"',
            "post_json_from_page: a string message goes through post_string_from_page");
    deliver_completions();
    if (settings_->web_message_enabled == false) return;
    const auto args =
        make_com<WebMessageArgs>(from.value_or(source), std::move(json), std::nullopt);
    raise(web_message_received_, args.Get());
}

ComPtr<FakeResourceRequestedArgs> FakeWebView::request_resource(
    std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, ResourceOptions options) {
    // A request of the page itself, apart from any navigation, with headers of its own made from
    // the options.
    deliver_completions();
    const auto request =
        make_com<FakeRequest>(std::move(uri), std::move(options.method),
                              make_com<FakeRequestHeaders>(std::move(options.headers)));
    return resource_requested(request, context);
}

ComPtr<FakeResourceRequestedArgs> FakeWebView::resource_requested(
    const ComPtr<FakeRequest>& request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    // Filters see the address without its fragment.
    const std::wstring_view uri =
        std::wstring_view(request->uri).substr(0, request->uri.find(L'#'));
    // A filter takes the request if its context is ALL or the same one, and its pattern matches
    // the whole address. The fragment was cut off above; without a `#`, find gives npos and the
    // address stays whole.
    const bool taken =
        std::any_of(resource_filters.begin(), resource_filters.end(), [&](const auto& filter) {
            return (filter.second == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
                    filter.second == context) &&
                   glob_matches(filter.first, uri);
        });
    // Null means that no filter took the request. That differs from arguments without a response,
    // where the handlers ran and let the request pass.
    if (!taken) return nullptr;
    const auto args = make_com<FakeResourceRequestedArgs>(request, context);
    raise(web_resource_requested_, args.Get());
    return args;
}

void FakeWebView::set_playing_audio(bool playing) {
    deliver_completions();
    // Only a change raises the event, so setting the same value twice notifies once at most.
    if (playing == playing_audio_) return;
    // Set before the handlers run: the event carries no value, and they have to ask
    // get_IsDocumentPlayingAudio for it.
    playing_audio_ = playing;
    // The SDK types this event's args as a bare IUnknown, with nothing to read: none is passed.
    raise(audio_changed_, static_cast<IUnknown*>(nullptr));
}

void FakeWebView::request_window_close() {
    deliver_completions();
    // As for the audio event: no args to read, none passed.
    raise(window_close_requested_, static_cast<IUnknown*>(nullptr));
}

NewWindowOutcome FakeWebView::request_new_window(std::wstring uri, bool user_initiated) {
    deliver_completions();
    const auto args = make_com<NewWindowArgs>(std::move(uri), user_initiated);
    raise(new_window_requested_, args.Get());
    // Reports whether a window was supplied and not which one. The reference goes away with the
    // arguments.
    return {args->handled != FALSE, args->new_window.Get() != nullptr};
}

COREWEBVIEW2_PERMISSION_STATE FakeWebView::request_permission(std::wstring uri,
                                                              COREWEBVIEW2_PERMISSION_KIND kind,
                                                              bool user_initiated) {
    // The state as it stands when the handlers return. For a decision made later under a deferral,
    // use ask_permission and keep its arguments.
    return ask_permission(std::move(uri), kind, user_initiated)->state;
}

ComPtr<FakePermissionArgs> FakeWebView::ask_permission(std::wstring uri,
                                                       COREWEBVIEW2_PERMISSION_KIND kind,
                                                       bool user_initiated) {
    deliver_completions();
    const auto args = make_com<FakePermissionArgs>(std::move(uri), kind, user_initiated);
    raise(permission_requested_, args.Get());
    // The caller keeps the arguments, and so can watch the deferral and the state after the event
    // is over.
    return args;
}

HRESULT FakePermissionArgs::get_Uri(LPWSTR* out) { return copy_out(uri_, out); }
HRESULT FakePermissionArgs::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) {
    return value_out(kind_, out);
}
HRESULT FakePermissionArgs::get_IsUserInitiated(BOOL* out) { return value_out(user_initiated_, out); }
HRESULT FakePermissionArgs::get_State(COREWEBVIEW2_PERMISSION_STATE* out) {
    return value_out(state, out);
}
HRESULT FakePermissionArgs::put_State(COREWEBVIEW2_PERMISSION_STATE value) {
    state = value;
    return S_OK;
}
HRESULT FakePermissionArgs::GetDeferral(ICoreWebView2Deferral** out) {
    // Checked before the deferral is made, so a call that fails leaves the field empty and does
    // not look like a deferral taken.
    if (!out) return E_POINTER;
    if (!deferral) deferral = make_com<FakeDeferral>();
    return object_out<ICoreWebView2Deferral>(deferral.Get(), out);
}
HRESULT FakePermissionArgs::get_Handled(BOOL* out) { return value_out(handled, out); }
HRESULT FakePermissionArgs::put_Handled(BOOL value) {
    handled = value != FALSE;
    return S_OK;
}
HRESULT FakePermissionArgs::get_SavesInProfile(BOOL* out) {
    // Answers TRUE until a value is put; the field stays empty until then, so a test can tell the
    // two apart.
    return value_out(saves_in_profile.value_or(true), out);
}
HRESULT FakePermissionArgs::put_SavesInProfile(BOOL value) {
    saves_in_profile = value != FALSE;
    return S_OK;
}

ContextMenuOutcome FakeWebView::request_context_menu(std::vector<MenuEntry> menu) {
    deliver_completions();
    // Top-level items are numbered 1, 2, 3 and so on, afresh for each menu.
    INT32 next_command_id = 1;
    const auto args = make_com<ContextMenuArgs>(make_com<FakeMenuItems>(menu, next_command_id));
    raise(context_menu_requested_, args.Get());
    // The menu is read only now, after the handlers have edited it. It is returned even if a
    // handler claimed the event.
    return {args->handled != FALSE, read_menu(args->items.Get())};
}

// Raises DownloadStarting for a new download and returns it for the test to drive with receive,
// finish or interrupt.
DownloadStart FakeWebView::start_download(std::wstring uri, DownloadOptions options) {
    deliver_completions();
    const auto download =
        make_com<FakeDownload>(std::move(uri), std::move(options.content_disposition),
                               std::move(options.mime_type), options.total_bytes);
    const auto args = make_com<DownloadStartingArgs>(download, std::move(options.result_file_path));
    raise(download_starting_, args.Get());
    // The handlers' choice of path is kept in the arguments, so it has to be carried over; it is
    // the proposed path if nobody changed it.
    download->result_file_path = args->result_file_path;
    // The fields are set directly, without StateChanged. A handler attached to the download during
    // the event hears nothing of this cancellation and has to read the state.
    if (args->cancel) {
        download->state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
        download->interrupt_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    }
    return {download, args->handled != FALSE, args->cancel != FALSE};
}

void FakeWebView::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                               COREWEBVIEW2_PROCESS_FAILED_REASON reason) {
    deliver_completions();
    const auto args = make_com<ProcessFailedArgs>(kind, reason);
    raise(process_failed_, args.Get());
}

void FakeWebView::close() {
    // Set before the handlers are released, so a call made while they go away already gets
    // kClosed.
    closed_ = true;
    // Close releases the handlers; answers still owed are never given.
    completions_.clear();
    navigation_starting_.clear();
    content_loading_.clear();
    navigation_completed_.clear();
    web_message_received_.clear();
    web_resource_requested_.clear();
    new_window_requested_.clear();
    permission_requested_.clear();
    window_close_requested_.clear();
    audio_changed_.clear();
    process_failed_.clear();
    context_menu_requested_.clear();
    download_starting_.clear();
}

// The webview: the backend's side

template <typename Handler>
HRESULT FakeWebView::add(HandlerList<Handler>& list, Handler* handler,
                         EventRegistrationToken* token) {
    // New handlers are refused after closing, which keeps the lists that close() emptied empty.
    if (closed_) return kClosed;
    // One counter serves all events of the webview, so a token from one event does not turn up in
    // another.
    return list.add(handler, token, next_token_++);
}

HRESULT FakeWebView::get_Settings(ICoreWebView2Settings** out) {
    if (closed_) return kClosed;
    return object_out<ICoreWebView2Settings>(settings_.Get(), out);
}

HRESULT FakeWebView::get_Source(LPWSTR* out) {
    if (closed_) return kClosed;
    return copy_out(source, out);
}

HRESULT FakeWebView::Navigate(LPCWSTR uri) {
    if (closed_) return kClosed;
    if (!uri) return E_INVALIDARG;
    // Only records the address. No event follows until the test plays the navigation with
    // navigate() or start_navigation().
    navigate_calls.emplace_back(uri);
    return S_OK;
}

HRESULT FakeWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (closed_) return kClosed;
    if (!script) return E_INVALIDARG;
    std::wstring id = std::to_wstring(next_script_++);
    // The script counts from now on, although the backend learns its id only when completions are
    // delivered.
    scripts_.emplace_back(id, script);
    if (handler) {
        // The queued answer holds its own reference to the handler and a copy of the id, so it can
        // be given after the backend released the handler or removed the script.
        completions_.push_back(
            [handler =
                 ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(handler),
             id] { handler->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
}

HRESULT FakeWebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
    if (closed_) return kClosed;
    // Ids it does not know are ignored.
    std::erase_if(scripts_, [&](const auto& entry) { return entry.first == text_of(id); });
    return S_OK;
}

HRESULT FakeWebView::ExecuteScript(LPCWSTR script,
                                   ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    if (closed_) return kClosed;
    if (!script) return E_INVALIDARG;
    // Nothing is run: the text is recorded, and the answer is the JSON the test has set.
    executed_scripts.emplace_back(script);
    if (handler) {
        // The result is copied at the call, so changing script_result_json later does not alter an
        // answer already owed.
        completions_.push_back(
            [handler = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>(handler),
             result = script_result_json] { handler->Invoke(S_OK, result.c_str()); });
    }
    return S_OK;
}

HRESULT FakeWebView::PostWebMessageAsJson(LPCWSTR json) {
    if (closed_) return kClosed;
    if (!json) return E_INVALIDARG;
    // Kept for the test to read, separately from string messages, so it can tell which of the two
    // calls was made.
    posted_json.emplace_back(json);
    return S_OK;
}

HRESULT FakeWebView::PostWebMessageAsString(LPCWSTR text) {
    if (closed_) return kClosed;
    if (!text) return E_INVALIDARG;
    posted_strings.emplace_back(text);
    return S_OK;
}

HRESULT FakeWebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (closed_) return kClosed;
    // A null address is an empty one, which matches nothing.
    resource_filters.emplace_back(text_of(uri), context);
    return S_OK;
}

HRESULT FakeWebView::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (closed_) return kClosed;
    // One of those added; a filter never added is an error.
    const auto found = std::find(resource_filters.begin(), resource_filters.end(),
                                 std::pair(text_of(uri), context));
    // Address and context both have to be those given when adding. Only one entry is removed, so a
    // filter added twice needs two removals.
    if (found == resource_filters.end()) return E_INVALIDARG;
    resource_filters.erase(found);
    return S_OK;
}

HRESULT FakeWebView::get_IsDocumentPlayingAudio(BOOL* out) {
    if (closed_) return kClosed;
    return value_out(playing_audio_, out);
}

// Removing a handler that is not there (any more) is no error.
#define SORVIK_FAKE_EVENT(Name, Handler, list)                                         \
    HRESULT FakeWebView::add_##Name(Handler* handler, EventRegistrationToken* token) { \
        return add(list, handler, token);                                              \
    }                                                                                  \
    HRESULT FakeWebView::remove_##Name(EventRegistrationToken token) {                 \
        list.remove(token);                                                            \
        return S_OK;                                                                   \
    }

// Each line produces the add and remove methods of one event. Adding fails on a closed webview,
// while removing succeeds even then, so the backend can drop its tokens in any order relative to
// Close.
SORVIK_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                  navigation_starting_)
SORVIK_FAKE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading_)
SORVIK_FAKE_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                  navigation_completed_)
SORVIK_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler,
                  web_message_received_)
SORVIK_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                  web_resource_requested_)
SORVIK_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
                  new_window_requested_)
SORVIK_FAKE_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler,
                  permission_requested_)
SORVIK_FAKE_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler,
                  window_close_requested_)
SORVIK_FAKE_EVENT(IsDocumentPlayingAudioChanged,
                  ICoreWebView2IsDocumentPlayingAudioChangedEventHandler, audio_changed_)
SORVIK_FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
SORVIK_FAKE_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler,
                  context_menu_requested_)
SORVIK_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, download_starting_)

#undef SORVIK_FAKE_EVENT

// Menus

MenuEntry menu_separator() {
    // Carries a fixed name, so separators compare equal wherever they are built.
    return {L"separator", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR, {}};
}

MenuEntry submenu(std::wstring name, std::vector<MenuEntry> children) {
    return {std::move(name), COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU, std::move(children)};
}

// GoogleTest finds this by its name and uses it to show menus in failure messages. A separator
// prints as `-`, and a submenu named Font with two children as `Font{Bold, Italic}`.
void PrintTo(const MenuEntry& entry, std::ostream* out) {
    if (entry.kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
        *out << "-";
        return;
    }
    *out << platform::windows::narrow_lossy(entry.name);
    if (entry.kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) return;
    *out << "{";
    for (std::size_t i = 0; i < entry.children.size(); ++i) {
        // A comma goes before each child but the first, so none trails at the end.
        if (i > 0) *out << ", ";
        PrintTo(entry.children[i], out);
    }
    *out << "}";
}

// Downloads

void FakeDownload::changed() {
    // Holds the download for the length of the event, since a handler may drop the backend's last
    // reference to it.
    const ComPtr<ICoreWebView2DownloadOperation> sender(this);
    for (const auto& handler : state_changed_.snapshot()) handler->Invoke(sender.Get(), nullptr);
}

void FakeDownload::receive(INT64 bytes) {
    require(state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, "receive: the download has stopped");
    // `bytes` is added to what has arrived and is not a new total: after 100 and 50 the count is
    // 150. Reaching the expected size does not end the download; the test calls finish for that.
    bytes_received += bytes;
    const ComPtr<ICoreWebView2DownloadOperation> sender(this);
    for (const auto& handler : bytes_changed_.snapshot()) handler->Invoke(sender.Get(), nullptr);
}

void FakeDownload::finish() {
    require(state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, "finish: the download has stopped");
    // The state changes before the handlers run, because the event has no arguments and they read
    // the state from the sender.
    state = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
    changed();
}

void FakeDownload::interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool resumable) {
    require(state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS,
            "interrupt: the download has stopped");
    state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    interrupt_reason = reason;
    // Decides what may follow. With true the download can go on or be cancelled; with false it has
    // ended.
    can_resume = resumable;
    changed();
}

void FakeDownload::go_on() {
    require(state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && can_resume,
            "go_on: only a download stopped for a while goes on");
    state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    // Clears the reason of the interruption, so a handler does not take the old one for current.
    interrupt_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    changed();
}

HRESULT FakeDownload::add_BytesReceivedChanged(
    ICoreWebView2BytesReceivedChangedEventHandler* handler, EventRegistrationToken* token) {
    // Both events of a download draw their tokens from one counter.
    return bytes_changed_.add(handler, token, next_token_++);
}
HRESULT FakeDownload::remove_BytesReceivedChanged(EventRegistrationToken token) {
    bytes_changed_.remove(token);
    return S_OK;
}
HRESULT FakeDownload::add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                       EventRegistrationToken* token) {
    return state_changed_.add(handler, token, next_token_++);
}
HRESULT FakeDownload::remove_StateChanged(EventRegistrationToken token) {
    state_changed_.remove(token);
    return S_OK;
}
HRESULT FakeDownload::get_Uri(LPWSTR* out) {
    return copy_out(uri, out);
}
HRESULT FakeDownload::get_ContentDisposition(LPWSTR* out) {
    return copy_out(content_disposition, out);
}
HRESULT FakeDownload::get_MimeType(LPWSTR* out) {
    return copy_out(mime_type, out);
}
HRESULT FakeDownload::get_TotalBytesToReceive(INT64* out) {
    return value_out(total_bytes, out);
}
HRESULT FakeDownload::get_BytesReceived(INT64* out) {
    return value_out(bytes_received, out);
}
HRESULT FakeDownload::get_ResultFilePath(LPWSTR* out) {
    return copy_out(result_file_path, out);
}
HRESULT FakeDownload::get_State(COREWEBVIEW2_DOWNLOAD_STATE* out) {
    return value_out(state, out);
}
HRESULT FakeDownload::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* out) {
    return value_out(interrupt_reason, out);
}
HRESULT FakeDownload::get_CanResume(BOOL* out) {
    return value_out(can_resume, out);
}
// The learner's buttons in the runtime's download dialog, or the program's calls.
HRESULT FakeDownload::Cancel() {
    // A paused one may be cancelled too; one that has ended for good stays as it ended.
    const bool going = state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS ||
                       (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && can_resume);
    // A completed download, or one interrupted for good, keeps its state and reason; the call
    // still succeeds and raises nothing.
    if (!going) return S_OK;
    state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    interrupt_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    // Makes the cancellation final: Resume then finds nothing to continue.
    can_resume = false;
    changed();
    return S_OK;
}
HRESULT FakeDownload::Pause() {
    // The state is checked first because interrupt() throws for a download that is not in
    // progress, whereas pausing one is to have no effect here.
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED, true);
    return S_OK;
}
HRESULT FakeDownload::Resume() {
    // The same condition that go_on() requires, tested beforehand so that a call at the wrong time
    // is ignored instead of throwing.
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && can_resume) go_on();
    return S_OK;
}

// Controller

HRESULT FakeController::get_IsVisible(BOOL* out) {
    if (closed) return kClosed;
    // Visible until told otherwise; the empty field shows a test that the backend set nothing.
    return value_out(visible.value_or(true), out);
}
HRESULT FakeController::put_IsVisible(BOOL value) {
    if (closed) return kClosed;
    visible = value != FALSE;
    return S_OK;
}
HRESULT FakeController::get_Bounds(RECT* out) {
    if (closed) return kClosed;
    // The last bounds put, or an empty rectangle before the first. The earlier ones stay in the
    // list, so a test can check each resize.
    return value_out(bounds_set.empty() ? RECT{} : bounds_set.back(), out);
}
HRESULT FakeController::put_Bounds(RECT value) {
    if (closed) return kClosed;
    bounds_set.push_back(value);
    return S_OK;
}
HRESULT FakeController::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    if (closed) return kClosed;
    focus_moves.push_back(reason);
    return S_OK;
}
HRESULT FakeController::get_ParentWindow(HWND* out) {
    if (closed) return kClosed;
    return value_out(parent_window, out);
}
HRESULT FakeController::put_ParentWindow(HWND value) {
    if (closed) return kClosed;
    parent_window = value;
    return S_OK;
}
HRESULT FakeController::NotifyParentWindowPositionChanged() {
    if (closed) return kClosed;
    // Counted only, as the call has no other effect to observe.
    ++parent_position_changes;
    return S_OK;
}
HRESULT FakeController::Close() {
    // Closing again succeeds and does nothing, unlike the other calls on a closed controller.
    if (closed) return S_OK;
    closed = true;
    // The webview goes down with its controller. References to it stay valid, but its methods then
    // answer kClosed.
    webview_->close();
    return S_OK;
}
HRESULT FakeController::get_CoreWebView2(ICoreWebView2** out) {
    if (closed) return kClosed;
    return object_out<ICoreWebView2>(webview_.Get(), out);
}
HRESULT FakeController::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                  EventRegistrationToken* token) {
    if (closed) return kClosed;
    return accelerator_pressed_.add(handler, token, next_token_++);
}
HRESULT FakeController::remove_AcceleratorKeyPressed(EventRegistrationToken token) {
    // Works on a closed controller too, so a token may be given back after Close.
    accelerator_pressed_.remove(token);
    return S_OK;
}
// Returns whether a handler claimed the key. Without handlers the answer is false.
bool FakeController::press_accelerator(UINT virtual_key) {
    const auto args = make_com<AcceleratorArgs>(virtual_key);
    const ComPtr<ICoreWebView2Controller> sender(this);
    for (const auto& handler : accelerator_pressed_.snapshot()) handler->Invoke(sender.Get(), args.Get());
    return args->handled != FALSE;
}

// Environment

HRESULT FakeEnvironment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    // The runtime detaches itself when it is destroyed. An environment that the backend still
    // holds then refuses, instead of calling into an object that is gone.
    if (!runtime_) return E_UNEXPECTED;
    return runtime_->create_controller(parent, handler);
}

HRESULT FakeEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                   LPCWSTR headers,
                                                   ICoreWebView2WebResourceResponse** out) {
    if (!out) return E_POINTER;
    *out = make_com<FakeResponse>(content, status, text_of(reason), text_of(headers)).Detach();
    // The response was passed on with its only reference. This needs no runtime, so it also works
    // after detaching.
    return S_OK;
}

HRESULT FakeEnvironment::get_BrowserVersionString(LPWSTR* out) {
    if (!runtime_) return E_UNEXPECTED;
    // With no runtime version set, the text is empty. The characters are widened one by one below,
    // which is right for the ASCII of a version number.
    const std::string version = runtime_->runtime_version ? *runtime_->runtime_version : "";
    return copy_out(std::wstring(version.begin(), version.end()), out);
}

// Options

HRESULT read_options(ICoreWebView2EnvironmentOptions* options, OptionsRead& out) {
    // Starts from a blank result, so nothing from an earlier read is left. Having no options at
    // all is valid and leaves it blank.
    out = {};
    if (!options) return S_OK;
    using Options = ICoreWebView2EnvironmentOptions;
    if (const HRESULT result = read_text(&Options::get_TargetCompatibleBrowserVersion, options,
                                         out.target_compatible_browser_version);
        FAILED(result))
        return result;
    if (const HRESULT result = read_text(&Options::get_AdditionalBrowserArguments, options,
                                         out.additional_browser_arguments);
        FAILED(result))
        return result;
    if (const HRESULT result = read_text(&Options::get_Language, options, out.language);
        FAILED(result))
        return result;

    const auto options4 = shell::webview2::query<ICoreWebView2EnvironmentOptions4>(options);
    // Options without the fourth interface are fine: they have no custom schemes, and has_options4
    // stays false to show why.
    if (!options4) return S_OK;
    out.has_options4 = true;
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    if (const HRESULT result = options4->GetCustomSchemeRegistrations(&count, &list);
        FAILED(result))
        return result;
    // The references and the array are the caller's.
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> registrations(count);
    // Takes over all the references before the first check that may return early. Otherwise a
    // scheme that cannot be read would leak the ones after it.
    for (UINT32 i = 0; i < count; ++i) registrations[i] = adopt(list[i]);
    // Only the array goes here; the pointers in it have been taken over above.
    CoTaskMemFree(list);
    for (const auto& registration : registrations) {
        SchemeRead scheme;
        if (!registration) return E_POINTER;
        if (const HRESULT result = read_scheme(registration.Get(), scheme); FAILED(result))
            return result;
        // Added only when the scheme was read completely, so on a failure the list ends with the
        // last good one.
        out.schemes.push_back(std::move(scheme));
    }
    return S_OK;
}

// Runtime

FakeRuntime::FakeRuntime()
    : runtime_version(
          std::string(kWebView2TargetRuntimeVersion,
                      kWebView2TargetRuntimeVersion + wcslen(kWebView2TargetRuntimeVersion))),
      environment_(make_com<FakeEnvironment>(this)),
      controller_(make_com<FakeController>(make_com<FakeWebView>())) {}

FakeRuntime::~FakeRuntime() {
    // The backend may hold the environment longer than the runtime lives, so the link back is cut
    // first.
    environment_->detach();
    if (loop_window_) {
        // The pointer is cleared before the window is destroyed, so the window procedure finds
        // null and not an object being taken apart. The window exists only if post() was used.
        SetWindowLongPtrW(loop_window_, GWLP_USERDATA, 0);
        DestroyWindow(loop_window_);
    }
}

// The functions returned refer to this object and must not be called after it is gone.
shell::webview2::Engine FakeRuntime::engine() {
    shell::webview2::Engine engine;
    // Read at each call, so a test can change or remove the version after handing out the engine.
    engine.runtime_version = [this] { return runtime_version; };
    engine.create_environment =
        [this](const std::wstring& folder, ICoreWebView2EnvironmentOptions* options,
               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
            return create_environment(folder, options, done);
        };
    return engine;
}

HRESULT FakeRuntime::create_environment(
    const std::wstring& folder, ICoreWebView2EnvironmentOptions* passed,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    // The call and what it passed are recorded before any check, so a test can inspect attempts
    // that failed as well.
    ++environment_calls;
    user_data_folder = folder;
    options = passed;
    options_read = {};
    // Without a version there is no runtime installed, and this comes before the other failures a
    // test may have set.
    if (!runtime_version) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (FAILED(environment_call_result)) return environment_call_result;
    if (!done) return E_POINTER;
    // Options the runtime cannot read fail the creation.
    if (const HRESULT result = read_options(passed, options_read); FAILED(result)) return result;
    // Stored only when the call succeeds. After an immediate error the handler is not kept and
    // will not be invoked, so the backend hears of a failure once.
    environment_handler_ = done;
    return S_OK;
}

HRESULT FakeRuntime::create_controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
    ++controller_calls;
    // Remembered here and given to the controller when its creation completes.
    parent_window = parent;
    if (FAILED(controller_call_result)) return controller_call_result;
    if (!done) return E_POINTER;
    // As with the environment, a call that failed leaves no handler behind.
    controller_handler_ = done;
    return S_OK;
}

void FakeRuntime::complete_environment() {
    // A test can complete only what the backend asked for, and only once per request.
    require(environment_handler_ != nullptr,
            "complete_environment: no environment is being created");
    // The handler is moved out before it is invoked, so it may start another creation from inside
    // the call without its new handler being lost.
    const auto done = std::move(environment_handler_);
    const bool created = SUCCEEDED(environment_result);
    // A failure passes null next to the error code, so the handler has to look at the code first.
    done->Invoke(environment_result, created ? environment_.Get() : nullptr);
}

void FakeRuntime::complete_controller() {
    require(controller_handler_ != nullptr, "complete_controller: no controller is being created");
    const auto done = std::move(controller_handler_);
    const bool created = SUCCEEDED(controller_result);
    // Set before the handler runs, which may ask the controller for its parent window straight
    // away.
    if (created) controller_->parent_window = parent_window;
    done->Invoke(controller_result, created ? controller_.Get() : nullptr);
}

void FakeRuntime::complete_creation() {
    // The backend has to ask for its controller from within the environment handler; if it does so
    // later, the next step throws because none is being created.
    complete_environment();
    if (SUCCEEDED(environment_result)) complete_controller();
}

namespace {
// WM_APP starts the range of messages left to applications, so the number does not clash with a
// system message.
constexpr UINT kPostedStep = WM_APP + 1;
constexpr const wchar_t* kLoopWindowClass = L"SorvikFakeWebView2Runtime";
}  // namespace

void FakeRuntime::post(std::function<void()> step) {
    // The window is made at the first use, on the calling thread. That thread also has to pump
    // messages, as they are delivered to the thread that created the window.
    if (!loop_window_) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &FakeRuntime::loop_window_proc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kLoopWindowClass;
        RegisterClassExW(&window_class);  // or registered already
        // A window rather than thread messages: those a modal loop would drop.
        loop_window_ = CreateWindowExW(0, kLoopWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
        require(loop_window_ != nullptr, "post: could not create a message-only window");
        // Messages sent during creation came before this pointer was set; the procedure passes
        // them to the default handling without needing it.
        SetWindowLongPtrW(loop_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Queued before its message is sent. There is one message per step, so steps run in the order
    // they were posted, each in a turn of the message loop of its own.
    posted_.push_back(std::move(step));
    PostMessageW(loop_window_, kPostedStep, 0, 0);
}

LRESULT CALLBACK FakeRuntime::loop_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != kPostedStep) return DefWindowProcW(window, message, w, l);
    auto* self = reinterpret_cast<FakeRuntime*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A message may still arrive when the pointer has been cleared or no step is left; it is then
    // ignored.
    if (!self || self->posted_.empty()) return 0;
    // Taken off the queue before it runs, so the step may post further ones, or run a nested loop,
    // without being started twice.
    auto step = std::move(self->posted_.front());
    self->posted_.pop_front();
    // Nothing may unwind through the system's message dispatch: a misused double ends the run.
    try {
        step();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FakeRuntime: a posted step failed: %s\n", e.what());
        std::abort();
    }
    return 0;
}

}  // namespace sorvik::test::webview2
