// "Open in browser": the platform page the window shows, opened in the desktop's browser, for what
// the engine cannot do (a live class without WebRTC). The floating bar is a script in pages that
// have no bridge to the program, so its button goes to a reserved address of the program's own
// origin; the window never shows that address, and the program opens its own record of the page
// shown, never anything the request carries. Decided once here; each backend only catches the
// navigation and hands the address to the desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sorvik/build_config.hpp"

namespace sorvik::shell {

// Where the floating bar's button goes, on the program's own origin.
inline constexpr std::string_view kOpenInBrowserPath = config::kOpenInBrowserPath;

// Whether the top frame's navigation to `uri` is the bar's request: the program's origin
// (`local_origin`, "sorvik://localhost") with the reserved path, whatever its query or fragment.
// Such a navigation is never shown, whatever comes of it.
bool is_open_in_browser_request(std::string_view uri, std::string_view local_origin);

// The address to hand to the desktop's browser for a request made while the window shows
// `shown_uri`: that page when it is of the platform's origin and the learner asked (a click or a
// key: the engine's user gesture); nothing otherwise. The query keys by which the program marks
// its own requests to the platform (app, token, device_id, device_type, app_signature) are left
// out: the browser is not the client. Everything else of the address stays.
std::optional<std::string> address_for_browser(std::string_view shown_uri, bool user_gesture,
                                               std::string_view platform_origin);

// "Page opened in the browser: https://learn.example/live", without user info, query or fragment.
std::string opened_in_browser_line(std::string_view uri);
// The same when the desktop had no browser to take it, with the system's reason.
std::string not_opened_in_browser_line(std::string_view uri, std::string_view reason);
// The line for a request that opens nothing: no platform page shown, or no gesture behind it.
std::string open_in_browser_ignored_line(std::string_view shown_uri, bool user_gesture);

}  // namespace sorvik::shell
