#include "app/webview2/client_shell.hpp"

#include <shlobj.h>

#include <memory>

#include "app/client_window.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik {
namespace {

// "%LOCALAPPDATA%\sorvik\WebView2": the runtime's cache and storage stay on this machine, where
// the roaming folder would carry them along between machines. Empty when the system cannot say,
// and the runtime takes a folder of its own.
std::filesystem::path webview_profile_folder() {
    wchar_t* raw = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> folder(raw, &CoTaskMemFree);
    if (FAILED(found) || !folder) return {};
    return std::filesystem::path(folder.get()) / L"sorvik" / L"WebView2";
}

}  // namespace

shell::webview2::ShellConfig client_shell_config(shell::webview2::Engine engine) {
    shell::webview2::ShellConfig config;
    config.app_id = std::string(config::kAppId);
    config.window = client_window_spec();
    config.site = dashboard_site();
    config.user_data_folder = webview_profile_folder();
    config.platform_origin = std::string(config::kPlatformBaseUrl);
    config.engine = std::move(engine);
    return config;
}

}  // namespace sorvik
