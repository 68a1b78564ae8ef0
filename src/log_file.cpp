#include "log_file.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "log.hpp"
#include "log_redaction.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogFileName = "sorvik.log";
// Larger than any line (log_file_text bounds the text), so that each line leaves in one write and
// lines of two runs appending at once stay whole.
constexpr std::size_t kWriteBuffer = 16384;

// For error texts: the path as UTF-8, or words when the system's form cannot be converted.
std::string shown(const fs::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (...) {
        return "the log file";
    }
}

Error failed(std::string_view what, const fs::path& path, const std::error_code& cause) {
    return Error{std::string(what) + " " + shown(path) + ": " + cause.message(), cause};
}

}  // namespace

std::string utc_time_stamp(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(at);
    const auto day = floor<days>(ms);
    const year_month_day date(day);
    const hh_mm_ss time(ms - day);
    char text[48];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

Result<LogFile> LogFile::open(const fs::path& folder, std::uintmax_t max_bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return failed("cannot create", folder, ec);
    const fs::path path = folder / kLogFileName;
    auto file = platform::open_for_appending(path);
    if (!file) return failed("cannot open", path, file.cause());
    std::setvbuf(file->get(), nullptr, _IOFBF, kWriteBuffer);
    // A device or anything else without a size starts at none.
    const std::uintmax_t size = fs::file_size(path, ec);
    return LogFile(path, std::move(*file), ec ? 0 : size, max_bytes);
}

LogFile::LogFile(fs::path path, platform::AppendingFile file, std::uintmax_t size,
                 std::uintmax_t max_bytes)
    : path_(std::move(path)), file_(std::move(file)), size_(size), max_bytes_(max_bytes) {}

fs::path LogFile::older(int n) const {
    return path_.parent_path() / ("sorvik." + std::to_string(n) + ".log");
}

Result<void> LogFile::append(std::string_view text, std::chrono::system_clock::time_point at) {
    if (!file_) return make_error("the log file is closed");
    std::string line = utc_time_stamp(at);
    line.push_back(' ');
    line.append(log_file_text(text));
    line.push_back('\n');
    if (size_ > 0 && size_ + line.size() > max_bytes_) {
        if (auto shifted = shift(); !shifted) {
            file_.reset();
            return shifted;
        }
    }
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), file_.get()) == line.size() &&
                         std::fflush(file_.get()) == 0;
    if (!written) {
        const std::error_code cause(errno != 0 ? errno : EIO, std::generic_category());
        file_.reset();
        return failed("cannot write", path_, cause);
    }
    size_ += line.size();
    return {};
}

// Closed first: Windows does not rename a file that is open.
Result<void> LogFile::shift() {
    file_.reset();
    for (int n = kOlderFilesKept; n >= 1; --n) {
        const fs::path from = n == 1 ? path_ : older(n - 1);
        const fs::path to = older(n);
        std::error_code ec;
        if (!fs::exists(from, ec)) continue;
        fs::remove(to, ec);
        if (ec) return failed("cannot remove", to, ec);
        fs::rename(from, to, ec);
        if (ec) return failed("cannot rename", from, ec);
    }
    auto reopened = platform::open_for_appending(path_);
    if (!reopened) return failed("cannot open", path_, reopened.cause());
    file_ = std::move(*reopened);
    std::setvbuf(file_.get(), nullptr, _IOFBF, kWriteBuffer);
    size_ = 0;
    return {};
}

LogToFile::LogToFile(const std::optional<fs::path>& folder, std::uintmax_t max_bytes) {
    if (!folder) {
        log_line("Log file off: the system names no folder for it");
        return;
    }
    auto opened = LogFile::open(*folder, max_bytes);
    if (!opened) {
        log_line("Log file off: " + opened.error());
        return;
    }
    file_.emplace(std::move(*opened));
    install_log_file(*file_);
}

LogToFile::~LogToFile() {
    if (file_) remove_log_file(*file_);
}

}  // namespace sorvik
