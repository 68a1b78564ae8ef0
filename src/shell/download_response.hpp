// Which answer to a top-frame navigation is saved as a file instead of shown in the window.
#pragma once

#include <string_view>

namespace sorvik::shell {

// The engine cannot show its type, or the site sends it as an attachment. `content_disposition`
// is the header's value, empty when there is none. As browsers read it, a value that starts with
// a disposition type other than "inline" is an attachment (an unknown type included, which a
// browser must not show); an empty value, "inline" or a value that starts with a parameter
// ("filename=notes.pdf") is not.
bool response_is_download(bool engine_shows_type, std::string_view content_disposition);

}  // namespace sorvik::shell
