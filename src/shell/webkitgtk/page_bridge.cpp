#include "shell/webkitgtk/page_bridge.hpp"

#include <atomic>
#include <exception>
#include <span>
#include <string_view>
#include <variant>

#include "command_router.hpp"
#include "embedded_file.hpp"
#include "log.hpp"
#include "shell/bridge_message.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/local_scheme.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> webkitgtk_bridge_scripts();
}

namespace sorvik::shell::gtk {
namespace {

constexpr const char* kHandlerName = "sorvik";
constexpr const char* kBridgeWorld = "sorvik-bridge";
constexpr const char* kSignal = "script-message-with-reply-received::sorvik";

std::string bridge_script(std::string_view path) {
    const EmbeddedFile* file = find_embedded(embedded::webkitgtk_bridge_scripts(), path);
    return file ? std::string(file->bytes) : std::string();
}

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const {
        webkit_script_message_reply_unref(reply);
    }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

struct BytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes) g_bytes_unref(bytes);
    }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

// Owns the page's pending promise. Whatever happens to the command, the page gets exactly one
// answer: the first one given, or an error when the answer is dropped unsent.
class PendingReply {
  public:
    PendingReply(MainThread main, WebKitScriptMessageReply* reply, JSCContext* context)
        : main_(main), reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}

    ~PendingReply() {
        if (!answered_.exchange(true))
            finish(make_error("the command ended without an answer"), std::move(reply_),
                   std::move(context_));
        else
            release_on_main(std::move(reply_), std::move(context_));
    }

    void answer(Result<std::string> result) {
        if (answered_.exchange(true)) return;
        finish(std::move(result), std::move(reply_), std::move(context_));
    }

  private:
    void finish(Result<std::string> result, ReplyPtr reply, GObjectPtr<JSCContext> context) {
        auto job = [result = std::move(result),
                    reply =
                        std::shared_ptr<WebKitScriptMessageReply>(reply.release(), ReplyUnref{}),
                    context = std::shared_ptr<JSCContext>(context.release(), GObjectUnref{})] {
            if (result) {
                auto value = adopt(jsc_value_new_string(context.get(), result.value().c_str()));
                webkit_script_message_reply_return_value(reply.get(), value.get());
            } else {
                webkit_script_message_reply_return_error_message(reply.get(),
                                                                 result.error().c_str());
            }
        };
        main_.run(std::move(job));
    }

    void release_on_main(ReplyPtr reply, GObjectPtr<JSCContext> context) {
        if (!reply && !context) return;
        if (main_.is_current()) return;  // the pointers release here
        MainThread::post(
            [r = std::shared_ptr<WebKitScriptMessageReply>(reply.release(), ReplyUnref{}),
             c = std::shared_ptr<JSCContext>(context.release(), GObjectUnref{})] {});
    }

    MainThread main_;
    std::atomic<bool> answered_{false};
    ReplyPtr reply_;
    GObjectPtr<JSCContext> context_;
};

}  // namespace

struct PageBridge::Impl {
    WebKitUserContentManager* manager;
    MainThread main;
    PageCallHandler calls;
    PageEventSink events;
    gulong signal_id = 0;

    // Nothing may leave this handler by exception: it would end the program inside GLib.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
        try {
            static_cast<Impl*>(data)->receive(value, reply);
        } catch (const std::exception& e) {
            // The reply, if not answered yet, rejects on its own as its owner goes.
            log_line(std::string("Page call failed: ") + e.what());
        }
        return TRUE;
    }

    void receive(JSCValue* value, WebKitScriptMessageReply* reply) {
        auto pending = std::make_shared<PendingReply>(main, reply, jsc_value_get_context(value));
        if (!jsc_value_is_string(value)) {
            pending->answer(make_error(std::string(kMalformedPageCall)));
            return;
        }
        // As bytes with their length, so a NUL inside the text reaches the decoder too.
        const BytesPtr bytes(jsc_value_to_string_as_bytes(value));
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        auto message = decode_bridge_message(std::string_view(data ? data : "", size));
        if (!message) {
            pending->answer(make_error(message.error()));
            return;
        }
        if (auto* event = std::get_if<BridgeEvent>(&*message)) {
            events(event->event, std::move(event->payload));
            pending->answer(std::string("null"));
            return;
        }
        auto& call = std::get<BridgeCall>(*message);
        const bool taken =
            calls && calls(call.command, std::move(call.args), [pending](Result<std::string> r) {
                pending->answer(std::move(r));
            });
        if (!taken) pending->answer(make_error(unknown_command_error(call.command)));
    }
};

PageBridge::PageBridge(WebKitUserContentManager* manager, MainThread main_thread,
                       PageCallHandler calls, PageEventSink events)
    : impl_(
          std::make_unique<Impl>(Impl{manager, main_thread, std::move(calls), std::move(events)})) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                           kBridgeWorld);
    impl_->signal_id =
        g_signal_connect(manager, kSignal, G_CALLBACK(Impl::on_message), impl_.get());

    const std::string local_pattern = std::string(kLocalOrigin) + "/*";
    const char* const local_only[] = {local_pattern.c_str(), nullptr};
    const std::string isolated = bridge_script("/isolated_world.js");
    const std::string page = bridge_script("/page_world.js");
    auto isolated_script = webkit_user_script_new_for_world(
        isolated.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, local_only, nullptr);
    auto page_script =
        webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_only, nullptr);
    webkit_user_content_manager_add_script(manager, isolated_script);
    webkit_user_content_manager_add_script(manager, page_script);
    webkit_user_script_unref(isolated_script);
    webkit_user_script_unref(page_script);
}

PageBridge::~PageBridge() {
    if (impl_->signal_id) g_signal_handler_disconnect(impl_->manager, impl_->signal_id);
}

}  // namespace sorvik::shell::gtk
