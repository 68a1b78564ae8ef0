/*
 * Serves a hand-in form at GET /assignment and takes its multipart POST at the same path. The POST
 * handler streams the parts through two callbacks that share one local Upload, so the file's size
 * and checksum grow piece by piece. Once the body is read, the checks run in order: body read to
 * its end, a file chosen, file within its limit. A failed check answers with the form again and a
 * notice; passing them all gives the receipt.
 */
#include "assignment.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "learner.hpp"
#include "pages.hpp"

namespace sorvik::local_platform {
namespace {

constexpr const char* kAssignmentHtml = "text/html; charset=utf-8";
constexpr std::size_t kMaxNoteBytes = 2000;
constexpr std::size_t kMaxShownName = 200;

std::string assignment_page(std::string_view problem) {
    std::string hand_in = "<section class=\"panel\"><h2>Hand in your work</h2>";
    // The notice can contain a file name from the request, so it is escaped here, in one place,
    // and callers pass plain text.
    if (!problem.empty())
        hand_in += "<p class=\"notice\" role=\"alert\">" + escape_html(problem) + "</p>";
    hand_in +=
        "<form id=\"assignment-form\" method=\"post\" action=\"/assignment\" "
        "enctype=\"multipart/form-data\"><label>Your work (up to 10 MB) <input type=\"file\" "
        "name=\"work\" id=\"assignment-file\" required></label><label>A note for your tutor "
        "<input type=\"text\" name=\"note\" maxlength=\"200\"></label><button type=\"submit\" "
        "id=\"hand-in\">Hand in</button></form></section>\n";
    const std::string brief =
        "<section class=\"panel\"><h2>The task</h2><p>Prepare a statement of financial position "
        "for the case company from the trial balance in the course notes, with a short note on "
        "each adjustment. Hand in one file: a PDF, a spreadsheet or a document.</p></section>\n";
    const std::string resources =
        "<section class=\"panel\"><h2>Resources</h2><ul class=\"resources\">"
        "<li><a id=\"reading-list\" href=\"/tauri-news\" target=\"_blank\">Reading list</a> "
        "(a page of this site, in a new window)</li>"
        "<li><a id=\"other-site\" href=\"" +
        std::string(kOtherSite) +
        "\" target=\"_blank\" rel=\"noopener\">Examiner's guidance on example.org</a> (another "
        "site, in a new window)</li>"
        "<li><a id=\"tutor-mail\" href=\"mailto:tutor@sorvik.example?subject=Assignment\" "
        "target=\"_blank\">Write "
        "to your tutor</a></li></ul></section>\n";
    return render_titled_page("Assignment: Financial statements",
                              "Due at the end of the week. Hand in one file.",
                              "<div class=\"layout\"><div>" + brief + hand_in + "</div><aside>" +
                                  resources + "</aside></div>\n");
}

std::string receipt_page(std::string_view file_name, std::size_t size, std::uint64_t checksum,
                         std::string_view note) {
    // Sixteen hex digits for 64 bits and the closing NUL; zero padding keeps the width fixed, so a
    // checksum of 0xab prints as fourteen zeros and "ab".
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(checksum));
    std::string shown = std::string(file_name.substr(0, kMaxShownName));
    const std::string body =
        "<section class=\"panel\"><p class=\"received\" role=\"status\">Your work was handed "
        "in.</p><table><tbody><tr><th>File</th><td id=\"received-name\">" +
        escape_html(shown) + "</td></tr><tr><th>Size</th><td id=\"received-size\">" +
        std::to_string(size) +
        " bytes</td></tr><tr><th>Checksum</th><td id=\"received-checksum\">" + hex +
        "</td></tr><tr><th>Note</th><td id=\"received-note\">" + escape_html(note) +
        "</td></tr></tbody></table><p><a href=\"/assignment\">Back to the assignment</a></p>"
        "</section>\n";
    return render_titled_page("Assignment handed in", "This is what the platform received.", body);
}

constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ULL;

// Takes the running hash and returns the new one, so pieces can be fed one after another: "ab" and
// then "c" gives the same as "abc" at once, wherever the upload happens to be cut.
std::uint64_t add_to_checksum(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        // Goes through unsigned char, because where char is signed a byte such as 0xE9 would widen
        // to 0xFFFFFFFFFFFFFFE9 and flip the upper bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

struct Upload {
    std::string field;  // the part being read
    std::string file_name;
    std::string note;
    std::size_t file_bytes = 0;
    std::uint64_t checksum = kChecksumStart;
    std::size_t read = 0;
    bool has_file = false;
};

void answer_assignment(const httplib::Request& req, httplib::Response& res, int status,
                       const std::string& html) {
    res.status = status;
    res.set_content(with_learner(html, req.get_header_value("Cookie")), kAssignmentHtml);
}

}  // namespace

std::uint64_t assignment_checksum(std::string_view bytes) {
    return add_to_checksum(kChecksumStart, bytes);
}

void serve_assignment(httplib::Server& server) {
    server.Get("/assignment", [](const httplib::Request& req, httplib::Response& res) {
        answer_assignment(req, res, 200, assignment_page({}));
    });
    server.Post("/assignment", [](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& content) {
        if (!req.is_multipart_form_data()) {
            answer_assignment(req, res, 400,
                              assignment_page("Hand in your work with the form below."));
            return;
        }
        Upload upload;
        // The file is counted and summed as it comes, never held whole.
        const bool whole = content(
            [&](const httplib::MultipartFormData& part) {
                // The data callback below gets bytes without a part name, so the name is kept here
                // until the next part begins.
                upload.field = part.name;
                if (part.name == "work") {
                    upload.has_file = true;
                    upload.file_name = part.filename;
                }
                return true;
            },
            [&](const char* data, std::size_t length) {
                // The content of every part counts, also of fields the form does not have, so the
                // limit holds for the request as a whole. Returning false stops the read and makes
                // content() return false, which leads to the 413 below.
                upload.read += length;
                if (upload.read > kMaxAssignmentRequestBytes) return false;
                if (upload.field == "work") {
                    upload.file_bytes += length;
                    upload.checksum = add_to_checksum(upload.checksum, {data, length});
                } else if (upload.field == "note" && upload.note.size() < kMaxNoteBytes) {
                    // Takes only what still fits: with 1990 bytes held, a piece of 50 adds 10. The
                    // size test in the condition keeps the subtraction from going below zero.
                    upload.note.append(data, std::min(length, kMaxNoteBytes - upload.note.size()));
                }
                return true;
            });
        if (!whole) {
            answer_assignment(req, res, 413,
                              assignment_page("The upload was too large and was not read."));
            return;
        }
        // A browser sends the part with an empty file name when no file was chosen, so the part's
        // presence alone is not enough.
        if (!upload.has_file || upload.file_name.empty()) {
            answer_assignment(req, res, 400, assignment_page("Choose a file to hand in."));
            return;
        }
        // Checked after the whole body is read, so the page can name the real size: a 20 MB file
        // gets here, while a 70 MB one has already stopped in the callback. Exactly 10485760 bytes
        // still pass.
        if (upload.file_bytes > kMaxAssignmentBytes) {
            answer_assignment(
                req, res, 413,
                assignment_page("\"" + upload.file_name.substr(0, kMaxShownName) + "\" is " +
                                std::to_string(upload.file_bytes) +
                                " bytes: a file can be 10 MB at most. Hand in a smaller one."));
            return;
        }
        answer_assignment(
            req, res, 200,
            receipt_page(upload.file_name, upload.file_bytes, upload.checksum, upload.note));
    });
}

}  // namespace sorvik::local_platform
