/*
 * Finds the embedded lecture files by their site address and builds the panel that plays them.
 * Both jobs read the same table, so a player's address and the address that gets answered cannot
 * drift apart.
 */
#include "lecture.hpp"

#include <span>

#include "embedded_file.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> local_platform_lecture();
}  // namespace sorvik::embedded

namespace sorvik::local_platform {
namespace {

struct LectureForm {
    std::string_view path;  // on the site
    std::string_view file;  // in the embedded folder
    std::string_view content_type;
    std::string_view player_id;
    std::string_view caption;
};

// A new form needs just a row here, provided its file is in the embedded folder.
constexpr LectureForm kForms[] = {
    {"/media/lecture.mp4", "/lecture.mp4", "video/mp4", "lecture-mp4",
     "MP4: H.264 picture, AAC sound"},
    {"/media/lecture.webm", "/lecture.webm", "video/webm", "lecture-webm",
     "WebM: VP8 picture, Opus sound"},
};

// The two addresses of the recordings page: the dashboard's card and the floating bar's link.
constexpr std::string_view kRecordingsPages[] = {"/secure-tauri-recording", "/secure-recording"};

}  // namespace

LectureFile find_lecture_file(std::string_view path) {
    for (const LectureForm& form : kForms) {
        if (form.path != path) continue;
        const EmbeddedFile* file = find_embedded(embedded::local_platform_lecture(), form.file);
        // A listed address whose file is not embedded gives the same empty result as an unknown
        // address, so callers need to test only `bytes`.
        return file ? LectureFile{file->bytes, form.content_type} : LectureFile{};
    }
    return {};
}

std::string lecture_panel(std::string_view page_path) {
    bool shown = false;
    // Whole paths are compared, so a trailing slash or a query string in `page_path` would leave
    // the panel out.
    for (const std::string_view page : kRecordingsPages) shown = shown || page == page_path;
    if (!shown) return {};
    std::string out =
        "<section class=\"panel lecture\" id=\"lecture\"><h2>Group accounts in one hour: the "
        "opening minutes</h2><p>The same recording in both forms the platform serves.</p>"
        "<div class=\"players\">\n";
    // preload="metadata" asks the browser for the length and dimensions alone until the learner
    // presses play.
    for (const LectureForm& form : kForms) {
        out += "<figure><video id=\"" + std::string(form.player_id) + "\" src=\"" +
               std::string(form.path) +
               "\" controls preload=\"metadata\" playsinline width=\"320\" height=\"180\">"
               "</video><figcaption>" +
               std::string(form.caption) + "</figcaption></figure>\n";
    }
    return out + "</div></section>\n";
}

}  // namespace sorvik::local_platform
