// The page bridge apart from any webview: which pages may call the program, how a message from
// the page is decoded and dispatched, and what the page is answered. A backend only moves text:
// it hands each message of the page's side (`window.sorvik`) to handle_page_message with a way
// to send one answer back, and installs the page's side only where page_may_call allows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "shell/shell.hpp"

namespace sorvik::shell {

// Page events (emit) by name, with their payload as JSON text. Main thread.
using PageEventSink = std::function<void(const std::string& event, std::string payload)>;

// Sends one answer to the page: the success value as JSON text, or the error text. A backend's
// sender may be called, and destroyed, on any thread.
using AnswerSender = std::function<void(Result<std::string>)>;

// Who may call: the program's own pages only, and only in their top frame, so no remote page and
// no frame inside a page reaches a command. `page_uri` is the address of the calling document.
bool page_may_call(std::string_view page_uri, bool top_frame, std::string_view local_origin);

// The same rule as an address pattern, for engines that install the page's side by pattern:
// "<local origin>/*".
std::string local_pages_pattern(std::string_view local_origin);

// The page's side, `window.sorvik`, the same on every engine: it sends each call or event as a
// DOM event "sorvik-bridge-call" with the message's JSON text, and settles calls from the DOM
// events "sorvik-bridge-answer" ({"id":N,"value":"<JSON text>"} or {"id":N,"error":"<text>"}).
// Each backend relays those events to the program and back, and installs this script only in the
// top frame of the program's own pages.
std::string_view page_world_script();

// What the page is answered for a name that no command has.
std::string unknown_command_error(std::string_view name);

// What a call is answered with when its command ends without answering.
inline constexpr std::string_view kNoAnswer = "the command ended without an answer";

// Handles one message from the page. `text` is the message, or nothing when the page sent a value
// that is not text. An event goes to `events` and is answered with null; a call goes to `calls`
// and is answered by its command, from any thread. Whatever happens, `send` is called exactly
// once: with the first answer given, with an error for a message that is not a call or an event,
// for a name no command has, or when the command drops its reply unanswered. Never throws. Main
// thread.
void handle_page_message(std::optional<std::string_view> text, const PageCallHandler& calls,
                         const PageEventSink& events, AnswerSender send);

}  // namespace sorvik::shell
