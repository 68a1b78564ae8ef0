// Origins as pages see them. Shared by the program and the web process extension, so nothing here
// may depend on more than the standard library.
#pragma once

#include <string>
#include <string_view>

namespace sorvik {

// "HTTPS://Host:443" → "https://host": the form `location.origin` takes in a page.
std::string page_origin(std::string_view origin);

// The origin of an absolute address in the form `location.origin` takes ("scheme://host[:port]",
// lower case, no default port, no user info); empty when the address has no host.
std::string origin_of(std::string_view uri);

// Whether a window may show `uri` at all: the program's own origin, https pages, and http pages of
// this machine (the stand-in platform that tests and demos run). Anything else (a file, or a
// scheme the system would hand to another program) never reaches the window.
bool window_may_show(std::string_view uri, std::string_view local_origin);

}  // namespace sorvik
