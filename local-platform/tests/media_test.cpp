// The recordings pages' lecture: the players the pages hold, the files behind them with their
// types, and the parts of a file that media players ask for.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "byte_range.hpp"
#include "lecture.hpp"
#include "platform_fixture.hpp"

namespace sorvik::local_platform::test {
namespace {

// Checks the lecture's byte ranges first as plain numbers, through resolve_range() and
// content_range(), and then as the server answers them over HTTP. Positions count from zero and
// both ends are included; -1 stands for a side the request left out, and a range that names no
// byte resolves to no span. The HTTP tests go through LectureTest::fetch(), which returns a
// Served, and take their expected bytes from find_lecture_file(), so they follow the lecture files
// if those change.
TEST(ByteRange, ResolvesAsTheWebAsksAndCutsAtTheEnd) {
    constexpr std::size_t kSize = 1000;
    // When first is -1, last is a count from the end and not a position: 100 of 1000 bytes starts
    // at 1000 - 100 = 900. A count above the size starts at 0, and two missing sides mean the
    // whole file.
    const struct {
        RequestedRange range;
        std::optional<ByteSpan> span;
        const char* header;
    } cases[] = {
        {{0, 99}, ByteSpan{0, 99}, "bytes 0-99/1000"},
        {{500, -1}, ByteSpan{500, 999}, "bytes 500-999/1000"},   // "500-"
        {{999, 999}, ByteSpan{999, 999}, "bytes 999-999/1000"},  // the last byte alone
        {{0, 99999}, ByteSpan{0, 999}, "bytes 0-999/1000"},      // past the end: cut
        {{990, 1000}, ByteSpan{990, 999}, "bytes 990-999/1000"},
        {{-1, 100}, ByteSpan{900, 999}, "bytes 900-999/1000"},  // "-100": the last 100
        {{-1, 5000}, ByteSpan{0, 999}, "bytes 0-999/1000"},     // more than there is
        {{-1, -1}, ByteSpan{0, 999}, "bytes 0-999/1000"},
        {{1000, -1}, std::nullopt, "bytes */1000"},  // starts after the last byte
        {{5000, 6000}, std::nullopt, "bytes */1000"},
        {{-1, 0}, std::nullopt, "bytes */1000"},  // "-0": no bytes
        {{10, 9}, std::nullopt, "bytes */1000"},  // backwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.first) + ", " + std::to_string(c.range.last));
        const auto span = resolve_range(c.range, kSize);
        // Has to stop the test on a mismatch, because the lines below read c.span whenever span
        // holds a value.
        ASSERT_EQ(span.has_value(), c.span.has_value());
        if (span) {
            EXPECT_EQ(span->first, c.span->first);
            EXPECT_EQ(span->last, c.span->last);
        }
        EXPECT_EQ(content_range(span, kSize), c.header);
    }
    // An empty file holds no byte any range could name.
    EXPECT_FALSE(resolve_range({0, -1}, 0));
    EXPECT_FALSE(resolve_range({-1, 10}, 0));
}

// Holds its own copies, so it outlives the client that fetched it. header() gives a single value
// even when the header was sent twice, and an empty string when it is absent.
struct Served {
    int status = 0;  // 0: no answer
    std::string body;
    httplib::Headers headers;
    std::string header(const char* name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
};

class LectureTest : public PlatformTest {
  protected:
    // A failed request returns a default Served, whose status of 0 fails the callers' checks
    // without any access to a missing response.
    Served fetch(const std::string& target, const httplib::Headers& headers = {}) const {
        httplib::Client client(platform_->base_url());
        client.set_connection_timeout(std::chrono::seconds(2));
        client.set_read_timeout(std::chrono::seconds(5));
        const auto result = client.Get(target, headers);
        if (!result) return {};
        return {result->status, result->body, result->headers};
    }
};

TEST_F(LectureTest, RecordingsPagesPlayTheLectureInBothForms) {
    // The order matters: the first two paths are also the sources expected on the pages, MP4
    // before WebM. An MP4 opens with a four-byte box size, so its fixed mark comes after that.
    const struct {
        const char* path;
        const char* type;
        std::string magic;  // what a file of the type starts with, from the fifth byte for MP4
        std::size_t magic_at;
    } files[] = {
        {"/media/lecture.mp4", "video/mp4", "ftyp", 4},
        {"/media/lecture.webm", "video/webm", "\x1a\x45\xdf\xa3", 0},
    };
    for (const char* page_path : {"/secure-tauri-recording", "/secure-recording"}) {
        SCOPED_TRACE(page_path);
        const Served page = fetch(page_path);
        ASSERT_EQ(page.status, 200);
        // The raw string needs its own delimiter because the pattern contains a parenthesis
        // followed by a quote, which would end a plain one. The second group is the source.
        const std::regex video(R"re(<video id="([a-z0-9-]+)" src="([^"]+)" controls)re");
        std::vector<std::string> sources;
        for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), video);
             it != std::sregex_iterator(); ++it)
            sources.push_back((*it)[2]);
        EXPECT_EQ(sources, (std::vector<std::string>{files[0].path, files[1].path}));
    }
    // Only the recordings pages carry players.
    EXPECT_EQ(fetch("/live").body.find("<video"), std::string::npos);

    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const Served whole = fetch(file.path);
        ASSERT_EQ(whole.status, 200);
        EXPECT_EQ(whole.header("Content-Type"), file.type);
        EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
        EXPECT_EQ(whole.body, find_lecture_file(file.path).bytes);
        EXPECT_EQ(whole.body.substr(file.magic_at, file.magic.size()), file.magic);
        // Caps each file at just under 204800 bytes.
        EXPECT_LT(whole.body.size(), 200u * 1024u);
    }
    EXPECT_EQ(fetch("/media/lecture.ogv").status, 404);
}

TEST_F(LectureTest, RangeRequestsGetThePartTheyNameAndItsTrueBounds) {
    const std::string file(find_lecture_file("/media/lecture.mp4").bytes);
    // The cases below cut the file at 1000 and expect at least one byte after it; in a shorter
    // file substr would throw or the range would be refused.
    ASSERT_GT(file.size(), 1000u);
    const std::string size = std::to_string(file.size());
    const std::string last = std::to_string(file.size() - 1);
    // Expectations are built from the real size. For a file of 5000 bytes, "bytes=-100" would
    // expect "bytes 4900-4999/5000" and the last 100 bytes. A range that cannot be read, such as
    // "bytes=abc", is refused like one past the end, with the size after a star and no body.
    const struct {
        std::string range;
        int status;
        std::string content_range;
        std::string body;
    } cases[] = {
        {"bytes=0-", 206, "bytes 0-" + last + "/" + size, file},  // WebKit's first request
        {"bytes=0-99", 206, "bytes 0-99/" + size, file.substr(0, 100)},
        {"bytes=1000-", 206, "bytes 1000-" + last + "/" + size, file.substr(1000)},
        {"bytes=-100", 206, "bytes " + std::to_string(file.size() - 100) + "-" + last + "/" + size,
         file.substr(file.size() - 100)},
        {"bytes=100-99999999", 206, "bytes 100-" + last + "/" + size, file.substr(100)},
        {"bytes=" + size + "-", 416, "bytes */" + size, ""},
        {"bytes=-0", 416, "bytes */" + size, ""},
        {"bytes=abc", 416, "bytes */" + size, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const Served part = fetch("/media/lecture.mp4", {{"Range", c.range}});
        EXPECT_EQ(part.status, c.status);
        EXPECT_EQ(part.header("Content-Range"), c.content_range);
        // A duplicate would go unnoticed in the line above, since header() returns just one value.
        EXPECT_EQ(part.headers.count("Content-Range"), 1u);
        // The length is that of the part sent, not of the file, and 0 for a refused range.
        EXPECT_EQ(part.header("Content-Length"), std::to_string(c.body.size()));
        // Compared as a plain condition so that a mismatch prints two sizes and not the binary
        // content.
        EXPECT_TRUE(part.body == c.body)
            << part.body.size() << " bytes instead of " << c.body.size();
        if (c.status == 206) {
            EXPECT_EQ(part.header("Content-Type"), "video/mp4");
        }
    }
}

}  // namespace
}  // namespace sorvik::local_platform::test
