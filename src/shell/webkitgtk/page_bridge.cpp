/*
 * Carries text between a page and the protocol. A message posted in the bridge world raises a
 * signal on the content manager; on_message wraps WebKit's reply object in a sender and passes
 * text and sender to handle_page_message. Whoever calls the sender, then or later, settles the
 * page's promise on the main thread. The signal holds a plain pointer to Impl, so the destructor
 * disconnects it before Impl is freed.
 */
#include "shell/webkitgtk/page_bridge.hpp"

#include <exception>
#include <optional>
#include <span>
#include <string_view>

#include "embedded_file.hpp"
#include "log.hpp"
#include "shell/local_origin.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/local_scheme.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> webkitgtk_bridge_scripts();
}

namespace sorvik::shell::gtk {
namespace {

constexpr const char* kHandlerName = "sorvik";
constexpr const char* kBridgeWorld = "sorvik-bridge";
// The part after "::" must equal kHandlerName, or the messages of the registered handler would not
// reach on_message.
constexpr const char* kSignal = "script-message-with-reply-received::sorvik";

// A path that is not embedded gives an empty text, not an error.
std::string bridge_script(std::string_view path) {
    const EmbeddedFile* file = find_embedded(embedded::webkitgtk_bridge_scripts(), path);
    return file ? std::string(file->bytes) : std::string();
}

struct BytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes) g_bytes_unref(bytes);
    }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

// The sender may go on any thread (a command's worker), but WebKit's objects may be released only
// on the main thread: the last reference is handed there.
template <typename T, typename Unref>
std::shared_ptr<T> released_on_main(T* object, Unref unref, MainThread main) {
    // The deleter runs on whichever thread drops the last copy. It carries the bare pointer to the
    // main thread, so the unref happens at once there and is queued from anywhere else.
    return std::shared_ptr<T>(object, [unref, main](T* held) {
        main.run([unref, held] { unref(held); });
    });
}

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const {
        webkit_script_message_reply_unref(reply);
    }
};

// Moves one answer back into the page's pending promise, on the main thread.
AnswerSender answer_to_page(WebKitScriptMessageReply* reply, JSCValue* value, MainThread main) {
    // References of our own, because the answer may come long after the signal handler has
    // returned and WebKit has let go of its arguments.
    auto held_reply = released_on_main(webkit_script_message_reply_ref(reply), ReplyUnref{}, main);
    // Only the context is kept, not the message value: the answer's string has to be created in
    // it.
    auto held_context = released_on_main(
        static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))), GObjectUnref{}, main);
    // On a worker thread this only copies the two shared pointers and moves the text; WebKit's
    // objects are first used inside the inner closure.
    return [held_reply, held_context, main](Result<std::string> result) {
        main.run([reply = held_reply, context = held_context, result = std::move(result)] {
            // A value resolves the page's promise; an error rejects it with the error's text.
            if (result) {
                auto value = adopt(jsc_value_new_string(context.get(), result.value().c_str()));
                webkit_script_message_reply_return_value(reply.get(), value.get());
            } else {
                webkit_script_message_reply_return_error_message(reply.get(),
                                                                 result.error().c_str());
            }
        });
    };
}

}  // namespace

// Lives on the heap because its address is the signal's data and must stay the same until the
// handler is disconnected.
struct PageBridge::Impl {
    // Borrowed: no reference is taken, so the manager must outlive the bridge, whose destructor
    // still uses it.
    WebKitUserContentManager* manager;
    MainThread main;
    PageCallHandler calls;
    PageEventSink events;
    // Zero means not connected; GLib's handler ids are greater than zero.
    gulong signal_id = 0;

    // Only moves text: the protocol decides everything else. Nothing may leave this handler by
    // exception: it would end the program inside GLib.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
        auto& self = *static_cast<Impl*>(data);
        try {
            AnswerSender send = answer_to_page(reply, value, self.main);
            // Anything but a string goes on as nullopt, so the protocol can tell it apart:
            // converted to text, the number 5 would look the same as the string "5".
            if (!jsc_value_is_string(value)) {
                handle_page_message(std::nullopt, self.calls, self.events, std::move(send));
                return TRUE;
            }
            // As bytes with their length, so a NUL inside the text reaches the decoder too.
            const BytesPtr bytes(jsc_value_to_string_as_bytes(value));
            gsize size = 0;
            // Empty bytes may come with a null pointer; the text then becomes "" with size 0.
            const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
            handle_page_message(std::string_view(text ? text : "", size), self.calls, self.events,
                                std::move(send));
        } catch (const std::exception& e) {
            log_line(std::string("Page call failed: ") + e.what());
        }
        // Tells WebKit the message is handled and that the reply may come later through the
        // sender.
        return TRUE;
    }
};

PageBridge::PageBridge(WebKitUserContentManager* manager, MainThread main_thread,
                       PageCallHandler calls, PageEventSink events)
    : impl_(
          std::make_unique<Impl>(Impl{manager, main_thread, std::move(calls), std::move(events)})) {
    // Registered in the bridge world only, so a page's own scripts do not see the handler.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                           kBridgeWorld);
    impl_->signal_id =
        g_signal_connect(manager, kSignal, G_CALLBACK(Impl::on_message), impl_.get());

    // Who may call: both scripts go only into the top frame of the program's own pages.
    const std::string pattern = local_pages_pattern(kLocalOrigin);
    // WebKit reads the list up to the null entry.
    const char* const local_only[] = {pattern.c_str(), nullptr};
    const std::string isolated = bridge_script("/isolated_world.js");
    const std::string page(page_world_script());
    auto isolated_script = webkit_user_script_new_for_world(
        isolated.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, local_only, nullptr);
    // Names no world, so it runs in the page's own one, where page scripts can use what it
    // defines.
    auto page_script =
        webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_only, nullptr);
    webkit_user_content_manager_add_script(manager, isolated_script);
    webkit_user_content_manager_add_script(manager, page_script);
    // The manager keeps its own references to the scripts.
    webkit_user_script_unref(isolated_script);
    webkit_user_script_unref(page_script);
}

PageBridge::~PageBridge() {
    // After this no message can reach Impl. Senders still waiting hold nothing of it, so a late
    // answer can still be delivered.
    if (impl_->signal_id) g_signal_handler_disconnect(impl_->manager, impl_->signal_id);
}

}  // namespace sorvik::shell::gtk
