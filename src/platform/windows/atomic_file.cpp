#include <windows.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "platform/platform.hpp"
#include "platform/windows/win_text.hpp"

namespace sorvik::platform {
namespace {

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close() {
        if (!valid()) return true;
        const bool ok = CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

  private:
    HANDLE handle_;
};

// A name no other writer picks: the target's name, hidden by a leading dot, with random hex.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
    std::array<std::byte, 8> bytes{};
    if (!fill_random(bytes)) {
        bytes = std::bit_cast<std::array<std::byte, 8>>(
            (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) | GetTickCount());
    }
    std::wstring suffix;
    for (std::byte b : bytes) {
        wchar_t hex[3];
        std::swprintf(hex, 3, L"%02x", static_cast<unsigned>(b));
        suffix += hex;
    }
    return target.parent_path() / (L"." + target.filename().wstring() + L"." + suffix + L".tmp");
}

Error fail_and_remove(const std::filesystem::path& temp) {
    const DWORD code = GetLastError();
    DeleteFileW(temp.c_str());
    return make_error(windows::error_text(code));
}

bool write_all(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0)
            return false;
        content.remove_prefix(written);
    }
    return true;
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view content) {
    const std::filesystem::path temp = temp_path_for(target);
    {
        FileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return make_error(windows::last_error_text());
        if (!write_all(file.get(), content) || !FlushFileBuffers(file.get()) || !file.close()) {
            const DWORD code = GetLastError();
            file.close();
            DeleteFileW(temp.c_str());
            return make_error(windows::error_text(code));
        }
    }

    // A rename within the folder replaces the store in one step; it fails, leaving the store as it
    // was, while another process holds the store open without delete sharing. ReplaceFileW would
    // keep the old file's attributes, which a plain data file does not need, and some of its
    // implementations leave a backup file behind when it fails.
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail_and_remove(temp);
    }
    return {};
}

}  // namespace sorvik::platform
