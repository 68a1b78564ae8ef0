#include "shell/webview2/engine.hpp"

#include <filesystem>
#include <memory>

#include "platform/windows/win_text.hpp"

namespace sorvik::shell::webview2 {
namespace {

std::filesystem::path program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

// The loader stays loaded for the rest of the process: the runtime's objects call back into it.
struct Loader {
    decltype(&GetAvailableCoreWebView2BrowserVersionString) runtime_version = nullptr;
    decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
};

}  // namespace

Result<Engine> load_engine() {
    const std::filesystem::path file = program_folder() / kLoaderFile;
    // Only that file: a name alone would let the system's search path choose.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return make_error("Could not load " + file.string() + ": " +
                          platform::windows::last_error_text());
    auto loader = std::make_shared<Loader>();
    // The SDK's header declares both functions; their types are taken from there.
    loader->runtime_version = reinterpret_cast<decltype(loader->runtime_version)>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
    loader->create_environment = reinterpret_cast<decltype(loader->create_environment)>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!loader->runtime_version || !loader->create_environment)
        return make_error(file.string() + " is not the WebView2 loader this program was built with");

    Engine engine;
    engine.runtime_version = [loader]() -> Result<std::string> {
        RuntimeText version;
        const HRESULT result = loader->runtime_version(nullptr, version.put());
        if (FAILED(result)) return make_error(hresult_text(result));
        // Success with no version is how the loader says that no runtime is installed.
        if (version.view().empty()) return make_error("no WebView2 Runtime is installed");
        return version.utf8();
    };
    engine.create_environment = [loader](const std::wstring& user_data_folder,
                                         ICoreWebView2EnvironmentOptions* options,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
        return loader->create_environment(nullptr, user_data_folder.c_str(), options, done);
    };
    return engine;
}

}  // namespace sorvik::shell::webview2
