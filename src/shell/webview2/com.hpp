// COM at the border to WebView2: counted references (WRL's ComPtr, which MinGW-w64 ships), the
// SDK's own interface ids, text the runtime allocates or takes over, and the text of a failure.
// Every WebView2 object lives on the UI thread; nothing here is thread-safe by itself.
#pragma once

#include <windows.h>

#include <wrl/client.h>

#include <string>
#include <string_view>

#include "WebView2.h"

namespace sorvik::shell::webview2 {

using Microsoft::WRL::ComPtr;

// The SDK's IID constant of an interface. MinGW-w64's __uuidof knows none of the SDK's
// interfaces, so each one the backend asks for by type is named once, here, after the header's
// own constant.
template <typename Interface>
struct InterfaceId;

#define SORVIK_WEBVIEW2_INTERFACE_ID(Interface)                      \
    template <>                                                      \
    struct InterfaceId<Interface> {                                  \
        static const IID& get() { return IID_##Interface; }          \
    }

SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2_4);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2_8);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2_11);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2EnvironmentOptions);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2EnvironmentOptions4);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2CustomSchemeRegistration);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2NavigationStartingEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2ContentLoadingEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2NavigationCompletedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2WebMessageReceivedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2WebResourceRequestedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2NewWindowRequestedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2PermissionRequestedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2PermissionRequestedEventArgs3);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2AcceleratorKeyPressedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2WindowCloseRequestedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2IsDocumentPlayingAudioChangedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2ProcessFailedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2ProcessFailedEventArgs2);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2ContextMenuRequestedEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2DownloadStartingEventHandler);
SORVIK_WEBVIEW2_INTERFACE_ID(ICoreWebView2StateChangedEventHandler);

#undef SORVIK_WEBVIEW2_INTERFACE_ID

// Takes over a reference the caller owns (a new object, or one a function handed out). Not
// ComPtr::Attach: MinGW-w64's adds a reference of its own, unlike WRL's, and the object would
// never go.
template <typename T>
ComPtr<T> adopt(T* object) {
    ComPtr<T> owner;
    *owner.GetAddressOf() = object;
    return owner;
}

// `from` as another of its interfaces; null when it has none of that kind (an older runtime).
template <typename To>
ComPtr<To> query(IUnknown* from) {
    ComPtr<To> out;
    if (from) from->QueryInterface(InterfaceId<To>::get(), reinterpret_cast<void**>(out.GetAddressOf()));
    return out;
}

// Text the runtime hands out (CoTaskMemAlloc), freed when this goes.
class RuntimeText {
  public:
    RuntimeText() = default;
    ~RuntimeText() { CoTaskMemFree(text_); }
    RuntimeText(const RuntimeText&) = delete;
    RuntimeText& operator=(const RuntimeText&) = delete;

    // For the runtime's out parameter; whatever this held before is freed.
    LPWSTR* put() {
        CoTaskMemFree(text_);
        text_ = nullptr;
        return &text_;
    }
    std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }
    // UTF-8; an unpaired surrogate becomes U+FFFD.
    std::string utf8() const;

  private:
    LPWSTR text_ = nullptr;
};

// A copy of `text` that the runtime frees (CoTaskMemFree): what a get_ member of an object of ours
// hands out. Null when memory runs out.
LPWSTR runtime_copy(std::wstring_view text);

// UTF-16 for the runtime. Text that is not UTF-8 is replaced character by character rather than
// dropped: what goes this way is the program's own (scripts, answers, addresses).
std::wstring wide(std::string_view utf8);

// "<the system's text> (HRESULT 0x80070002)".
std::string hresult_text(HRESULT result);

}  // namespace sorvik::shell::webview2
