// What the stand-in site's live-class and certificate pages add to their content: joining a class
// with the camera and microphone (a preview of one's own picture, or the reason there is none),
// class reminders as notifications, and a certificate with a Print button. The pages' scripts ask
// the browser for these things the way a real site does, so that a client's answers show.
#pragma once

#include <string>
#include <string_view>

namespace sorvik::local_platform {

// The panel for the page at `page_path`: the class controls on /live, the printable certificate
// on /certificate, the way to it on the results pages; empty for every other page.
std::string classroom_panel(std::string_view page_path);

}  // namespace sorvik::local_platform
