// The course page and its notes: a whole PDF sent as an attachment, and the notes cut off or held
// partway for the window tests of downloads.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "course_notes.hpp"
#include "platform_fixture.hpp"

namespace sorvik::local_platform::test {
namespace {

// Downloads the course notes over HTTP and compares what arrived with the PDF that
// course_notes_pdf() builds, so that a whole answer, one cut short and one that stalls can be told
// apart. The download tests go through fetch(), which fills a Fetched with the headers first, then
// the body piece by piece, and settles complete last; the bytes stay readable when the transfer
// fails. The page test needs only the fixture's get(). The last test leaves a request held on the
// server, so it finishes with a reset through control().
struct Fetched {
    bool complete = false;  // the client read the whole answer
    std::string bytes;      // what arrived of the body
    httplib::Headers headers;
};

class CourseNotes : public PlatformTest {
  protected:
    // The body is gathered in a callback because httplib hands back no response when a transfer
    // fails, and the partial bytes would go with it. Both callbacks return true, as false would
    // cancel the download. A held answer ends only when read_timeout runs out.
    Fetched fetch(const std::string& target, std::chrono::milliseconds read_timeout) const {
        httplib::Client client(platform_->base_url());
        client.set_connection_timeout(std::chrono::seconds(2));
        client.set_read_timeout(read_timeout);
        Fetched fetched;
        const auto result = client.Get(
            target,
            [&](const httplib::Response& response) {
                fetched.headers = response.headers;
                return true;
            },
            [&](const char* data, std::size_t length) {
                fetched.bytes.append(data, length);
                return true;
            });
        // The result is tested before its status is read, since a failed request has no response
        // to look into.
        fetched.complete = static_cast<bool>(result) && result->status == 200;
        return fetched;
    }
};

TEST_F(CourseNotes, TheNotesAreAWholeOnePagePdfSentAsAnAttachment) {
    const std::string pdf = course_notes_pdf();
    const Fetched notes = fetch(std::string(kCourseNotesPath), std::chrono::seconds(5));
    ASSERT_TRUE(notes.complete);
    EXPECT_EQ(notes.bytes, pdf);
    const auto header = [&](const char* name) {
        const auto it = notes.headers.find(name);
        return it == notes.headers.end() ? std::string() : it->second;
    };
    EXPECT_EQ(header("Content-Type"), "application/pdf");
    EXPECT_EQ(header("Content-Disposition"), "attachment; filename=\"course-notes.pdf\"");
    EXPECT_EQ(header("Content-Length"), std::to_string(pdf.size()));

    // A reader finds every object where the cross-reference table says it is.
    ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    ASSERT_TRUE(pdf.ends_with("%%EOF\n"));
    // Skips the ten characters of "startxref\n" after its last occurrence; stoul then reads digits
    // up to the line end.
    const std::size_t xref = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    // Matches only entries marked n. The table's entry for object 0 is marked f, so the first
    // match belongs to object 1.
    const std::regex entry(R"((\d{10}) 00000 n\r\n)");
    int object = 0;
    for (auto it = std::sregex_iterator(pdf.begin() + static_cast<long>(xref), pdf.end(), entry);
         it != std::sregex_iterator(); ++it) {
        const std::string expected = std::to_string(++object) + " 0 obj\n";
        // stoul reads base ten, so an offset of 0000000015 is 15 despite its leading zeros.
        EXPECT_EQ(pdf.compare(std::stoul((*it)[1]), expected.size(), expected), 0) << object;
    }
    // Without this count, a table the pattern never matched would pass the loop unchecked.
    EXPECT_EQ(object, 5);
    // The match keeps iterators into pdf, so it must be searched in that string and not in a
    // temporary copy.
    const std::smatch length = [&] {
        std::smatch match;
        std::regex_search(pdf, match, std::regex(R"(/Length (\d+) >>\nstream\n)"));
        return match;
    }();
    ASSERT_FALSE(length.empty());
    // The match ends just before the stream's first byte. If it began at 400 and read "/Length 44
    // >>\nstream\n", 21 characters, the data would start at 421 and endstream at 465.
    const std::size_t stream = static_cast<std::size_t>(length.position(0) + length.length(0));
    EXPECT_EQ(pdf.compare(stream + std::stoul(length[1]), 9, "endstream"), 0);
}

TEST_F(CourseNotes, TheCoursePagesLeadToTheNotes) {
    const Page course = get(std::string(kCoursePath));
    ASSERT_EQ(course.status, 200);
    EXPECT_NE(course.body.find("<a id=\"course-notes\" href=\"/files/course-notes.pdf\">Course "
                               "notes</a>"),
              std::string::npos);
    for (const char* listing : {"/CertificateLevel", "/ProfessionalLevel", "/AdvancedLevel",
                                "/secured-courses", "/securedcourses"}) {
        SCOPED_TRACE(listing);
        EXPECT_NE(get(listing).body.find("<a id=\"course-page\" href=\"/course\">"),
                  std::string::npos);
    }
    EXPECT_EQ(get("/live").body.find("href=\"/course\""), std::string::npos);
}

TEST_F(CourseNotes, TheNotesComeCutOffOrHeldPartwayWhenAsked) {
    const std::string pdf = course_notes_pdf();
    const Fetched cut = fetch(std::string(kCourseNotesPath) + "?stop-after=300", std::chrono::seconds(5));
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.bytes, pdf.substr(0, 300));

    // The short timeout is what ends this fetch, so the first 200 bytes must arrive within it.
    const Fetched held =
        fetch(std::string(kCourseNotesPath) + "?hold-after=200", std::chrono::milliseconds(500));
    EXPECT_FALSE(held.complete);
    EXPECT_EQ(held.bytes, pdf.substr(0, 200));
    // The held request is let go, as every held request is.
    EXPECT_EQ(control({{"reset", true}}), 200);
}

}  // namespace
}  // namespace sorvik::local_platform::test
