// What a page of the view may use of the computer: the camera, the microphone and notifications
// only where the learner allows it, for the platform's pages; everything else is refused without
// a question (permission_rule.hpp decides, for every engine). The learner is asked in a dialog
// over the window (permission_dialog.hpp), one request at a time, and the answer holds for the
// run. Granted notifications are shown by WebKit's own handler, as desktop notifications
// (org.freedesktop.Notifications).
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "shell/permission_rule.hpp"

namespace sorvik::shell::gtk {

// Main thread, before the first page. Turns on the media stream (camera and microphone) and WebRTC,
// which WebKit offers only where it was built with it, and decides each permission request of the
// view from now on. The origin that counts is the top document's: WebKitGTK's 4.1 API names no
// requesting frame. A frame of another origin reaches the camera only where the platform's page
// delegated it (allow="camera"), so it asks in the platform's name.
void decide_permissions(WebKitWebView* view, std::string platform_origin);

// The kinds a WebKit permission request asks for: the camera and microphone of a media request
// (a screen share is of another kind), notifications, the location; anything else is Other.
PermissionKinds permission_kinds(WebKitPermissionRequest* request);

}  // namespace sorvik::shell::gtk
