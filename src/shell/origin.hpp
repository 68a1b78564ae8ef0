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

}  // namespace sorvik
