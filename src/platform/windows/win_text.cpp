/*
 * Converts between UTF-8 and UTF-16 and puts system error codes into words. The way to UTF-16 uses
 * the system converter and refuses bad input; the way to UTF-8 uses the decoder and encoder
 * written out here, which replace what is ill-formed and carry on. System messages take that
 * second way too, before their number is added.
 */
#include "platform/windows/win_text.hpp"

#include <cstdint>
#include <memory>

namespace sorvik::platform::windows {
namespace {

// The lead byte's high bits tell the length and each later byte carries six bits: U+20AC becomes
// E2 82 AC. Surrogates are not checked here; narrow_lossy replaces unpaired ones first.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

struct LocalFreeDeleter {
    void operator()(wchar_t* p) const { LocalFree(p); }
};

}  // namespace

std::optional<std::wstring> widen(std::string_view utf8) {
    // The converter fails on a length of 0, so empty text is answered before it is asked.
    if (utf8.empty()) return std::wstring();
    const int in_len = static_cast<int>(utf8.size());
    const int len =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_len, nullptr, 0);
    if (len <= 0) return std::nullopt;
    std::wstring out(static_cast<std::size_t>(len), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_len, out.data(), len) !=
        len) {
        return std::nullopt;
    }
    return out;
}

// Decoded by hand: the system converter's handling of lone surrogates differs between Windows
// versions (and Wine), and the device id must not depend on that.
std::string narrow_lossy(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const auto unit = static_cast<std::uint16_t>(utf16[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size()) {
            const auto next = static_cast<std::uint16_t>(utf16[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The pair's second unit
                // is used up too, hence the extra step of `i`.
                append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{unit});
    }
    return out;
}

std::string error_text(DWORD code, HMODULE module, std::string_view fallback) {
    wchar_t* buffer = nullptr;
    // No arguments are passed for a message's placeholders, so the system must leave them as they
    // stand.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    const DWORD len =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The system allocated this buffer, and LocalFree is what releases it.
    std::unique_ptr<wchar_t, LocalFreeDeleter> owner(buffer);
    std::string text;
    if (len > 0 && buffer != nullptr) {
        std::wstring_view message(buffer, len);
        while (!message.empty() &&
               (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
            message.remove_suffix(1);
        }
        text = narrow_lossy(message);
    }
    if (text.empty()) text = fallback.empty() ? "Unknown error" : std::string(fallback);
    return text + " (os error " + std::to_string(code) + ")";
}

// Call it right after the failure, before another API call replaces the thread's last error.
std::string last_error_text() {
    return error_text(GetLastError());
}

}  // namespace sorvik::platform::windows
