/*
 * Turns a navigation to the reserved address into opening the shown page outside the program. The
 * policy handler recognises the address, drops the navigation and passes on whether a user gesture
 * made it; open_shown_page_in_browser then reads the view's current address and lets
 * address_for_browser accept or refuse it.
 */
#include "shell/webkitgtk/open_in_browser.hpp"

#include "log.hpp"
#include "shell/local_origin.hpp"
#include "shell/open_in_browser.hpp"
#include "shell/webkitgtk/desktop_browser.hpp"

namespace sorvik::shell::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    // Response decisions arrive by this signal too and are not navigation decisions, so the type
    // is tested before the cast below. FALSE leaves them to other handlers or WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !is_open_in_browser_request(uri, kLocalOrigin)) return FALSE;
    // Decided before the navigation starts: the view still names the page it shows, and no load
    // begins that the program's page listeners would hear of.
    webkit_policy_decision_ignore(decision);
    // A redirect never counts: a clicked link whose server redirects to the reserved address gives
    // true && false, so no gesture.
    const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE &&
                         webkit_navigation_action_is_redirect(action) == FALSE;
    open_shown_page_in_browser(view, *static_cast<std::string*>(data), gesture);
    // Ends the signal here, so no later handler decides the same navigation again.
    return TRUE;
}

}  // namespace

void open_in_browser_on_request(WebKitWebView* view, std::string platform_origin) {
    g_signal_connect_data(
        view, "decide-policy", G_CALLBACK(on_decide_policy),
        new std::string(std::move(platform_origin)),
        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
}

void open_shown_page_in_browser(WebKitWebView* view, const std::string& platform_origin,
                                bool user_gesture) {
    const char* raw = webkit_web_view_get_uri(view);
    const std::string shown = raw ? raw : "";
    if (auto address = address_for_browser(shown, user_gesture, platform_origin))
        open_in_desktop_browser(GTK_WIDGET(view), std::move(*address));
    else
        log_line(open_in_browser_ignored_line(shown, user_gesture));
}

}  // namespace sorvik::shell::gtk
