#include "log.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "log_file.hpp"

namespace sorvik {
namespace {

// Both live as long as the process and are never destroyed: threads the program leaves running
// may still log while it exits, after the installer has removed its file.
std::mutex& hook_mutex() {
    static auto* const mutex = new std::mutex;
    return *mutex;
}
LogFile* installed = nullptr;

void write_to_stdout(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void log_line(std::string_view text) {
    const std::lock_guard lock(hook_mutex());
    write_to_stdout(text);
    if (installed == nullptr) return;
    if (auto written = installed->append(text, std::chrono::system_clock::now()); !written) {
        installed = nullptr;
        write_to_stdout("Log file off: " + written.error());
    }
}

void install_log_file(LogFile& file) {
    const std::lock_guard lock(hook_mutex());
    installed = &file;
}

void remove_log_file(const LogFile& file) {
    const std::lock_guard lock(hook_mutex());
    if (installed == &file) installed = nullptr;
}

std::optional<std::filesystem::path> current_log_file() {
    const std::lock_guard lock(hook_mutex());
    if (installed == nullptr) return std::nullopt;
    return installed->path();
}

}  // namespace sorvik
