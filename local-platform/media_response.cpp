#include "media_response.hpp"

#include <string>

#include "byte_range.hpp"
#include "lecture.hpp"

namespace sorvik::local_platform {

bool answer_lecture_file(const httplib::Request& req, httplib::Response& res) {
    const LectureFile file = find_lecture_file(req.path);
    if (file.bytes.empty()) return false;
    // No status here: httplib answers 206 for a range only while the handler has left it unset
    // (set to 200, the cut body went out as 200).
    res.set_content(file.bytes.data(), file.bytes.size(), std::string(file.content_type));
    res.set_header("Accept-Ranges", "bytes");
    return true;
}

void mend_content_range(const httplib::Request& req, httplib::Response& res) {
    if (res.status != 206 && res.status != 416) return;
    const LectureFile file = find_lecture_file(req.path);
    if (file.bytes.empty()) return;
    std::optional<ByteSpan> span;
    if (res.status == 206) {
        if (req.ranges.size() != 1) return;
        span = resolve_range({req.ranges[0].first, req.ranges[0].second}, file.bytes.size());
        // httplib cut no body for a range without a byte in the file: it answered 416.
        if (!span) return;
    }
    res.headers.erase("Content-Range");
    res.set_header("Content-Range", content_range(span, file.bytes.size()));
}

}  // namespace sorvik::local_platform
