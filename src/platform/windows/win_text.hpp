// Text at the border to the Win32 API: UTF-16 in, UTF-8 out, and the system's own error texts.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace sorvik::platform::windows {

// Strict: nothing when `utf8` is not valid UTF-8, so a bad path or URL is refused rather than
// silently changed.
std::optional<std::wstring> widen(std::string_view utf8);

// Lossy: every ill-formed UTF-16 unit (an unpaired surrogate) becomes U+FFFD.
std::string narrow_lossy(std::wstring_view utf16);

// The message the system keeps for `code` (looked up in `module` when given, e.g. winhttp.dll),
// in UTF-8 without the trailing line break, followed by " (os error N)". When the system has no
// text, `fallback` (or "Unknown error") stands in its place.
std::string error_text(DWORD code, HMODULE module = nullptr, std::string_view fallback = {});

// error_text(GetLastError()).
std::string last_error_text();

}  // namespace sorvik::platform::windows
