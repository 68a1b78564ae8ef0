#include <windows.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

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

constexpr std::size_t kSuffixDigits = 16;
constexpr std::wstring_view kTempEnd = L".tmp";

// A name no other writer picks: ".<target's name>.<16 lower-case hex digits>.tmp", hidden by the
// leading dot, and a name the start-up clean-up can tell from every file the learner or another
// program keeps there.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
    std::array<std::byte, kSuffixDigits / 2> bytes{};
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
    return target.parent_path() /
           (L"." + target.filename().wstring() + L"." + suffix + std::wstring(kTempEnd));
}

bool is_temp_name(std::wstring_view name, std::wstring_view target_name) {
    const std::size_t prefix = 1 + target_name.size() + 1;
    if (name.size() != prefix + kSuffixDigits + kTempEnd.size() || name.front() != L'.' ||
        name.substr(1, target_name.size()) != target_name || name[prefix - 1] != L'.' ||
        name.substr(prefix + kSuffixDigits) != kTempEnd)
        return false;
    const std::wstring_view digits = name.substr(prefix, kSuffixDigits);
    return std::all_of(digits.begin(), digits.end(), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
    });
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

std::size_t remove_interrupted_writes(const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const std::wstring target_name = target.filename().wstring();
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code type_ec;
        if (is_temp_name(it->path().filename().wstring(), target_name) &&
            it->symlink_status(type_ec).type() == fs::file_type::regular)
            stale.push_back(it->path());
    }
    std::size_t removed = 0;
    for (const fs::path& path : stale)
        if (DeleteFileW(path.c_str())) ++removed;
    return removed;
}

}  // namespace sorvik::platform
