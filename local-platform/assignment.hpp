// The stand-in's assignment: a page with a form that hands in one file (multipart POST), links
// that open in a new window (another page of the site, another site, the tutor's mail address),
// and a receipt with the file's name, size and checksum as the platform received them. A file is
// read in pieces and kept to kMaxAssignmentBytes; a larger one gets a page that says so.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorvik::local_platform {

inline constexpr std::size_t kMaxAssignmentBytes = 10 * 1024 * 1024;
// Beyond this much a request is not read on: the connection is dropped.
inline constexpr std::size_t kMaxAssignmentRequestBytes = 64 * 1024 * 1024;
inline constexpr std::string_view kOtherSite = "https://example.org/";

// 64-bit FNV-1a of the bytes: the receipt's checksum, which a test computes the same way.
std::uint64_t assignment_checksum(std::string_view bytes);

// Adds GET /assignment and POST /assignment to the server; before its catch-all routes.
void serve_assignment(httplib::Server& server);

}  // namespace sorvik::local_platform
