#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.hpp"

namespace sorvik::platform {
namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // close() can report a delayed write error, so its result matters for the data file.
    bool close() {
        if (fd_ < 0) return true;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

  private:
    int fd_;
};

Error system_error(int code) {
    return make_error(std::error_code(code, std::generic_category()).message());
}

std::uint64_t random_suffix(unsigned attempt) {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
        return value;
    }
    // Uniqueness is enforced by O_EXCL; the name only needs to rarely collide.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(ticks) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
           attempt;
}

constexpr std::size_t kSuffixDigits = 16;

// ".<target's name>.<16 lower-case hex digits>": hidden by the leading dot, and a name the start-up
// clean-up can tell from every file the learner or another program keeps there.
std::string temp_name(const std::string& target_name, std::uint64_t suffix) {
    char digits[kSuffixDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(suffix));
    return "." + target_name + "." + digits;
}

bool is_temp_name(std::string_view name, std::string_view target_name) {
    const std::size_t prefix = 1 + target_name.size() + 1;
    if (name.size() != prefix + kSuffixDigits || name.front() != '.' ||
        name.substr(1, target_name.size()) != target_name || name[prefix - 1] != '.')
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A new file beside the target. Created with 0666 so the umask gives the store the same mode a
// plain create would.
int create_temp(const std::filesystem::path& target, std::filesystem::path& temp) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = target.parent_path() / temp_name(target.filename().string(), random_suffix(attempt));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable. The new content is already in place when this runs, so a
// failure here is not reported as a failed write.
void sync_folder(const std::filesystem::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view content) {
    std::filesystem::path temp;
    Fd file(create_temp(target, temp));
    if (!file.valid()) return system_error(errno);
    if (!write_all(file.get(), content) || ::fsync(file.get()) != 0 || !file.close() ||
        ::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        file.close();
        ::unlink(temp.c_str());
        return system_error(code);
    }
    sync_folder(target.parent_path());
    return {};
}

std::size_t remove_interrupted_writes(const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const std::string target_name = target.filename().string();
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code type_ec;
        if (is_temp_name(it->path().filename().string(), target_name) &&
            it->symlink_status(type_ec).type() == fs::file_type::regular)
            stale.push_back(it->path());
    }
    std::size_t removed = 0;
    for (const fs::path& path : stale)
        if (::unlink(path.c_str()) == 0) ++removed;
    return removed;
}

}  // namespace sorvik::platform
