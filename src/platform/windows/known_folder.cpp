#include <windows.h>

#include <shlobj.h>

#include <memory>

#include "platform/platform.hpp"

namespace sorvik::platform {
namespace {

struct CoTaskMemDeleter {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};

}  // namespace

std::optional<std::filesystem::path> user_data_root() {
    wchar_t* raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
    // The buffer is the caller's to free even when the call fails.
    std::unique_ptr<wchar_t, CoTaskMemDeleter> buffer(raw);
    if (FAILED(hr) || !buffer) return std::nullopt;
    // Built from the UTF-16 units as they are: a name with an unpaired surrogate must still name
    // the same folder, which any conversion through UTF-8 would break.
    return std::filesystem::path(std::wstring(buffer.get(), lstrlenW(buffer.get())));
}

}  // namespace sorvik::platform
