// Which bytes of a file one Range request asks for, and the Content-Range that names them. The
// range comes as cpp-httplib has already parsed it; the web's media players ask for "bytes=N-",
// and a range may reach past the file's end, where it is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sorvik::local_platform {

// -1 marks an end the request left open: {500, -1} is "500-", {-1, 500} the last 500 bytes.
struct RequestedRange {
    std::int64_t first = -1;
    std::int64_t last = -1;
};

struct ByteSpan {
    std::size_t first = 0;
    std::size_t last = 0;  // inclusive
    std::size_t length() const { return last - first + 1; }
};

// The bytes of a file of `size` bytes that `range` covers; none when not one of them is in the
// file (the answer is then 416).
std::optional<ByteSpan> resolve_range(RequestedRange range, std::size_t size);

// "bytes 0-99/1000" for a span, "bytes */1000" for none.
std::string content_range(const std::optional<ByteSpan>& span, std::size_t size);

}  // namespace sorvik::local_platform
