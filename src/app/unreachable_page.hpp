// What the window shows when a page cannot be loaded for a reason of the network or an untrusted
// certificate (shows_unreachable_notice, shell/load_failure.hpp): a notice page of the program's
// own instead of the engine's bare text, which says what happened, names the address, and offers
// "Try again" and the way back to the dashboard. Each such failure is one line on standard output.
//
// Any page may navigate to the notice with a query of its choosing, and the notice has the
// program's own origin: so the notice never reads an address from its query. The program keeps
// the address that failed, sets it into the notice as text, and loads it again only on the
// notice's "Try again". The query only picks the sentence, out of a fixed set.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace sorvik {

// The notice page, a file of the dashboard's, at the program's own origin. Its query names the
// reason: reason=refused|reset|host-not-found|timed-out|offline|unreachable|certificate.
inline constexpr std::string_view kUnreachablePagePath = "/unreachable.html";
// The page events by which the notice says it is shown (and wants the address) and asks for the
// address to be loaded again.
inline constexpr std::string_view kUnreachablePageShownEvent = "unreachable-page-shown";
inline constexpr std::string_view kRetryUnreachablePageEvent = "retry-unreachable-page";

// Main thread, once. The handlers hold the window weakly.
void explain_unreachable_pages(const std::shared_ptr<shell::Window>& window);

// The notice's address for that failure, at `local_origin`.
std::string unreachable_page_address(std::string_view local_origin, shell::LoadFailure failure);

// The script that shows `address` in the notice, as text; it changes nothing in any other page.
std::string unreachable_address_script(std::string_view local_origin, std::string_view address);

}  // namespace sorvik
