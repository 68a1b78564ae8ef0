// What the log file keeps of a line. Standard output gets every text as it is; the file is meant
// to be sent to support, so what would let someone act as the learner stays out of it, and a
// server's answer cannot fill it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvik {

// The most bytes of one line's text the file keeps; the rest is counted in a marker.
inline constexpr std::size_t kLogFileTextBytes = 2000;

// True for a parameter name that a platform or a server may use for a credential: it holds, in
// any case, token, secret, password, passwd, pass, signature, sig, auth, session, key, cookie or
// credential. Deliberately broad: a name such as "assignment" is hidden too, a price worth paying
// for never learning a new name of a credential from a learner's log.
bool names_a_secret(std::string_view name);

// `text` as the log file keeps it:
// - hidden as "***": in a query or form (after ?, &, #, ; or a space) the value of every
//   parameter whose name names a secret, "app_signature=***"; in JSON the value of such a member,
//   "\"token\":\"***\""; the value of an Authorization, Proxy-Authorization, Cookie or Set-Cookie
//   header to the end of the line; the password in an address's "user:password@";
// - a line break or another control character (tab apart) written as an escape (\n, \r, \x1b), so
//   that each line of the file is one line of the program and starts with its time;
// - at most kLogFileTextBytes bytes, cut at a character's start, then "… (N bytes more)".
// One pass over the text; any bytes are taken.
std::string log_file_text(std::string_view text);

}  // namespace sorvik
