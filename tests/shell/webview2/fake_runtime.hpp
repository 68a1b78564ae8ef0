// Test doubles of the WebView2 runtime, built on the SDK's own interfaces (stubs generated from
// WebView2.h: every member a double does not implement answers E_NOTIMPL). They behave as the
// runtime does where the backend depends on it, record what the backend asked for, and let a test
// play the runtime's side step by step: creation completing, navigations, requests, messages.
//
// Nothing here runs by itself: no threads, no timers, no message loop. What the runtime would do
// later from the UI thread's message loop happens when the test calls the step that does it, on
// the calling thread, with the handlers invoked through their COM interfaces in the order they
// were added and the webview as sender.
//
// Text is UTF-16, as it crosses the interfaces.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.hpp"
#include "shell/webview2/com.hpp"
#include "shell/webview2/engine.hpp"
#include "webview2_stubs.hpp"

namespace sorvik::test::webview2 {

using shell::webview2::ComPtr;

class FakeRuntime;

// Takes over a reference the caller owns. Not ComPtr::Attach: MinGW-w64's adds a reference of
// its own, unlike WRL's, and the object would never go.
template <typename T>
ComPtr<T> adopt(T* object) {
    ComPtr<T> owner;
    *owner.GetAddressOf() = object;
    return owner;
}

// A new object of ours; the pointer holds its first reference.
template <typename T, typename... Args>
ComPtr<T> make_com(Args&&... args) {
    return adopt(new T(std::forward<Args>(args)...));
}

// How many references `object` has now.
ULONG references(IUnknown* object);

// HTTP headers as the runtime keeps them: in order, names matched without regard to case.
class HeaderList {
  public:
    HeaderList() = default;
    HeaderList(std::initializer_list<std::pair<std::wstring, std::wstring>> entries)
        : entries_(entries) {}

    // The first value of that name.
    std::optional<std::wstring> get(std::wstring_view name) const;
    std::vector<std::wstring> get_all(std::wstring_view name) const;
    bool contains(std::wstring_view name) const { return get(name).has_value(); }
    // One header of that name: the first one's value replaced, any others removed; else added.
    void set(std::wstring_view name, std::wstring_view value);
    void remove(std::wstring_view name);
    void append(std::wstring_view name, std::wstring_view value);

    const std::vector<std::pair<std::wstring, std::wstring>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<std::wstring, std::wstring>> entries_;
};

class FakeRequestHeaders final : public Stub<ICoreWebView2HttpRequestHeaders> {
  public:
    explicit FakeRequestHeaders(HeaderList list = {}) : list(std::move(list)) {}
    HeaderList list;

    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                         ICoreWebView2HttpHeadersCollectionIterator** out) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
};

class FakeResponseHeaders final : public Stub<ICoreWebView2HttpResponseHeaders> {
  public:
    explicit FakeResponseHeaders(HeaderList list = {}) : list(std::move(list)) {}
    HeaderList list;

    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                         ICoreWebView2HttpHeadersCollectionIterator** out) override;
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override;
};

// What ICoreWebView2Environment::CreateWebResourceResponse made.
class FakeResponse final : public Stub<ICoreWebView2WebResourceResponse> {
  public:
    FakeResponse(IStream* content, int status, std::wstring reason, std::wstring header_text);

    int status;
    std::wstring reason;
    std::wstring header_text;  // as the backend passed it
    std::string body;          // the stream's bytes, read when the response was made
    ComPtr<IStream> content;
    ComPtr<FakeResponseHeaders> headers;  // parsed from header_text, then as handlers appended

    HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** out) override;
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override;
    HRESULT STDMETHODCALLTYPE put_StatusCode(int value) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR value) override;
};

class FakeRequest final : public Stub<ICoreWebView2WebResourceRequest> {
  public:
    FakeRequest(std::wstring uri, std::wstring method, ComPtr<FakeRequestHeaders> headers)
        : uri(std::move(uri)), method(std::move(method)), headers(std::move(headers)) {}

    std::wstring uri;
    std::wstring method;
    ComPtr<FakeRequestHeaders> headers;
    ComPtr<IStream> content;  // none for GET

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** out) override;
};

class FakeDeferral final : public Stub<ICoreWebView2Deferral> {
  public:
    bool completed = false;
    HRESULT STDMETHODCALLTYPE Complete() override;
};

// One WebResourceRequested event: the request as the handlers left it and the response they put.
class FakeResourceRequestedArgs final : public Stub<ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    FakeResourceRequestedArgs(ComPtr<FakeRequest> request,
                              COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
        : request(std::move(request)), context(context) {}

    ComPtr<FakeRequest> request;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    ComPtr<ICoreWebView2WebResourceResponse> response;  // null: the request goes on to the network
    ComPtr<FakeDeferral> deferral;                      // null unless a handler took one

    // The response when the environment made it; null when none was put.
    FakeResponse* fake_response() const;

    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override;
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override;
};

// The webview's settings. Each is empty until the backend puts it, so that a test tells "never
// set" from "set to FALSE"; the getters answer the runtime's default (TRUE) until then.
class FakeSettings final : public Stub<ICoreWebView2Settings3> {
  public:
    std::optional<bool> script_enabled;
    std::optional<bool> web_message_enabled;
    std::optional<bool> default_script_dialogs_enabled;
    std::optional<bool> status_bar_enabled;
    std::optional<bool> dev_tools_enabled;
    std::optional<bool> default_context_menus_enabled;
    std::optional<bool> host_objects_allowed;
    std::optional<bool> zoom_control_enabled;
    std::optional<bool> built_in_error_page_enabled;
    std::optional<bool> browser_accelerator_keys_enabled;
    std::optional<std::wstring> user_agent;

    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override;
};

// The webview events the doubles raise.
enum class Event {
    NavigationStarting,
    ContentLoading,
    NavigationCompleted,
    WebMessageReceived,
    WebResourceRequested,
    NewWindowRequested,
    PermissionRequested,
    WindowCloseRequested,
    IsDocumentPlayingAudioChanged,
    ProcessFailed,
    ContextMenuRequested,
    DownloadStarting,
};

// The handlers of one event, in the order they were added.
template <typename Handler>
class HandlerList {
  public:
    HRESULT add(Handler* handler, EventRegistrationToken* token, std::int64_t id) {
        if (!handler || !token) return E_POINTER;
        entries_.emplace_back(id, handler);
        token->value = id;
        return S_OK;
    }
    void remove(EventRegistrationToken token) {
        std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; });
    }
    // What to invoke: handlers added or removed by a handler take effect from the next event.
    std::vector<ComPtr<Handler>> snapshot() const {
        std::vector<ComPtr<Handler>> handlers;
        for (const auto& entry : entries_) handlers.push_back(entry.second);
        return handlers;
    }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

  private:
    std::vector<std::pair<std::int64_t, ComPtr<Handler>>> entries_;
};

struct NavigationOptions {
    // Navigations the host starts (Navigate) count as user initiated; a page's own do not.
    bool user_initiated = true;
    HeaderList headers;
    // Where the server sends the request on, in order (navigate() only).
    std::vector<std::wstring> redirects;
    // The navigation ends in the runtime's error page with this status.
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> fails_with;
};

// One top-frame navigation. The steps of FakeWebView update it.
struct Navigation {
    UINT64 id = 0;
    std::wstring uri;  // where it goes now, after any redirect
    bool user_initiated = true;
    ComPtr<FakeRequestHeaders> headers;  // the request's, as the handlers left them
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> fails_with;
    bool cancelled = false;  // a NavigationStarting handler set Cancel
    bool committed = false;
    bool completed = false;
    // The WebResourceRequested event of the document itself; null when no filter took it.
    ComPtr<FakeResourceRequestedArgs> document_request;
    // The document-start scripts in place when the document committed.
    std::vector<std::wstring> scripts_run;
};

struct ResourceOptions {
    std::wstring method = L"GET";
    HeaderList headers;
};

struct NewWindowOutcome {
    bool handled = false;
    bool new_window_set = false;
};

// One PermissionRequested event: what the handlers set, and the deferral one of them took.
class FakePermissionArgs final : public Stub<ICoreWebView2PermissionRequestedEventArgs3> {
  public:
    FakePermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated)
        : uri_(std::move(uri)), kind_(kind), user_initiated_(user_initiated) {}

    COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    std::optional<bool> saves_in_profile;  // empty until put; the runtime's default is TRUE
    bool handled = false;
    ComPtr<FakeDeferral> deferral;  // null unless a handler took one

    // Whether the runtime would now act on the state: no deferral taken, or it was completed.
    bool settled() const { return !deferral || deferral->completed; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* out) override;
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override;

  private:
    std::wstring uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    bool user_initiated_;
};

// One entry of a right-click menu as the runtime builds it: a command, a check box or radio item,
// a separator, or a submenu with its children. Its name is the runtime's unlocalised one.
struct MenuEntry {
    MenuEntry() = default;
    MenuEntry(
        std::wstring name,
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND,
        std::vector<MenuEntry> children = {})
        : name(std::move(name)), kind(kind), children(std::move(children)) {}

    std::wstring name;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    std::vector<MenuEntry> children;

    bool operator==(const MenuEntry&) const = default;
};
MenuEntry menu_separator();
MenuEntry submenu(std::wstring name, std::vector<MenuEntry> children);
// "cut", "-" for a separator, "spellcheck{...}" for a submenu: what a failed expectation shows.
void PrintTo(const MenuEntry& entry, std::ostream* out);

struct ContextMenuOutcome {
    bool handled = false;          // the host took the menu over: the runtime shows none
    std::vector<MenuEntry> items;  // the menu as the handlers left it
};

// A download as the runtime runs it, once DownloadStarting has been raised for it. The test
// plays its progress; the backend reads it and follows its events.
class FakeDownload final : public Stub<ICoreWebView2DownloadOperation> {
  public:
    FakeDownload(std::wstring uri, std::wstring content_disposition, std::wstring mime_type,
                 INT64 total_bytes)
        : uri(std::move(uri)),
          content_disposition(std::move(content_disposition)),
          mime_type(std::move(mime_type)),
          total_bytes(total_bytes) {}

    std::wstring uri;
    std::wstring content_disposition;
    std::wstring mime_type;
    INT64 total_bytes;  // 0: the size is not known
    INT64 bytes_received = 0;
    // Where the file goes: the runtime's choice, or what DownloadStarting's handlers put.
    std::wstring result_file_path;
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON interrupt_reason =
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    bool can_resume = false;

    // The runtime's side: more bytes (BytesReceivedChanged); the file is whole, or the download
    // stopped (StateChanged each); a stopped one goes on (StateChanged).
    void receive(INT64 bytes);
    void finish();
    void interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool resumable = false);
    void go_on();
    std::size_t state_handlers() const { return state_changed_.size(); }

    HRESULT STDMETHODCALLTYPE
    add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* out) override;
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* out) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* out) override;
    HRESULT STDMETHODCALLTYPE
    get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* out) override;
    HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Resume() override;

  private:
    void changed();

    std::int64_t next_token_ = 1;
    HandlerList<ICoreWebView2BytesReceivedChangedEventHandler> bytes_changed_;
    HandlerList<ICoreWebView2StateChangedEventHandler> state_changed_;
};

struct DownloadOptions {
    // Where the runtime would put the file: its Downloads folder and the name it made of the
    // response (Content-Disposition, the address, the type).
    std::wstring result_file_path;
    std::wstring content_disposition;
    std::wstring mime_type = L"application/octet-stream";
    INT64 total_bytes = 0;
};

struct DownloadStart {
    ComPtr<FakeDownload> download;
    bool handled = false;    // the host shows the download itself: no dialog of the runtime's
    bool cancelled = false;  // nothing is downloaded
};

class FakeWebView final : public Stub<ICoreWebView2_11> {
  public:
    FakeWebView();

    // What the backend asked for.
    std::vector<std::wstring> navigate_calls;
    std::vector<std::wstring> executed_scripts;
    std::vector<std::wstring> posted_strings;  // PostWebMessageAsString
    std::vector<std::wstring> posted_json;     // PostWebMessageAsJson
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> resource_filters;
    // The document-start scripts added and not removed, in order.
    std::vector<std::wstring> document_scripts() const;

    // The address of the top-level document (get_Source); a committed navigation changes it.
    std::wstring source = L"about:blank";
    // What ExecuteScript's handler receives.
    std::wstring script_result_json = L"null";

    FakeSettings& settings() { return *settings_.Get(); }
    std::size_t handler_count(Event event) const;
    bool closed() const { return closed_; }

    // Runs the completion handlers of AddScriptToExecuteOnDocumentCreated and ExecuteScript now
    // due. Every step below runs them first: the runtime answers calls in order, so an answer to
    // a call made before an event arrives before that event.
    void deliver_completions();

    // A top-frame navigation in the runtime's order, all at once: NavigationStarting (and again
    // for each redirect) → unless cancelled, WebResourceRequested for the document when a filter
    // takes it → the document commits (Source, ContentLoading) → NavigationCompleted. A cancelled
    // one completes with OPERATION_CANCELED and leaves Source alone.
    Navigation navigate(std::wstring uri, NavigationOptions options = {});
    // The same in steps, so that a test can put its own between them.
    Navigation start_navigation(std::wstring uri, NavigationOptions options = {});
    // The server redirected: NavigationStarting again, IsRedirected, same NavigationId, with the
    // request headers as they stood.
    void redirect(Navigation& navigation, std::wstring uri);
    void request_document(Navigation& navigation);
    // Source becomes the address, then ContentLoading (IsErrorPage when it fails).
    void commit(Navigation& navigation);
    // NavigationCompleted: success, the failure it was given, or OPERATION_CANCELED.
    void complete(Navigation& navigation);

    // A document posts a message (chrome.webview.postMessage) with a string, or with another
    // JSON value. From `source`, or the current document. Nothing arrives while the settings
    // have web messages off.
    void post_string_from_page(std::wstring text, std::optional<std::wstring> source = {});
    void post_json_from_page(std::wstring json, std::optional<std::wstring> source = {});
    // The webview requests a resource. WebResourceRequested is raised only when a filter takes
    // the address and context, as by the runtime; null when none does.
    ComPtr<FakeResourceRequestedArgs> request_resource(std::wstring uri,
                                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                       ResourceOptions options = {});
    // IsDocumentPlayingAudioChanged, when it changes.
    void set_playing_audio(bool playing);
    // The page ran window.close().
    void request_window_close();
    // window.open() or a link to a new window; what the handlers decided.
    NewWindowOutcome request_new_window(std::wstring uri, bool user_initiated = true);
    // A right-click: ContextMenuRequested with `menu` as the runtime would show it.
    ContextMenuOutcome request_context_menu(std::vector<MenuEntry> menu);
    // A response the runtime saves as a file: DownloadStarting; the download then goes on with
    // the path the handlers left (unless they cancelled it), for the test to play.
    DownloadStart start_download(std::wstring uri, DownloadOptions options);
    // The state the handlers set (DEFAULT when none did).
    COREWEBVIEW2_PERMISSION_STATE request_permission(std::wstring uri,
                                                     COREWEBVIEW2_PERMISSION_KIND kind,
                                                     bool user_initiated = true);
    // The same, with the event's arguments for a test to follow past a deferral.
    ComPtr<FakePermissionArgs> ask_permission(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind,
                                              bool user_initiated = true);
    // ProcessFailed, with the reason that its newer arguments (ICoreWebView2ProcessFailedEventArgs2)
    // give. Source is left as it was.
    void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                      COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED);

    // The controller closed it: every handler is released, and calls fail from now on.
    void close();

    // ICoreWebView2
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE
    add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;
    // ICoreWebView2_8
    HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(
        ICoreWebView2IsDocumentPlayingAudioChangedEventHandler* handler,
        EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    remove_IsDocumentPlayingAudioChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL* out) override;
    // ICoreWebView2_4
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(
        ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
    // ICoreWebView2_11
    HRESULT STDMETHODCALLTYPE
    add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override;

  private:
    template <typename Handler>
    HRESULT add(HandlerList<Handler>& list, Handler* handler, EventRegistrationToken* token);
    // Invokes each handler of `list` with this webview and `args`.
    template <typename Handler, typename Args>
    void raise(const HandlerList<Handler>& list, Args* args);
    void navigation_starting(Navigation& navigation, bool redirected);
    // Raises WebResourceRequested when a filter takes the request; null when none does.
    ComPtr<FakeResourceRequestedArgs> resource_requested(const ComPtr<FakeRequest>& request,
                                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);

    ComPtr<FakeSettings> settings_;
    bool closed_ = false;
    bool playing_audio_ = false;
    std::int64_t next_token_ = 1;
    UINT64 next_navigation_ = 1;
    std::uint64_t next_script_ = 1;
    std::vector<std::pair<std::wstring, std::wstring>> scripts_;  // id, script
    std::vector<std::function<void()>> completions_;

    HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    HandlerList<ICoreWebView2ContentLoadingEventHandler> content_loading_;
    HandlerList<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    HandlerList<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    HandlerList<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
    HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    HandlerList<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
    HandlerList<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested_;
    HandlerList<ICoreWebView2IsDocumentPlayingAudioChangedEventHandler> audio_changed_;
    HandlerList<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    HandlerList<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_requested_;
    HandlerList<ICoreWebView2DownloadStartingEventHandler> download_starting_;
};

class FakeController final : public Stub<ICoreWebView2Controller> {
  public:
    explicit FakeController(ComPtr<FakeWebView> webview) : webview_(std::move(webview)) {}

    std::vector<RECT> bounds_set;  // every put_Bounds, in order
    std::optional<bool> visible;   // the last put_IsVisible
    std::vector<COREWEBVIEW2_MOVE_FOCUS_REASON> focus_moves;
    int parent_position_changes = 0;  // NotifyParentWindowPositionChanged
    bool closed = false;
    HWND parent_window = nullptr;

    FakeWebView& webview() { return *webview_.Get(); }

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* out) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override;
    HRESULT STDMETHODCALLTYPE
    add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                              EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;

    // A key goes down while the webview has the keyboard: AcceleratorKeyPressed, as the runtime
    // raises it for keys with Ctrl or Alt and the function keys; whether a handler took it.
    // Modifiers are read as the program reads them, from the thread's keyboard state.
    bool press_accelerator(UINT virtual_key);
    std::size_t accelerator_handlers() const { return accelerator_pressed_.size(); }

  private:
    ComPtr<FakeWebView> webview_;
    HandlerList<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_pressed_;
    std::int64_t next_token_ = 1;
};

class FakeEnvironment final : public Stub<ICoreWebView2Environment> {
  public:
    explicit FakeEnvironment(FakeRuntime* runtime) : runtime_(runtime) {}
    // The runtime is gone: calls that need it fail.
    void detach() { runtime_ = nullptr; }

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** out) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override;

  private:
    FakeRuntime* runtime_;
};

// Environment options as the runtime reads them, through the SDK's interfaces.
struct SchemeRead {
    std::wstring name;
    bool treat_as_secure = false;
    bool has_authority_component = false;
    std::vector<std::wstring> allowed_origins;
};

struct OptionsRead {
    std::wstring target_compatible_browser_version;
    std::wstring additional_browser_arguments;
    std::wstring language;
    bool has_options4 = false;  // answers ICoreWebView2EnvironmentOptions4
    std::vector<SchemeRead> schemes;
};

// Reads `options` (null: none) into `out`; the first failure of its getters stops the reading.
HRESULT read_options(ICoreWebView2EnvironmentOptions* options, OptionsRead& out);

// The installed runtime as the backend's Engine reaches it, with the one environment, controller
// and webview it creates. Keep it alive for as long as the engine is used.
class FakeRuntime {
  public:
    FakeRuntime();
    ~FakeRuntime();
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;

    shell::webview2::Engine engine();

    // The installed runtime's version, or the error text when none is installed: then
    // create_environment fails at once with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as the
    // loader does.
    Result<std::string> runtime_version;
    // What create_environment returns; a failure keeps no handler.
    HRESULT environment_call_result = S_OK;
    // What the completions report; on failure they hand over no object.
    HRESULT environment_result = S_OK;
    HRESULT controller_call_result = S_OK;  // what CreateCoreWebView2Controller returns
    HRESULT controller_result = S_OK;

    // What the backend passed.
    int environment_calls = 0;
    std::wstring user_data_folder;
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    // Read through the options' interfaces during the call, as the runtime does; options it
    // cannot read fail the call with the getter's HRESULT.
    OptionsRead options_read;
    int controller_calls = 0;
    HWND parent_window = nullptr;

    bool environment_pending() const { return environment_handler_ != nullptr; }
    bool controller_pending() const { return controller_handler_ != nullptr; }
    // The runtime calls the creation handlers later, from the message loop: here, now.
    void complete_environment();
    void complete_controller();
    // Both, as when the backend asks for the controller from the environment's handler.
    void complete_creation();

    // Runs `step` later, from this thread's message loop, where the runtime's own callbacks
    // come from: how a test plays the runtime while the backend waits in its loop (run()).
    // Steps run in the order posted; those still queued when this object goes are dropped.
    void post(std::function<void()> step);

    FakeEnvironment& environment() { return *environment_.Get(); }
    FakeController& controller() { return *controller_.Get(); }
    FakeWebView& webview() { return controller_->webview(); }
    FakeSettings& settings() { return webview().settings(); }

  private:
    friend class FakeEnvironment;
    static LRESULT CALLBACK loop_window_proc(HWND window, UINT message, WPARAM w, LPARAM l);
    HRESULT create_environment(const std::wstring& folder, ICoreWebView2EnvironmentOptions* options,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);
    HRESULT create_controller(HWND parent,
                              ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done);

    ComPtr<FakeEnvironment> environment_;
    ComPtr<FakeController> controller_;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> environment_handler_;
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controller_handler_;
    HWND loop_window_ = nullptr;  // message-only, made by the first post()
    std::deque<std::function<void()>> posted_;
};

}  // namespace sorvik::test::webview2
