#include "time/time_store.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "data_dir.hpp"
#include "platform/platform.hpp"
#include "text/unicode_text.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string system_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

Result<fs::path> store_path() {
    auto dir = app_data_dir();
    if (!dir) return make_error(dir.error());
    return *dir / "time_data.json";
}

FileHandle open_for_reading(const fs::path& path) {
#ifdef _WIN32
    return FileHandle(_wfopen(path.c_str(), L"rb"));
#else
    return FileHandle(std::fopen(path.c_str(), "rb"));
#endif
}

// The error is the system's text.
Result<std::string> read_whole_file(const fs::path& path) {
    errno = 0;
    FileHandle file = open_for_reading(path);
    if (!file) return make_error(system_text(errno));
    std::string content;
    char buffer[16384];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, got);
        if (got == sizeof buffer) continue;
        if (std::ferror(file.get())) return make_error(system_text(errno != 0 ? errno : EIO));
        return content;
    }
}

// Nothing when there is no store: a store whose existence cannot even be queried counts as
// absent.
Result<std::optional<LocalTimeData>> read_store(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec) || ec) return std::optional<LocalTimeData>();
    auto text = read_whole_file(path);
    if (!text) return make_error("Failed to read time data: " + text.error());
    if (!is_well_formed_utf8(*text)) {
        return make_error("Failed to read time data: stream did not contain valid UTF-8");
    }
    auto parsed = parse_local_time_data(*text);
    if (!parsed) return make_error("Failed to parse time data: " + parsed.error());
    return std::optional<LocalTimeData>(std::move(parsed).value());
}

Result<void> write_store(const fs::path& path, const LocalTimeData& data) {
    auto text = to_store_json(data);
    if (!text) return make_error("Failed to serialize time data: " + text.error());
    auto written = platform::write_file_atomically(path, *text);
    if (!written) return make_error("Failed to write time data: " + written.error());
    return {};
}

// What stays of `stored` once `uploaded` has reached the server: each uploaded session takes out
// at most one equal stored session, so a session recorded twice on purpose survives once.
LocalTimeData without_uploaded(LocalTimeData stored, const LocalTimeData& uploaded,
                               std::uint64_t now) {
    for (const TimeSession& sent : uploaded.sessions) {
        auto it = std::find(stored.sessions.begin(), stored.sessions.end(), sent);
        if (it != stored.sessions.end()) stored.sessions.erase(it);
    }
    stored.total_unsync_time = stored.total_unsync_time > uploaded.total_unsync_time
                                   ? stored.total_unsync_time - uploaded.total_unsync_time
                                   : 0;
    stored.last_sync = now;
    return stored;
}

}  // namespace

Result<void> TimeStore::save(const LocalTimeData& data) {
    std::lock_guard lock(mutex_);
    auto dir = app_data_dir();
    if (!dir) return make_error(dir.error());
    std::error_code ignored;
    // A folder that cannot be created makes the write below fail with the reason.
    fs::create_directories(*dir, ignored);
    return write_store(*dir / "time_data.json", data);
}

Result<std::optional<LocalTimeData>> TimeStore::load() {
    std::lock_guard lock(mutex_);
    auto path = store_path();
    if (!path) return make_error(path.error());
    return read_store(*path);
}

Result<void> TimeStore::remove() {
    std::lock_guard lock(mutex_);
    auto path = store_path();
    if (!path) return make_error(path.error());
    std::error_code ec;
    if (!fs::exists(*path, ec) || ec) return {};
    if (fs::is_directory(fs::symlink_status(*path, ec))) {
        return make_error("Failed to remove time data: " +
                          std::make_error_code(std::errc::is_a_directory).message());
    }
    fs::remove(*path, ec);
    if (ec == std::errc::permission_denied) {
        // Some systems refuse to delete a read-only file; the store is ours to remove anyway.
        std::error_code ignored;
        fs::permissions(*path, fs::perms::owner_write, fs::perm_options::add, ignored);
        ec.clear();
        fs::remove(*path, ec);
    }
    if (!ec) return {};
    return make_error("Failed to remove time data: " + ec.message());
}

Result<void> TimeStore::clear_after_upload(const LocalTimeData& uploaded, std::uint64_t now) {
    std::lock_guard lock(mutex_);
    auto path = store_path();
    if (!path) return make_error(path.error());
    const auto stored = read_store(*path);
    LocalTimeData next;
    if (stored && stored->has_value() && **stored != uploaded) {
        // A save landed while the upload was under way: keep what it added.
        next = without_uploaded(**stored, uploaded, now);
    } else {
        // The store holds what was sent, nothing, or nothing readable: clear it.
        next.device_id = uploaded.device_id;
        next.last_sync = now;
    }
    return write_store(*path, next);
}

}  // namespace sorvik
