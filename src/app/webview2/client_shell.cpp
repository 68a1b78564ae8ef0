#include "app/webview2/client_shell.hpp"

#include <shlobj.h>

#include <memory>
#include <span>

#include "app/client_window.hpp"
#include "shell/local_origin.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> dashboard_files();
std::span<const EmbeddedFile> floating_nav_scripts();
}  // namespace sorvik::embedded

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
    config.site.files = embedded::dashboard_files();
    config.site.content_security_policy = shell::content_security_policy(
        {std::string(config::kPlatformBaseUrl), std::string(config::kScriptCdnOrigin),
         std::string(config::kAvatarOrigin)});
    config.user_data_folder = webview_profile_folder();
    config.engine = std::move(engine);
    return config;
}

std::string_view floating_nav_script() {
    const auto scripts = embedded::floating_nav_scripts();
    return scripts.empty() ? std::string_view() : scripts.front().bytes;
}

}  // namespace sorvik
