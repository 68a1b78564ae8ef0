// The file manager is asked over the session bus, as the desktop's own programs ask it, so that
// the file comes up selected in the learner's own file manager; where no file manager answers
// there, the folder goes to the desktop's default handler.
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "platform/linux/file_manager.hpp"
#include "platform/log_files.hpp"

extern char** environ;

namespace sorvik::platform {
namespace {

// A file manager started for the call may take a few seconds to come up.
constexpr std::uint64_t kShowItemsTimeoutUs = 10'000'000;

std::string system_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
class BusError {
  public:
    BusError() = default;
    ~BusError() { sd_bus_error_free(&error_); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    sd_bus_error* get() { return &error_; }
    std::string text(int code) const {
        return error_.message != nullptr ? std::string(error_.message) : system_text(-code);
    }

  private:
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

Result<void> show_items(const std::string& uri) {
    sd_bus* raw_bus = nullptr;
    if (const int r = sd_bus_open_user(&raw_bus); r < 0)
        return make_error("no session bus: " + system_text(-r));
    const std::unique_ptr<sd_bus, BusCloser> bus(raw_bus);

    sd_bus_message* raw_call = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &raw_call, "org.freedesktop.FileManager1",
                                           "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
    const std::unique_ptr<sd_bus_message, MessageUnref> call(raw_call);
    if (r >= 0) r = sd_bus_message_append(call.get(), "as", 1, uri.c_str());
    // No start-up notification id: the client has none to hand over.
    if (r >= 0) r = sd_bus_message_append(call.get(), "s", "");
    if (r < 0) return make_error("the file manager's call cannot be made: " + system_text(-r));

    BusError error;
    sd_bus_message* raw_reply = nullptr;
    r = sd_bus_call(bus.get(), call.get(), kShowItemsTimeoutUs, error.get(), &raw_reply);
    const std::unique_ptr<sd_bus_message, MessageUnref> reply(raw_reply);
    if (r < 0) return make_error("no file manager answered: " + error.text(r));
    return {};
}

// The desktop's opener, detached by a shell that ends at once, so that no process is left for
// this one to wait for however long the file manager stays open.
Result<void> open_folder(const std::filesystem::path& folder) {
    static constexpr char kScript[] =
        "command -v xdg-open >/dev/null 2>&1 || exit 127\n"
        "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &\n";
    std::string shell = "/bin/sh", dash_c = "-c", script = kScript, name = "sh",
                folder_text = folder.string();
    char* argv[] = {shell.data(), dash_c.data(),      script.data(),
                    name.data(),  folder_text.data(), nullptr};
    pid_t pid = -1;
    if (const int r = ::posix_spawn(&pid, shell.c_str(), nullptr, nullptr, argv, environ); r != 0)
        return make_error("cannot start the desktop's opener: " + system_text(r));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return make_error("the desktop's opener was lost: " + system_text(errno));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return make_error("xdg-open is not installed");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return make_error("the desktop's opener failed");
    return {};
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string file_uri(const std::filesystem::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : file.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved(byte)) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0xF]);
        }
    }
    return uri;
}

Result<void> show_in_file_manager(const std::filesystem::path& file) {
    auto shown = show_items(file_uri(file));
    if (shown) return {};
    auto opened = open_folder(file.parent_path());
    if (opened) return {};
    return make_error(shown.error() + ", and " + opened.error());
}

}  // namespace sorvik::platform
