#include <windows.h>

#include <shlobj.h>

#include <memory>

#include "platform/platform.hpp"

namespace sorvik::platform {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    wchar_t* raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
    // The buffer is the caller's to free even when the call fails.
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> buffer(raw, &CoTaskMemFree);
    if (FAILED(hr) || !buffer) return std::nullopt;
    return std::filesystem::path(std::wstring(buffer.get(), lstrlenW(buffer.get())));
}

}  // namespace

std::optional<std::filesystem::path> downloads_folder() {
    if (auto downloads = known_folder(FOLDERID_Downloads)) return downloads;
    return known_folder(FOLDERID_Profile);
}

}  // namespace sorvik::platform
