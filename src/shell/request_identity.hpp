// The device identity as request headers that the engine adds, apart from any page: which headers,
// on which requests. The program builds it and the web process extension acts on it, so this is
// plain data and plain decisions, with no GLib or WebKit types.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.hpp"

namespace sorvik::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// At most this many headers: the identity is five; anything much larger is not one.
inline constexpr std::size_t kMaxIdentityHeaders = 16;

// A header value (UTF-8) that pages and the engine can send: no NUL, CR or LF, and no character
// past U+00FF, as a page's Headers object takes them. A device id comes from a file the user may
// edit.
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

// Whether a request's headers are opened at all: those to the identity's origin, and those that a
// redirect from it sends elsewhere. Once an extension has opened a request's headers, the engine
// reads every one of them back one byte a character, so only these requests take that round trip.
bool concerns_identity(const RequestIdentity& identity, std::string_view uri,
                       std::string_view redirected_from);

struct HeaderEdit {
    enum class Kind {
        replace,  // the one value of the name, whatever the request held under it before
        remove,   // no value of the name at all
    };
    Kind kind;
    std::string name;
    std::string value;  // for replace: the bytes the engine is handed

    bool operator==(const HeaderEdit&) const = default;
};

// How an engine hands a request's header values to the program and takes them back.
enum class HeaderForm {
    // WebKitGTK once an extension has opened a request's headers: UTF-8 out, every byte read back
    // as one character. Values outside ASCII must be handed back one byte a character.
    bytes_read_as_latin1,
    // WebView2: UTF-16 text both ways, so every value leaves as it is.
    text,
};

// What a request to `uri` gets, from the headers it holds when opened (`current`, UTF-8 as the
// engine hands them over, one value a name). To the identity's origin: every identity header,
// replaced, so a page that set one itself (or the page script's wrapper) leaves it once, with the
// identity's value. Elsewhere (a redirect from the origin): each identity header that still holds
// the identity's value is removed, since the engine carries a request's headers over a redirect.
// With bytes_read_as_latin1, every other value outside ASCII is handed back one byte a character,
// the form the engine reads it in, so that it leaves as it came (é stays é, not "Ã©"), and the
// identity's values go in that form too; with text, values are UTF-8 and only the identity's
// headers are touched.
std::vector<HeaderEdit> identity_header_edits(const RequestIdentity& identity, std::string_view uri,
                                              const HeaderList& current,
                                              HeaderForm form);

}  // namespace sorvik::shell
