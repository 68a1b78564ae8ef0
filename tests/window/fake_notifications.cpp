/*
 * Starts a private D-Bus daemon, points this process at it, and answers notification calls there
 * until the object is destroyed. The constructor starts a service thread and waits for it to
 * report, through a promise, whether it registered its object and owns the bus name. Calls then
 * reach on_method on that thread, which appends to the same list that shown() copies out, so both
 * take the mutex. The destructor goes in reverse: loop, thread, daemon, then the environment
 * variable.
 */
#include "fake_notifications.hpp"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

// What WebKit asks of the service: its capabilities, then each notification.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' "
    "direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' "
    "direction='out'/><arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

}  // namespace

FakeNotifications::FakeNotifications(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_address_ = old;
    const auto config = folder / "notifications-bus.conf";
    // With tmpdir the daemon picks the socket's name itself, so the address is known only from
    // what it prints.
    write_file(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=" +
                   folder.string() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
    // Both print options write to standard output, and the reads below expect the address first
    // and the pid second. Because of --fork the started command exits once the daemon is in the
    // background, so pclose does not wait for the bus to end.
    FILE* pipe = popen(
        ("dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1")
            .c_str(),
        "r");
    if (!pipe) return;
    char line[512];
    if (fgets(line, sizeof line, pipe)) address_ = std::string(line, std::strcspn(line, "\n"));
    if (fgets(line, sizeof line, pipe)) bus_pid_ = std::atoi(line);
    pclose(pipe);
    // A missing pid line leaves -1 and an unreadable one gives 0, so both count as failure.
    // Returning here leaves the loop and context null and the thread unstarted, which the
    // destructor checks for.
    if (address_.empty() || bus_pid_ <= 0) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<bool> owned;
    auto ready = owned.get_future();
    thread_ = std::thread([this, owned = std::move(owned)]() mutable {
        // GDBus delivers an object's calls to the context that was the thread's default when it
        // was registered, so this must come before the registration.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        bool ok = false;
        if (bus) {
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
            static const GDBusInterfaceVTable vtable{
                &FakeNotifications::on_method, nullptr, nullptr, {}};
            // The object is registered before the name is requested, so a client that finds the
            // name also finds the object.
            ok = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                                   info->interfaces[0], &vtable, this, nullptr,
                                                   nullptr) != 0;
            g_dbus_node_info_unref(info);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4U),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                ok = ok && result == 1;  // the primary owner
                g_variant_unref(reply);
            } else {
                ok = false;
            }
        }
        g_clear_error(&error);
        // Reported before the loop runs, since g_main_loop_run blocks until the destructor quits
        // it. Calls that arrive in between wait in the context.
        owned.set_value(ok);
        if (ok) g_main_loop_run(loop_);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_pop_thread_default(context_);
    });
    // On a timeout, get() is skipped, as it would block; the object then counts as not serving.
    serving_ = ready.wait_for(std::chrono::seconds(10)) == std::future_status::ready && ready.get();
}

FakeNotifications::~FakeNotifications() {
    if (loop_) {
        // From the service's own context, once it runs: quitting before the loop started would be
        // lost.
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
    }
    // The thread uses the loop, the context and the bus connection until it ends, so it is joined
    // before any of them goes.
    if (thread_.joinable()) thread_.join();
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
    // The check matters: kill with -1 or 0 would signal many processes instead of one.
    if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
    if (old_address_)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::vector<ShownNotification> FakeNotifications::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void FakeNotifications::on_method(GDBusConnection*, const char*, const char*, const char*,
                                  const char* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<FakeNotifications*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
        const char* capabilities[] = {"body", "actions", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "Notify") {
        const char* app = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        // The & formats lend pointers into parameters, so nothing is freed here; the strings are
        // copied when stored. Null skips a value: of the eight, only the first, fourth and fifth
        // are kept.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, nullptr, nullptr, &summary, &body,
                      nullptr, nullptr, nullptr);
        {
            // Stored before the reply is sent, so a caller that has its answer will find the
            // notification in shown().
            std::lock_guard lock(self.mutex_);
            self.shown_.push_back({app, summary, body});
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1U));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "stand-in", "sorvik", "1", "1.2"));
    } else {
        // CloseNotification ends up here and gets an empty reply, so its caller is not left
        // waiting.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}  // namespace sorvik::test
