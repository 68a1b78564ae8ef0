// The desktop's notification service, played by the test: a session bus of the test's own (so
// nothing reaches the desktop of whoever runs it) on which this object owns
// org.freedesktop.Notifications and writes down each notification it is asked to show. It serves
// from a thread of its own, so that a caller on the main thread waiting for its answer is answered.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace sorvik::test {

struct ShownNotification {
    std::string app;
    std::string summary;
    std::string body;
};

class FakeNotifications {
  public:
    // `folder`: where the bus keeps its socket and configuration. Sets DBUS_SESSION_BUS_ADDRESS
    // for this process until the object goes: make it before anything connects to a bus.
    explicit FakeNotifications(const std::filesystem::path& folder);
    ~FakeNotifications();
    FakeNotifications(const FakeNotifications&) = delete;
    FakeNotifications& operator=(const FakeNotifications&) = delete;

    bool ok() const { return serving_; }
    std::vector<ShownNotification> shown() const;

  private:
    static void on_method(GDBusConnection*, const char*, const char*, const char*,
                          const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);

    std::optional<std::string> old_address_;
    std::string address_;
    int bus_pid_ = -1;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    bool serving_ = false;
    mutable std::mutex mutex_;
    std::vector<ShownNotification> shown_;
};

}  // namespace sorvik::test
