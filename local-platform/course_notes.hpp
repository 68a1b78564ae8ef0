// The stand-in's course page: a course with its notes to download ("Course notes", a small PDF
// the site sends as an attachment, as the platform sends its materials), linked from the site's
// course pages. Tests can have the notes cut off or held partway through (see serve_course_notes).
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "control.hpp"

namespace sorvik::local_platform {

inline constexpr std::string_view kCoursePath = "/course";
inline constexpr std::string_view kCourseNotesPath = "/files/course-notes.pdf";
inline constexpr std::string_view kCourseNotesName = "course-notes.pdf";

// The notes: a one-page PDF with a correct cross-reference table, made here rather than kept as a
// binary file.
std::string course_notes_pdf();

// Whether the site page at `path` lists courses, and so links to the course page.
bool lists_courses(std::string_view path);
// The panel such a page shows: the course page and its notes.
std::string course_materials_panel();

// Adds GET /course and GET /files/course-notes.pdf to the server; before its catch-all routes.
// The notes' answer always names their whole length; with ?stop-after=N only the first N bytes
// follow before the connection closes, and with ?hold-after=N the rest is held on `control`
// until its requests are released (a reset, or the server stopping), then the connection closes.
void serve_course_notes(httplib::Server& server, ControlBoard& control);

}  // namespace sorvik::local_platform
