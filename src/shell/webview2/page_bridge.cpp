#include "shell/webview2/page_bridge.hpp"

#include <optional>
#include <span>

#include "embedded_file.hpp"
#include "shell/bridge_envelope.hpp"
#include "shell/local_origin.hpp"
#include "shell/origin.hpp"
#include "shell/webview2/handler.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> webview2_bridge_scripts();
}

namespace sorvik::shell::webview2 {
namespace {

std::string_view relay_script() {
    const EmbeddedFile* file = find_embedded(embedded::webview2_bridge_scripts(), "/relay.js");
    return file ? file->bytes : std::string_view();
}

// Posts one answer into the document that called, on the UI thread, if that document is still
// the one shown: a platform page that replaced the dashboard meanwhile never sees it.
AnswerSender answer_to(std::weak_ptr<WebView2Window> window, std::shared_ptr<UiThread> ui,
                       std::uint64_t document, std::uint64_t ticket) {
    return [window = std::move(window), ui = std::move(ui), document, ticket](Result<std::string> answer) {
        std::string text = ticketed_answer(ticket, answer);
        // Always from the queue: an answer given at once never lands inside the message's handler.
        ui->post([window, document, text = std::move(text)] {
            auto shown = window.lock();
            if (!shown || !shown->alive() || !shown->webview() || shown->document() != document)
                return;
            if (origin_of(shown->current_address()) != kLocalOrigin) return;
            shown->webview()->PostWebMessageAsString(wide(text).c_str());
        });
    };
}

}  // namespace

Result<void> install_page_bridge(WebView2Window& window, std::shared_ptr<UiThread> ui,
                                 PageCallHandler calls, PageEventSink events) {
    ICoreWebView2* webview = window.webview();
    if (!webview) return make_error("the window has no webview");
    for (const std::string_view script : {page_world_script(), relay_script()}) {
        if (script.empty()) return make_error("the page bridge's scripts are not in the program");
        if (const HRESULT added =
                webview->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), nullptr);
            FAILED(added))
            return make_error("Could not install the page bridge: " + hresult_text(added));
    }

    const std::weak_ptr<WebView2Window> weak = window.weak_from_this();
    EventRegistrationToken token{};
    const HRESULT added = webview->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            [weak, ui, calls = std::move(calls), events = std::move(events)](
                ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                auto shown = weak.lock();
                if (!shown || !shown->alive()) return;
                // The runtime names the document that posted, as it was when it posted; frames
                // never reach this event. Anyone else gets no answer, not even an error.
                RuntimeText source;
                if (FAILED(args->get_Source(source.put())) ||
                    !page_may_call(source.utf8(), /*top_frame=*/true, kLocalOrigin))
                    return;
                // The relay sends text only; a message without a ticket has no call to answer.
                RuntimeText message;
                if (FAILED(args->TryGetWebMessageAsString(message.put()))) return;
                const std::string text = message.utf8();
                const auto envelope = open_envelope(text);
                if (!envelope) return;
                handle_page_message(envelope->message, calls, events,
                                    answer_to(weak, ui, shown->document(), envelope->ticket));
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not install the page bridge: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
