// The short lecture the recordings pages play, in the two forms platforms serve it in: MP4
// (H.264 and AAC) and WebM (VP8 and Opus). The files are compiled into the program.
#pragma once

#include <string>
#include <string_view>

namespace sorvik::local_platform {

struct LectureFile {
    std::string_view bytes;  // empty: no such file
    std::string_view content_type;
};

// The file at an address of the site ("/media/lecture.mp4").
LectureFile find_lecture_file(std::string_view path);

// The panel with a player for each form, for the pages that show recordings; empty for the others.
std::string lecture_panel(std::string_view page_path);

}  // namespace sorvik::local_platform
