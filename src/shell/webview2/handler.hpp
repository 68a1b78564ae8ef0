// A COM object for one of the SDK's handler interfaces (each has one member, Invoke), calling a
// C++ callable: what WRL's Callback does on MSVC, which MinGW-w64 lacks. The runtime holds a
// reference for as long as the handler is registered and calls it on the UI thread.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "log.hpp"
#include "shell/webview2/com.hpp"

namespace sorvik::shell::webview2 {
namespace detail {

template <typename Interface, typename Fn, typename Invoke>
class Handler;

template <typename Interface, typename Fn, typename Owner, typename... Args>
class Handler<Interface, Fn, HRESULT (Owner::*)(Args...)> final : public Interface {
  public:
    explicit Handler(Fn fn) : fn_(std::move(fn)) {}

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        if (id == IID_IUnknown || id == InterfaceId<Interface>::get()) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    // Nothing may leave by exception: the runtime called from its own message dispatch.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Args...>>) {
                fn_(args...);
                return S_OK;
            } else {
                return fn_(args...);
            }
        } catch (const std::exception& e) {
            log_line(std::string("WebView2 handler failed: ") + e.what());
            return E_FAIL;
        }
    }

  private:
    ~Handler() = default;

    std::atomic<ULONG> references_{1};
    Fn fn_;
};

}  // namespace detail

template <typename Interface, typename Fn>
ComPtr<Interface> make_handler(Fn fn) {
    return adopt<Interface>(
        new detail::Handler<Interface, std::decay_t<Fn>, decltype(&Interface::Invoke)>(std::move(fn)));
}

}  // namespace sorvik::shell::webview2
