// The device identity as request headers that the engine adds, apart from any page: which headers,
// on which requests. The program builds it and the web process extension acts on it, so this is
// plain data and plain decisions, with no GLib or WebKit types.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.hpp"

namespace sorvik::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// At most this many headers: the identity is five; anything much larger is not one.
inline constexpr std::size_t kMaxIdentityHeaders = 16;

// A header value the engine sends as it is. NUL, CR and LF it refuses, and a device id comes from
// a file the user may edit.
bool sendable_header_value(std::string_view value);

// The headers that every request of the main window to one origin carries.
struct RequestIdentity {
    std::string origin;  // "scheme://host[:port]", as page_origin writes it
    HeaderList headers;  // distinct names, set in this order
};

// What the engine knows of the identity before any page loads: the headers it adds to every
// request to the platform origin, and the device-info script that runs first in every top-frame
// page of that origin, before the page's own scripts.
struct PageIdentity {
    RequestIdentity requests;
    std::string start_script;
};

// Checks an identity before anything acts on it, as the extension receives it from outside its
// process: an http or https origin with a host and nothing after it, and 1 to kMaxIdentityHeaders
// headers with token names, distinct whatever their case, and sendable values. The error names
// the first fault.
Result<RequestIdentity> make_request_identity(std::string origin, HeaderList headers);

// The allow-list pattern of a user script for the top-frame pages of `origin` ("scheme://host/*").
// Patterns carry no port, so a script installed with one must check the page's origin itself.
std::string user_script_pattern(std::string_view origin);

struct HeaderEdit {
    enum class Kind {
        replace,  // the one value of the name, whatever the request held under it before
        remove,   // no value of the name at all
    };
    Kind kind;
    std::string name;
    std::string value;  // for replace

    bool operator==(const HeaderEdit&) const = default;
};

// The request's current value under a name (all its values joined), or nothing.
using HeaderLookup = std::function<std::optional<std::string>(std::string_view name)>;

// What a request to `uri` gets. One of the identity's origin: every identity header, replaced,
// so a page that set one itself (or the page script's wrapper) leaves it once, with the
// identity's value. One elsewhere that a redirect made (`redirected`): the identity headers that
// still hold the identity's value are removed, since the engine carries a request's headers over
// to where it is redirected. Any other request: nothing.
std::vector<HeaderEdit> identity_header_edits(const RequestIdentity& identity, std::string_view uri,
                                              bool redirected, const HeaderLookup& current);

}  // namespace sorvik::shell
