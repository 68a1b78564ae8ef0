/*
 * Splits a numbered message from the page into ticket and text, and builds the JSON that answers a
 * ticket.
 */
#include "shell/bridge_envelope.hpp"

#include <nlohmann/json.hpp>

namespace sorvik::shell {

std::optional<TicketedMessage> open_envelope(std::string_view text) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos || space == 0 || space > kMaxTicketDigits) return std::nullopt;
    if (text.front() == '0') return std::nullopt;
    std::uint64_t ticket = 0;
    for (const char c : text.substr(0, space)) {
        if (c < '0' || c > '9') return std::nullopt;
        // At most fifteen digits get here, so the number stays below 10^15 and cannot overflow.
        ticket = ticket * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The message is a view into `text`, which must outlive it.
    return TicketedMessage{ticket, text.substr(space + 1)};
}

std::string ticketed_answer(std::uint64_t ticket, const Result<std::string>& answer) {
    nlohmann::json out = {{"ticket", ticket}};
    if (answer)
        out["value"] = answer.value();
    else
        out["error"] = answer.error();
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sorvik::shell
