/*
 * Tests a running local platform over HTTP: the addresses the dashboard opens must come back as
 * whole pages, assets and unknown addresses with the right status and type, and posted forms with
 * their values escaped. The fixture starts a new platform for each TEST_F, and its get() gives
 * status 0 when no answer came. The form tests make their own httplib client, because the
 * fixture's post() sends the device headers and a JSON body. The cookie test calls parse_cookies
 * directly and needs no server.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pages.hpp"
#include "platform_fixture.hpp"

namespace sorvik::local_platform::test {
namespace {

using nlohmann::json;

// Starts inside the anchor tag and runs to its closing tag, so an attribute placed after href or a
// changed label makes the searches for it fail.
constexpr const char* kBackLink = "href=\"sorvik://localhost/?return=true\">Back to dashboard</a>";

// What the dashboard appends to every address it opens.
constexpr const char* kDashboardQuery =
    "app=true&token=1765000000000&device_id=dev-42&device_type=desktop&"
    "app_signature=ZGV2LTQyU1JWS0RFU0swMQ%3D%3D";

// `path` may carry a query of its own. `heading` is compared with raw HTML, so an ampersand has to
// be written as its entity.
struct Opened {
    const char* path;
    const char* heading;
};

// Every address the dashboard and its floating bar open.
const Opened kOpened[] = {
    {"/CertificateLevel", "Certificate Level"},
    {"/ProfessionalLevel", "Professional Level"},
    {"/AdvancedLevel", "Advanced Level"},
    {"/our-services", "Our Services"},
    {"/secured-courses", "All Courses"},
    {"/live", "Live Online Classes"},
    {"/CBLP", "Community Learning"},
    {"/success-story", "Success Stories"},
    {"/securedcourses", "Course Catalogue"},
    {"/user", "My Account"},
    {"/exam?cat=2", "Assurance"},
    {"/exam?cat=3", "Accounting"},
    {"/exam?cat=4", "Business, Technology and Finance"},
    {"/exam?cat=5", "Management Information"},
    {"/exam?cat=6", "Principles of Taxation"},
    {"/exam?cat=7", "Business Laws"},
    {"/exam?cat=8", "Information Technology"},
    {"/exam?cat=10", "Audit and Assurance"},
    {"/exam?cat=11", "Financial Accounting and Reporting"},
    {"/exam?cat=12", "Business Strategy and Technology"},
    {"/exam?cat=13", "Financial Management"},
    {"/exam?cat=15", "Business Planning: Taxation &amp; Compliance"},
    {"/exam?cat=14", "Corporate Laws &amp; Practices"},
    {"/exam?cat=16", "IT Governance"},
    {"/exam?cat=19", "Corporate Reporting"},
    {"/exam?cat=20", "Strategic Business Management and Leadership"},
    {"/exam?cat=18", "Case Study"},
    {"/tauri-news", "News"},
    {"/tauri-my-purchases", "My Purchases"},
    {"/tauri-app-my-results", "My Results"},
    {"/secure-tauri-recording", "Recordings"},
    {"/app-my-purchases", "My Purchases"},
    {"/app-my-results", "My Results"},
    {"/secure-recording", "Recordings"},
};

TEST_F(PlatformTest, EveryOpenedAddressIsAWholePage) {
    // The class after the first slash refuses a second one: "/search" matches, while "//host/x",
    // which a browser would send to another host, does not. The method attribute must stand
    // directly before action.
    const std::regex same_origin_post_form(R"(<form [^>]*method="post" action="/[^"/][^"]*")");
    for (const Opened& opened : kOpened) {
        const std::string path = opened.path;
        // "/live" becomes "/live?app=true&..." and "/exam?cat=2" becomes
        // "/exam?cat=2&app=true&...". A second question mark would end up inside the value of cat.
        const std::string separator = path.find('?') == std::string::npos ? "?" : "&";
        // Fetched bare and then with the dashboard's query: the extra parameters must not change
        // which page is chosen.
        for (const std::string& target : {path, path + separator + kDashboardQuery}) {
            SCOPED_TRACE(target);
            const Page page = get(target);
            // Stops the test at the first wrong status, since the body checks below mean nothing
            // on an error page.
            ASSERT_EQ(page.status, 200);
            EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
            // With the tags on both sides the whole heading has to match, so the same words in a
            // link or a paragraph do not count.
            EXPECT_NE(page.body.find("<h1>" + std::string(opened.heading) + "</h1>"),
                      std::string::npos);
            EXPECT_NE(page.body.find(kBackLink), std::string::npos);
            EXPECT_TRUE(std::regex_search(page.body, same_origin_post_form));
            EXPECT_NE(page.body.find("<script src=\"/assets/page.js\""), std::string::npos);
            EXPECT_NE(page.body.find("id=\"device-headers\""), std::string::npos);
        }
    }
}

TEST_F(PlatformTest, AssetsAndUnknownAddresses) {
    // An exam address without a category and one with an unknown category both have to offer exam
    // links, but only the second is a 404. The last case shows that a trailing slash makes a
    // different, unknown address.
    const struct {
        const char* target;
        int status;
        const char* content_type;
        const char* contains;
    } cases[] = {
        {"/assets/page.js", 200, "text/javascript", "fetch('/api/progress?page='"},
        {"/assets/site.css", 200, "text/css", ".back-link"},
        {"/assets/favicon.svg", 200, "image/svg+xml", "<svg"},
        {"/no-such-page", 404, "text/html; charset=utf-8", kBackLink},
        {"/exam?cat=9", 404, "text/html; charset=utf-8", "href=\"/exam?cat=20\""},
        {"/exam", 200, "text/html; charset=utf-8", "href=\"/exam?cat=18\""},
        {"/CertificateLevel/", 404, "text/html; charset=utf-8", "Page not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Page page = get(c.target);
        EXPECT_EQ(page.status, c.status);
        // Compared in full: the script and the style sheet are expected without a charset
        // parameter, the HTML pages with one.
        EXPECT_EQ(page.content_type, c.content_type);
        EXPECT_NE(page.body.find(c.contains), std::string::npos);
    }
}

TEST_F(PlatformTest, ProgressEndpointEchoesTheIdentityHeaders) {
    // The page name is sent percent-encoded and must come back decoded, as "/live".
    const Page with = get("/api/progress?page=%2Flive", {{"X-Device-ID", "dev-42"},
                                                         {"X-Device-Type", "desktop"},
                                                         {"X-Device-OS", "Debian GNU/Linux 12"},
                                                         {"X-App-Version", "1.0.0"},
                                                         {"X-Is-Tauri-App", "true"}});
    ASSERT_EQ(with.status, 200);
    const json answer = json::parse(with.body);
    EXPECT_EQ(answer["page"], "/live");
    // Comparing whole objects also fails on a missing or an additional header. The order of the
    // names does not matter.
    EXPECT_EQ(answer["headers"], json({{"X-Device-ID", "dev-42"},
                                       {"X-Device-Type", "desktop"},
                                       {"X-Device-OS", "Debian GNU/Linux 12"},
                                       {"X-App-Version", "1.0.0"},
                                       {"X-Is-Tauri-App", "true"}}));
    // The conversion throws if the value is absent or not a number, which GoogleTest reports as a
    // failure of this test.
    const int percent = answer["progress"]["percent"];
    EXPECT_TRUE(percent >= 0 && percent <= 100);

    // A page that has not been given the identity yet must see that, not stale values.
    const json without = json::parse(get("/api/progress?page=%2Flive").body);
    for (const auto& [name, value] : without["headers"].items()) {
        EXPECT_TRUE(value.is_null()) << name;
    }
}

TEST_F(PlatformTest, FormResultShowsFieldsAndCookiesEscaped) {
    httplib::Client client(platform_->base_url());
    client.set_read_timeout(std::chrono::seconds(5));
    // The markup in `note` checks that cookie values are escaped as well as form fields.
    const httplib::Headers cookies = {
        {"Cookie", "tauri_device_id=dev-42; is_tauri_app=true; note=<b>bold</b>"}};
    for (const char* action : {"/search", "/exam/answer", "/user/preferences"}) {
        SCOPED_TRACE(action);
        // The body is encoded by hand, as a browser would send it. `from` decodes to
        // "/exam?cat=2", which becomes the return link, and `q` decodes to a script element, so
        // the server has to decode first and escape afterwards.
        const auto result = client.Post(action, cookies,
                                        "from=%2Fexam%3Fcat%3D2&answer=a&device_id=dev-42&"
                                        "device_type=desktop&device_os=Debian&app_version=1.0.0&"
                                        "is_tauri_app=true&q=%3Cscript%3Ealert(1)%3C%2Fscript%3E",
                                        "application/x-www-form-urlencoded");
        // The result is empty when the exchange itself failed, so it is checked before it is
        // dereferenced.
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        const std::string& body = result->body;
        // Most entries run from the attribute to the "<" after the value, so a longer value such
        // as "dev-421" would not match. The attribute name tells device fields, other fields and
        // cookies apart.
        for (const char* shown : {
                 "data-device-field=\"device_id\">dev-42<",
                 "data-device-field=\"device_type\">desktop<",
                 "data-device-field=\"device_os\">Debian<",
                 "data-device-field=\"app_version\">1.0.0<",
                 "data-device-field=\"is_tauri_app\">true<",
                 "data-field=\"answer\">a<",
                 "data-cookie=\"tauri_device_id\">dev-42<",
                 "data-cookie=\"is_tauri_app\">true<",
                 "data-cookie=\"note\">&lt;b&gt;bold&lt;/b&gt;<",
                 "data-field=\"q\">&lt;script&gt;alert(1)&lt;/script&gt;<",
                 "<a href=\"/exam?cat=2\">Return to the page</a>",
                 kBackLink,
             }) {
            EXPECT_NE(body.find(shown), std::string::npos) << shown;
        }
        // Finding the escaped text is not enough, as a raw copy could stand elsewhere in the page.
        // The search includes the posted text because the page has script elements of its own.
        EXPECT_EQ(body.find("<script>alert"), std::string::npos);
        EXPECT_EQ(body.find("<b>bold"), std::string::npos);
    }
}

TEST_F(PlatformTest, FormResultSaysWhichDeviceFieldsAreMissing) {
    httplib::Client client(platform_->base_url());
    client.set_read_timeout(std::chrono::seconds(5));
    // A "from" that leaves the site must not become the return link.
    for (const char* from :
         {"https%3A%2F%2Fevil.example", "%2F%2Fevil.example", "%2F%5Cevil.example"}) {
        SCOPED_TRACE(from);
        // The three values decode to an absolute URL, one starting with two slashes, and one
        // starting with a slash and a backslash, which browsers read as two slashes. Each must
        // fall back to "/secured-courses". The request carries neither device fields nor cookies,
        // so the page has to say that too.
        const auto result = client.Post("/search", std::string("q=audit&from=") + from,
                                        "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        EXPECT_NE(result->body.find("data-device-field=\"device_id\">not sent<"),
                  std::string::npos);
        EXPECT_NE(result->body.find("No cookies were sent."), std::string::npos);
        EXPECT_NE(result->body.find("<a href=\"/secured-courses\">Return"), std::string::npos);
    }
}

// Only the first "=" divides a pair, so "a=x=y" gives a the value "x=y". Spaces after a semicolon
// are dropped, as are empty pieces and pieces without a name, while "flag" is kept with an empty
// value.
TEST(Cookies, HeaderSplitting) {
    const struct {
        const char* header;
        NamedValues cookies;
    } cases[] = {
        {"", {}},
        {"a=1", {{"a", "1"}}},
        {"a=1; b=2;c=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a=x=y; ;=orphan; flag", {{"a", "x=y"}, {"flag", ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_cookies(c.header), c.cookies) << c.header;
    }
}

}  // namespace
}  // namespace sorvik::local_platform::test
