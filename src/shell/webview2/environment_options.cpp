/*
 * Builds the options object that the WebView2 environment is created with, as COM objects written
 * by hand behind the SDK's interfaces. make_environment_options puts one scheme registration into
 * an EnvironmentOptions, which the runtime reads through the getters of two interfaces on the same
 * object. Both classes take their reference count from Counted and live until the last Release.
 * Strings and arrays handed out are fresh allocations that the caller frees, so a caller never
 * holds a pointer into the objects' own storage.
 */
#include "shell/webview2/environment_options.hpp"

#include <atomic>
#include <utility>
#include <vector>

#include "webview2_sdk_version.hpp"

namespace sorvik::shell::webview2 {
namespace {

// IUnknown for an object of ours that implements one or more of the SDK's interfaces.
class Counted {
  protected:
    // Virtual, so that delete this in release() destroys the whole derived object and not just
    // this base.
    virtual ~Counted() = default;
    ULONG add_ref() { return ++references_; }
    ULONG release() {
        // Kept in a local: once delete this has run, references_ no longer exists to be read.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

  private:
    // Starts at one for whoever calls new. adopt() takes that reference over, so the creating code
    // calls no AddRef.
    std::atomic<ULONG> references_{1};
};

// The caller gets a copy of its own to free. A null copy is reported as memory running out, and
// the caller's pointer is then null too.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = runtime_copy(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

class SchemeRegistrationObject final : public ICoreWebView2CustomSchemeRegistration, Counted {
  public:
    // The one permitted origin seeds the list. From then on only allowed_ is read, so
    // SetAllowedOrigins can replace it without touching scheme_.
    explicit SchemeRegistrationObject(SchemeRegistration scheme) : scheme_(std::move(scheme)) {
        allowed_.push_back(scheme_.allowed_origin);
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        if (id == IID_IUnknown || id == IID_ICoreWebView2CustomSchemeRegistration) {
            *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
            // The pointer handed out carries a reference of its own, which the caller must
            // release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return copy_out(scheme_.scheme, name);
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
        if (!secure) return E_POINTER;
        *secure = secure_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
        secure_ = secure;
        return S_OK;
    }
    // Both outputs are cleared before anything can fail, so a caller that gets E_OUTOFMEMORY sees
    // no entries and has nothing to free.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (!count || !origins) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        if (allowed_.empty()) return S_OK;
        auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(allowed_.size() * sizeof(LPWSTR)));
        if (!list) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < allowed_.size(); ++i) {
            list[i] = runtime_copy(allowed_[i]);
            // All or nothing: if the copy at index 2 fails, the strings at 0 and 1 are freed, then
            // the array, and the outputs stay at zero and null.
            if (!list[i]) {
                for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
                CoTaskMemFree(list);
                return E_OUTOFMEMORY;
            }
        }
        *count = static_cast<UINT32>(allowed_.size());
        *origins = list;
        return S_OK;
    }
    // Replaces the whole list. Null origins pass only with a count of zero, where the range is
    // empty and so is the resulting list.
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        if (count > 0 && !origins) return E_POINTER;
        allowed_.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
        if (!has) return E_POINTER;
        *has = authority_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has) override {
        authority_ = has;
        return S_OK;
    }

  private:
    SchemeRegistration scheme_;
    std::vector<std::wstring> allowed_;
    // A secure context like https, with a host, as on every engine the program runs on.
    BOOL secure_ = TRUE;
    BOOL authority_ = TRUE;
};

// Each interface brings its own IUnknown base, but there is one count: the single AddRef and
// Release below override those of both.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4,
                                 Counted {
  public:
    explicit EnvironmentOptions(SchemeRegistration scheme) {
        schemes_.push_back(adopt<ICoreWebView2CustomSchemeRegistration>(
            new SchemeRegistrationObject(std::move(scheme))));
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        // IUnknown gets the same base every time, because COM tells objects apart by that pointer.
        // The casts are needed: the two interfaces sit at different addresses within the object,
        // and a void pointer would not be adjusted later.
        if (id == IID_IUnknown || id == IID_ICoreWebView2EnvironmentOptions) {
            *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (id == IID_ICoreWebView2EnvironmentOptions4) {
            *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A std::wstring cannot be made from a null pointer, so null is stored as empty text; the
        // other two string setters do the same.
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return copy_out(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

    // The caller frees the array and releases each entry. As with the allowed origins, the outputs
    // are cleared first and filled in only once the list is complete.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (!count || !registrations) return E_POINTER;
        *count = 0;
        *registrations = nullptr;
        if (schemes_.empty()) return S_OK;
        auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!list) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < schemes_.size(); ++i) {
            list[i] = schemes_[i].Get();
            // The caller will release this entry, so it needs a reference beyond the one schemes_
            // holds; without it, that Release could destroy an object still listed here.
            list[i]->AddRef();
        }
        *count = static_cast<UINT32>(schemes_.size());
        *registrations = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        if (count > 0 && !registrations) return E_POINTER;
        schemes_.assign(registrations, registrations + count);
        return S_OK;
    }

  private:
    std::wstring arguments_;
    std::wstring language_;
    // Has a value from the start, so the getter reports the target version even when nobody calls
    // the setter.
    std::wstring target_version_ = kWebView2TargetRuntimeVersion;
    BOOL single_sign_on_ = FALSE;
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

// The caller holds the first interface only; the scheme registrations are reached from it by
// QueryInterface for ICoreWebView2EnvironmentOptions4.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(SchemeRegistration scheme) {
    return adopt<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions(std::move(scheme)));
}

}  // namespace sorvik::shell::webview2
