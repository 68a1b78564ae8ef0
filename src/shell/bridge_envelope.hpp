// The page bridge over an engine whose messages carry text one way and have no reply of their own
// (WebView2's web messages). The page's relay gives every call a ticket and sends
// "<ticket> <message>", the message being what `window.sorvik` sends on every engine; the program
// answers each ticket with {"ticket":N,"value":"<JSON text>"} or {"ticket":N,"error":"<text>"},
// and the relay settles the call that holds the ticket. The program never reads the page's own
// call ids, so a message it cannot decode is still answered to the right call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace sorvik::shell {

struct TicketedMessage {
    std::uint64_t ticket = 0;
    std::string_view message;
};

// The relay counts tickets from 1 in a JavaScript number; 15 digits hold every one it can reach.
inline constexpr std::size_t kMaxTicketDigits = 15;

// Nothing unless the text starts with a ticket (1 to kMaxTicketDigits digits, no leading zero) and
// one space. Depends on nothing but its argument, so it can be fuzzed.
std::optional<TicketedMessage> open_envelope(std::string_view text);

// The answer for a ticket, as JSON text the relay parses. Text that is not UTF-8 in the answer is
// replaced, never a reason to drop the answer.
std::string ticketed_answer(std::uint64_t ticket, const Result<std::string>& answer);

}  // namespace sorvik::shell
