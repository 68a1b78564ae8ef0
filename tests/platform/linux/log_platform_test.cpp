// Where the log lives on Linux, how its file is opened, and how the desktop is asked to show it:
// the file manager on a private session bus, and the default handler where none answers there.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/file_manager.hpp"
#include "platform/log_files.hpp"
#include "support/temp_home.hpp"

namespace sorvik::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Restores one variable of the environment when it goes.
class EnvGuard {
  public:
    // The value is copied because a later setenv() may invalidate the pointer from getenv(). A
    // variable that was unset leaves old_ empty, which the destructor turns back into unset; an
    // empty value stays distinct from that.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) old_ = value;
    }
    ~EnvGuard() { test::set_or_unset_env(name_, old_ ? old_->c_str() : nullptr); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

class LogFolder : public test::TempHomeTest {
  protected:
    // The base fixture looks after HOME; this variable needs a guard of its own because the table
    // below changes it.
    EnvGuard state_home_{"XDG_STATE_HOME"};
};

TEST_F(LogFolder, IsInTheXdgStateHomeAfreshOnEveryCall) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string from_user_db = std::string(user->pw_dir) + "/.local/state/sorvik";
    const struct {
        const char* what;
        const char* state_home;  // nullptr: unset
        const char* home;
        std::optional<fs::path> folder;
    } cases[] = {
        {"absolute XDG_STATE_HOME", "/x/state", "/h", "/x/state/sorvik"},
        {"relative XDG_STATE_HOME is ignored", "x/state", "/h", "/h/.local/state/sorvik"},
        {"empty XDG_STATE_HOME is ignored", "", "/h", "/h/.local/state/sorvik"},
        {"no XDG_STATE_HOME", nullptr, "/h", "/h/.local/state/sorvik"},
        {"no HOME: the user database", nullptr, nullptr, from_user_db},
    };
    for (const auto& c : cases) {
        test::set_or_unset_env("XDG_STATE_HOME", c.state_home);
        test::set_or_unset_env("HOME", c.home);
        EXPECT_EQ(log_folder(), c.folder) << c.what;
    }
}

TEST_F(LogFolder, TheFileIsTheOwnersAndStaysOutOfStartedPrograms) {
    const fs::path path = home_.root() / "sorvik.log";
    auto file = open_for_appending(path);
    ASSERT_TRUE(file.ok()) << file.error();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The flag belongs to the descriptor, so it is read while the file is still open. With it set,
    // exec closes the descriptor and a started program does not inherit the log.
    EXPECT_NE(::fcntl(::fileno(file->get()), F_GETFD) & FD_CLOEXEC, 0);

    auto refused = open_for_appending(home_.root() / "no such folder" / "sorvik.log");
    ASSERT_FALSE(refused.ok());
    // The error is the bare system text, without the path, and the missing parent folder is not
    // created on the way.
    EXPECT_EQ(refused.error(), "No such file or directory");
}

TEST(FileUri, PercentEncodesEveryByteButTheUnreservedAndTheSlash) {
    EXPECT_EQ(file_uri("/home/ann/.local/state/sorvik/sorvik.log"),
              "file:///home/ann/.local/state/sorvik/sorvik.log");
    // Encoding goes byte by byte over the UTF-8, so C3 A9 becomes %C3%A9. A space becomes %20
    // rather than a plus, and a literal percent sign becomes %25, while ~ and _ stay.
    EXPECT_EQ(file_uri("/home/J\xC3\xA9r\xC3\xB4me Doe/a#b%c?d&e+f~g_h"),
              "file:///home/J%C3%A9r%C3%B4me%20Doe/a%23b%25c%3Fd%26e%2Bf~g_h");
}

// A session bus of the test's own, so that nothing reaches the desktop of whoever runs it, and
// with no services to start: a file manager installed on the machine stays out of it.
class PrivateSessionBus {
  public:
    // Any failure here leaves address_ empty or pid_ not positive, which ok() reports; a
    // constructor cannot use ASSERT. The environment is changed only once an address has been
    // read.
    explicit PrivateSessionBus(const fs::path& folder) {
        const fs::path config = folder / "bus.conf";
        // The socket is made inside the given folder. The allow rules are needed because the
        // daemon otherwise refuses to let clients own names or send to each other, and the fake
        // file manager does both.
        test::write_file(
            config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
            "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=" +
                folder.string() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                "<allow own=\"*\"/></policy>"
                "</busconfig>\n");
        // Both print options write to descriptor 1, the pipe, the address first and the process id
        // second; the two reads below rely on that order.
        FILE* pipe = popen(("dbus-daemon --config-file=" + config.string() +
                            " --fork --print-address=1 --print-pid=1")
                               .c_str(),
                           "r");
        if (!pipe) return;
        char line[512];
        if (fgets(line, sizeof line, pipe))
            address_ = std::string(line).substr(0, std::strlen(line) - 1);
        if (fgets(line, sizeof line, pipe)) pid_ = std::atoi(line);
        // With --fork the started command ends while the daemon lives on as a separate process, so
        // pclose() does not wait for the daemon and the destructor has to stop it by pid_.
        pclose(pipe);
        if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateSessionBus() {
        // The test for a positive id matters: kill() with -1 would signal every process the user
        // may signal, and with 0 the test's own process group.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    bool ok() const { return !address_.empty() && pid_ > 0; }

  private:
    // Initialised before the constructor body replaces the variable, so it holds the old address,
    // and it puts that back after the destructor body has signalled the daemon.
    EnvGuard address_guard_{"DBUS_SESSION_BUS_ADDRESS"};
    std::string address_;
    pid_t pid_ = -1;
};

// A file manager on the bus that keeps the addresses it is asked to show.
class FakeFileManager {
  public:
    // Each failed step returns before the thread starts, so a joinable thread means that the whole
    // setup worked. The object is registered before the name is requested, so whoever finds the
    // name finds the object too.
    FakeFileManager() {
        // Static because sd-bus refers to the table for as long as the object is registered. The
        // signature "ass" is an array of strings followed by one string.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ShowItems", "ass", "", show_items, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        if (sd_bus_open_user(&bus_) < 0) return;
        if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", vtable, this) < 0)
            return;
        if (sd_bus_request_name(bus_, "org.freedesktop.FileManager1", 0) < 0) return;
        // From here on the bus connection belongs to this thread, as sd-bus connections are not
        // thread-safe; the destructor touches it again only after the join.
        serving_ = std::thread([this] {
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (!stop_ && std::chrono::steady_clock::now() < deadline) {
                // A result of 0 means nothing is pending, and only then does the thread wait. The
                // wait is bounded at 50,000 microseconds, so stop_ is looked at again within about
                // 50 ms even on a silent bus.
                if (sd_bus_process(bus_, nullptr) == 0) sd_bus_wait(bus_, 50'000);
            }
        });
    }
    ~FakeFileManager() {
        stop_ = true;
        if (serving_.joinable()) serving_.join();
        sd_bus_flush_close_unref(bus_);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool ok() const { return serving_.joinable(); }
    // Returns a copy made under the lock, since the serving thread may append at the same time.
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

  private:
    // Runs on the serving thread; self is the pointer given at registration. The arguments must be
    // read in the order of the signature, and a negative return reaches the caller as an error.
    static int show_items(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& manager = *static_cast<FakeFileManager*>(self);
        char** uris = nullptr;
        const char* startup_id = nullptr;
        if (int r = sd_bus_message_read_strv(call, &uris); r < 0) return r;
        if (int r = sd_bus_message_read(call, "s", &startup_id); r < 0) return r;
        {
            std::lock_guard lock(manager.mutex_);
            // The string array belongs to this function, so each string is freed once copied and
            // the array after the loop. startup_id points into the message and must not be freed.
            for (char** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
                manager.asked_.emplace_back(*uri);
                std::free(*uri);
            }
            std::free(uris);
        }
        // The reply goes out after the addresses are stored, so a caller that waited for it finds
        // them in asked().
        return sd_bus_reply_method_return(call, "");
    }

    sd_bus* bus_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread serving_;
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

class ShowInFileManager : public test::TempHomeTest {
  protected:
    void SetUp() override { ASSERT_TRUE(bus_.ok()) << "no dbus-daemon"; }

    // An xdg-open of the test's own, first on PATH, that writes down what it was given.
    fs::path fake_opener() {
        // The path of the output file is written into the script. printf '%s' adds no line feed,
        // so the text can be compared exactly, and without the execute permission the script could
        // not be run.
        const fs::path bin = home_.root() / "bin";
        test::write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" +
                                               (home_.root() / "opened").string() + "\"\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        return bin;
    }

    // The opener is a separate process that may still be running when the call returns, so its
    // file is polled. Empty text counts as not yet, because the shell creates the file before
    // printf writes to it; running out of time gives an empty string.
    std::string opened_within(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto text = test::read_file(home_.root() / "opened");
            if (!text.empty()) return text;
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }

    // Members go before the base fixture does, so the bus is told to stop while the folder holding
    // its socket is still managed by home_.
    PrivateSessionBus bus_{home_.root()};
    EnvGuard path_{"PATH"};
};

TEST_F(ShowInFileManager, AsksTheFileManagerOnTheSessionBusToSelectTheFile) {
    // The constructor has requested the bus name by the time it returns, so the call below cannot
    // come too early.
    FakeFileManager manager;
    ASSERT_TRUE(manager.ok());
    const fs::path file = home_.root() / "J\xC3\xA9r\xC3\xB4me's state" / "sorvik.log";
    const auto shown = show_in_file_manager(file);
    ASSERT_TRUE(shown.ok()) << shown.error();
    // Comparing the whole list also shows that the file manager was asked exactly once.
    EXPECT_EQ(manager.asked(), std::vector<std::string>{file_uri(file)});
}

TEST_F(ShowInFileManager, WithoutAFileManagerOnTheBusTheDefaultHandlerOpensTheFolder) {
    // No FakeFileManager exists here, so nobody owns the name on the private bus. The handler is
    // given the folder as a plain path, not the file and not a URI.
    const fs::path folder = home_.root() / "state folder";
    ::setenv("PATH", (fake_opener().string() + ":/usr/bin:/bin").c_str(), 1);
    const auto shown = show_in_file_manager(folder / "sorvik.log");
    ASSERT_TRUE(shown.ok()) << shown.error();
    EXPECT_EQ(opened_within(5s), folder.string());

    // Neither: the reasons of both.
    ::setenv("PATH", (home_.root() / "nothing").c_str(), 1);
    const auto refused = show_in_file_manager(folder / "sorvik.log");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("no file manager answered: ", 0), 0u) << refused.error();
    EXPECT_TRUE(refused.error().ends_with(", and xdg-open is not installed")) << refused.error();
}

}  // namespace
}  // namespace sorvik::platform
