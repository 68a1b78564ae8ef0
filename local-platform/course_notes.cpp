/*
 * Builds a one-page PDF in memory and serves it beside a course page that links to it. The note
 * lines become a content stream, the stream goes into a numbered object, and each object's byte
 * position is noted as it is appended so that the cross-reference table matches. The download
 * handler turns two query parameters into byte limits, and waits on the control board when the
 * hold limit comes first.
 */
#include "course_notes.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "pages.hpp"

namespace sorvik::local_platform {
namespace {

constexpr std::string_view kCourseTitle = "Financial Management";

constexpr std::string_view kNoteLines[] = {
    "Financial Management: course notes",
    "",
    "1. Working capital: inventory, receivables and payables days.",
    "2. Investment appraisal: payback, ARR, NPV and IRR.",
    "3. Sources of finance: equity, debt and leasing.",
    "4. The cost of capital and the WACC.",
    "",
    "The assignment's trial balance is on page 2 of the printed pack.",
};

// A PDF string literal: the three characters with a meaning there escaped.
std::string pdf_text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The ' operator moves down one line and then shows its text. With a leading of 16 and a start at
// 770, the first line sits at 754 and the next at 738; an empty string still uses up its line.
std::string page_content() {
    std::string content = "BT\n/F1 12 Tf\n16 TL\n72 770 Td\n";
    for (const std::string_view line : kNoteLines) content += "(" + pdf_text(line) + ") '\n";
    return content + "ET\n";
}

// One entry of the cross-reference table: where an object starts, in the 20 bytes the format
// gives each entry.
std::string offset_entry(std::size_t offset) {
    // Ten digits, a space, five digits, a space, "n" and the two line-end bytes make 20; the last
    // place is for the terminating null.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
    return entry;
}

// Reads a byte count from the query, never more than `whole`. A missing parameter or a non-digit
// among the first nine characters gives `whole`, so "12x" sets no limit; an empty value gives 0.
// Stopping at nine characters keeps the sum from overflowing. For a file of 1500 bytes, "200"
// gives 200 and "2000" gives 1500.
std::size_t number_after(const httplib::Request& req, const char* name, std::size_t whole) {
    if (!req.has_param(name)) return whole;
    const std::string value = req.get_param_value(name);
    std::size_t number = 0;
    for (const char c : value.substr(0, 9)) {
        if (c < '0' || c > '9') return whole;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return std::min(number, whole);
}

std::string course_page() {
    // Rounds up to whole kilobytes, so 1024 bytes show as 1 and 1025 as 2.
    const std::string pdf_size = std::to_string((course_notes_pdf().size() + 1023) / 1024);
    const std::string materials =
        "<section class=\"panel\"><h2>Course materials</h2><ul class=\"resources\">"
        "<li><a id=\"course-notes\" href=\"" +
        std::string(kCourseNotesPath) + "\">Course notes</a> (PDF, " + pdf_size +
        " KB, saved to your Downloads folder)</li>"
        "<li><a href=\"/assignment\">Assignment: Financial statements</a></li>"
        "<li><a href=\"/secure-recording\">Recorded lectures</a></li></ul></section>\n";
    const std::string outline =
        "<section class=\"panel\"><h2>This week</h2><p>Working capital management and the "
        "first steps of investment appraisal. Read the course notes before the live class."
        "</p></section>\n";
    return render_titled_page(std::string(kCourseTitle) + ": course page",
                              "Professional Level. Notes, the assignment and recordings.",
                              "<div class=\"layout\"><div>" + outline + materials +
                                  "</div><aside></aside></div>\n");
}

}  // namespace

std::string course_notes_pdf() {
    const std::string content = page_content();
    // An object's number is its position here plus one, and references such as "2 0 R" inside the
    // strings rely on that order; inserting an object means renumbering them. /Length counts just
    // the content, without the "stream" and "endstream" words around it.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // Taken before the object is appended, so it is the position of the first digit of its "N
        // 0 obj" line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table also counts the free entry numbered 0, so five objects give "0 6". That entry has
    // to be 20 bytes long like the others.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const std::size_t offset : offsets) pdf += offset_entry(offset);
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

bool lists_courses(std::string_view path) {
    return path == "/CertificateLevel" || path == "/ProfessionalLevel" ||
           path == "/AdvancedLevel" || path == "/secured-courses" || path == "/securedcourses";
}

std::string course_materials_panel() {
    return "<section class=\"panel\"><h2>Course materials</h2><p><a id=\"course-page\" href=\"" +
           std::string(kCoursePath) + "\">" + std::string(kCourseTitle) +
           ": course page</a> with the course notes to download.</p></section>\n";
}

// The download handler keeps a reference to `control`, so the board must outlive the server's last
// request.
void serve_course_notes(httplib::Server& server, ControlBoard& control) {
    server.Get(std::string(kCoursePath), [](const httplib::Request&, httplib::Response& res) {
        res.set_content(course_page(), "text/html; charset=utf-8");
    });
    server.Get(std::string(kCourseNotesPath), [&control](const httplib::Request& req,
                                                         httplib::Response& res) {
        // The content provider runs after this handler has returned, so it shares ownership of the
        // bytes instead of pointing at a local.
        auto pdf = std::make_shared<const std::string>(course_notes_pdf());
        const std::size_t stop_after = number_after(req, "stop-after", pdf->size());
        const std::size_t hold_after = number_after(req, "hold-after", pdf->size());
        res.set_header("Content-Disposition",
                       "attachment; filename=\"" + std::string(kCourseNotesName) + "\"");
        res.set_content_provider(
            pdf->size(), "application/pdf",
            [pdf, stop_after, hold_after, &control](std::size_t offset, std::size_t length,
                                                    httplib::DataSink& sink) {
                // Without parameters both limits equal the file's size and the whole file goes
                // out. With stop-after=100, a call at offset 0 writes at most 100 bytes and a call
                // at offset 100 falls through to the end. With hold-after=100, that second call is
                // still below stop_after and so waits first.
                const std::size_t until = std::min(stop_after, hold_after);
                if (offset < until) {
                    sink.write(pdf->data() + offset, std::min(length, until - offset));
                    return true;
                }
                // Held, the client sees the first bytes and waits for the rest; either way the
                // connection then ends with the file cut off.
                if (offset < stop_after) {
                    // Made on the spot, not looked up by path, so no command is needed to start
                    // the hold. The outcome is ignored because each one, even busy, leads to the
                    // same cut-off.
                    ControlRule held;
                    held.never_answer = true;
                    control.hold(held);
                }
                // False tells httplib to give up on the body, so the client gets fewer bytes than
                // the announced length.
                return false;
            });
    });
}

}  // namespace sorvik::local_platform
