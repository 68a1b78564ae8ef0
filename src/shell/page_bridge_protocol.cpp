#include "shell/page_bridge_protocol.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <span>
#include <utility>
#include <variant>

#include "embedded_file.hpp"
#include "log.hpp"
#include "shell/bridge_message.hpp"
#include "shell/origin.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> page_bridge_scripts();
}

namespace sorvik::shell {
namespace {

// Owns the page's pending promise: the first answer goes out, later ones are ignored, and if the
// last holder lets go without answering the page learns that instead of waiting for ever.
class OneAnswer {
  public:
    explicit OneAnswer(AnswerSender send) : send_(std::move(send)) {}
    OneAnswer(const OneAnswer&) = delete;
    OneAnswer& operator=(const OneAnswer&) = delete;
    ~OneAnswer() { answer(make_error(std::string(kNoAnswer))); }

    void answer(Result<std::string> result) {
        if (answered_.exchange(true)) return;
        try {
            send_(std::move(result));
        } catch (const std::exception& e) {
            log_line(std::string("Page answer not sent: ") + e.what());
        }
    }

  private:
    std::atomic<bool> answered_{false};
    AnswerSender send_;
};

void dispatch(std::optional<std::string_view> text, const PageCallHandler& calls,
              const PageEventSink& events, const std::shared_ptr<OneAnswer>& pending) {
    if (!text) {
        pending->answer(make_error(std::string(kMalformedPageCall)));
        return;
    }
    auto message = decode_bridge_message(*text);
    if (!message) {
        pending->answer(make_error(message.error()));
        return;
    }
    if (auto* event = std::get_if<BridgeEvent>(&*message)) {
        if (events) events(event->event, std::move(event->payload));
        pending->answer(std::string("null"));
        return;
    }
    auto& call = std::get<BridgeCall>(*message);
    const bool taken =
        calls && calls(call.command, std::move(call.args),
                       [pending](Result<std::string> result) { pending->answer(std::move(result)); });
    if (!taken) pending->answer(make_error(unknown_command_error(call.command)));
}

}  // namespace

bool page_may_call(std::string_view page_uri, bool top_frame, std::string_view local_origin) {
    return top_frame && !local_origin.empty() && origin_of(page_uri) == local_origin;
}

std::string_view page_world_script() {
    const EmbeddedFile* file = find_embedded(embedded::page_bridge_scripts(), "/page_world.js");
    return file ? file->bytes : std::string_view();
}

std::string local_pages_pattern(std::string_view local_origin) {
    return std::string(local_origin) + "/*";
}

std::string unknown_command_error(std::string_view name) {
    return "command " + std::string(name) + " not found";
}

void handle_page_message(std::optional<std::string_view> text, const PageCallHandler& calls,
                         const PageEventSink& events, AnswerSender send) {
    auto pending = std::make_shared<OneAnswer>(std::move(send));
    // Nothing may leave by exception: a backend calls this from inside its engine's callback.
    // A call whose handling threw is answered as one whose command ended without an answer.
    try {
        dispatch(text, calls, events, pending);
    } catch (const std::exception& e) {
        log_line(std::string("Page call failed: ") + e.what());
    }
}

}  // namespace sorvik::shell
