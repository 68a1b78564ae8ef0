#include "shell/webview2/com.hpp"

#include <cstdio>
#include <cstring>

#include "platform/windows/win_text.hpp"

namespace sorvik::shell::webview2 {

std::string RuntimeText::utf8() const {
    return platform::windows::narrow_lossy(view());
}

LPWSTR runtime_copy(std::wstring_view text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    return copy;
}

std::wstring wide(std::string_view utf8) {
    if (auto strict = platform::windows::widen(utf8)) return *strict;
    const int in_len = static_cast<int>(utf8.size());
    const int len = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, nullptr, 0);
    if (len <= 0) return {};
    std::wstring out(static_cast<std::size_t>(len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, out.data(), len);
    return out;
}

std::string hresult_text(HRESULT result) {
    char code[32];
    std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(result));
    // Errors of the system's own codes (HRESULT_FROM_WIN32) have a text there; the runtime's
    // own codes may not.
    const DWORD system_code =
        HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<DWORD>(result);
    std::string text = platform::windows::error_text(system_code, nullptr, "no text from the system");
    // error_text ends with " (os error N)"; the HRESULT names the failure better here.
    if (const auto suffix = text.rfind(" (os error "); suffix != std::string::npos) text.resize(suffix);
    return text + " (" + code + ")";
}

}  // namespace sorvik::shell::webview2
