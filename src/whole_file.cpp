#include "whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

namespace sorvik {
namespace {

// The name as UTF-8, whatever the system's own encoding of names; a Windows name that is not
// valid UTF-16 cannot be converted and is left out rather than thrown over.
std::string shown_name(const std::filesystem::path& path) {
    try {
        const std::u8string name = path.u8string();
        return std::string(name.begin(), name.end());
    } catch (const std::exception&) {
        return "a file";
    }
}

Error read_error(const std::filesystem::path& path, int error) {
    const std::error_code cause(error, std::generic_category());
    return Error{"Cannot read " + shown_name(path) + ": " + cause.message(), cause};
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // Stream iterators throw on a read error (reading a folder is one); stdio reports it instead.
    errno = 0;
#ifdef _WIN32
    // Windows paths are UTF-16; the narrow fopen would go through the ANSI code page.
    const std::unique_ptr<std::FILE, Closer> file(_wfopen(path.c_str(), L"rb"));
#else
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
#endif
    if (!file) return read_error(path, errno);
    std::string content;
    char buffer[16384];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, got);
        if (got == sizeof buffer) continue;
        if (std::ferror(file.get())) return read_error(path, errno != 0 ? errno : EIO);
        return content;
    }
}

Result<void> remove_whole_file(const std::filesystem::path& path, std::string_view what) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec) || ec) return {};
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        return make_error("Failed to remove " + std::string(what) + ": " +
                          std::make_error_code(std::errc::is_a_directory).message());
    }
    fs::remove(path, ec);
    if (ec == std::errc::permission_denied) {
        // Some systems refuse to delete a read-only file; the file is ours to remove anyway.
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
        ec.clear();
        fs::remove(path, ec);
    }
    if (!ec) return {};
    return make_error("Failed to remove " + std::string(what) + ": " + ec.message());
}

}  // namespace sorvik
