// The request identity as it crosses from the program to its web processes: the initialization
// data of the web process extension, a GVariant of type (sa(ss)) (origin, then name and value of
// each header). Built only by the program; the extension checks it as it would any outside input.
#pragma once

#include <glib.h>

#include "result.hpp"
#include "shell/request_identity.hpp"

namespace sorvik::shell::gtk {

inline constexpr const char* kIdentityVariantType = "(sa(ss))";

// A new floating reference; an error when a text is not UTF-8, which a GVariant string must be.
Result<GVariant*> identity_to_variant(const RequestIdentity& identity);

// Refuses anything but the type above holding an identity make_request_identity accepts.
Result<RequestIdentity> identity_from_variant(GVariant* data);

}  // namespace sorvik::shell::gtk
