// Explorer opens the folder with the file selected, the way the desktop's own programs show a
// file; where it cannot select the file, the folder opens alone.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "platform/log_files.hpp"
#include "platform/windows/win_text.hpp"

namespace sorvik::platform {
namespace {

// The shell's calls need COM on the calling thread; a thread that already has it keeps its own.
class ComForThisCall {
  public:
    ComForThisCall()
        : initialised_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComForThisCall() {
        if (initialised_) CoUninitialize();
    }
    ComForThisCall(const ComForThisCall&) = delete;
    ComForThisCall& operator=(const ComForThisCall&) = delete;

  private:
    bool initialised_;
};

struct ItemListFree {
    void operator()(ITEMIDLIST* item) const { ILFree(item); }
};

Result<void> select_in_folder(const std::filesystem::path& file) {
    const std::unique_ptr<ITEMIDLIST, ItemListFree> item(ILCreateFromPathW(file.c_str()));
    if (!item) return make_error("the file cannot be found");
    const HRESULT shown = SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0);
    if (FAILED(shown)) return make_error(windows::error_text(static_cast<DWORD>(shown)));
    return {};
}

Result<void> open_folder(const std::filesystem::path& folder) {
    const auto done = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Above 32 is success; below, one of the codes that GetLastError also holds.
    if (done <= 32) return make_error(windows::error_text(static_cast<DWORD>(done)));
    return {};
}

}  // namespace

Result<void> show_in_file_manager(const std::filesystem::path& file) {
    const ComForThisCall com;
    auto selected = select_in_folder(file);
    if (selected) return {};
    auto opened = open_folder(file.parent_path());
    if (opened) return {};
    return make_error(selected.error() + ", and the folder cannot be opened: " + opened.error());
}

}  // namespace sorvik::platform
