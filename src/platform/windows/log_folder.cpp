// The log stays with this machine: the local application-data folder, beside the web view's
// profile, where a roaming profile would carry it between machines.
#include <windows.h>

#include <shlobj.h>

#include <memory>

#include "platform/log_files.hpp"

namespace sorvik::platform {

std::optional<std::filesystem::path> log_folder() {
    wchar_t* raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    // The buffer is the caller's to free even when the call fails.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> buffer(raw, &CoTaskMemFree);
    if (FAILED(hr) || !buffer) return std::nullopt;
    return std::filesystem::path(std::wstring(buffer.get(), lstrlenW(buffer.get()))) / L"sorvik" /
           L"logs";
}

}  // namespace sorvik::platform
