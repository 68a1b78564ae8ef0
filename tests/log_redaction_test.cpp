#include "log_redaction.hpp"

#include <string>

#include <gtest/gtest.h>

namespace sorvik {
namespace {

struct Case {
    const char* what;
    std::string line;
    std::string kept;  // what the file keeps of it
};

// What the file keeps and what it hides, on the lines the client writes and on what a server or
// a page address may bring into them.
TEST(LogFileText, HidesCredentialsAndKeepsEverythingElse) {
    const Case cases[] = {
        // The lines of today, kept as they are.
        {"device line",
         R"(Device Info: DeviceInfo { device_id: "7f3c9e2a", device_type: "desktop", os: "Debian GNU/Linux 12", app_version: "1.0.0" })",
         R"(Device Info: DeviceInfo { device_id: "7f3c9e2a", device_type: "desktop", os: "Debian GNU/Linux 12", app_version: "1.0.0" })"},
        {"sync lines", "Syncing 3600 seconds of time data", "Syncing 3600 seconds of time data"},
        {"heartbeat", R"(Heartbeat successful: {"status":"ok","device_id":"d-1"})",
         R"(Heartbeat successful: {"status":"ok","device_id":"d-1"})"},
        {"an address with a port and no user",
         "Web process ended at http://127.0.0.1:47613/x?page=2",
         "Web process ended at http://127.0.0.1:47613/x?page=2"},

        // The platform page's address: the identity stays, the token and the signature go.
        {"platform page",
         "Opened "
         "https://learn.example/secured-courses?app=true&token=1765000000000&device_id=dev-42&"
         "device_type=desktop&app_signature=ZGV2LTQyU1JWS0RFU0swMQ%3D%3D",
         "Opened https://learn.example/secured-courses?app=true&token=***&device_id=dev-42&"
         "device_type=desktop&app_signature=***"},
        {"ends at a quote, a space, a fragment",
         R"(load of "https://h/?token=abc" failed; /p?session=9 #x; /q?key=v#top)",
         R"(load of "https://h/?token=***" failed; /p?session=*** #x; /q?key=***#top)"},
        {"in a fragment, names in any case",
         "/back#access_token=abc&state=ok&SessionID=5&X-Api-Key=k&Password=p",
         "/back#access_token=***&state=ok&SessionID=***&X-Api-Key=***&Password=***"},
        {"a name percent-encoded", "/p?app%5Fsignature=abc&page=1",
         "/p?app%5Fsignature=***&page=1"},
        {"an empty value has nothing to hide", "/p?token=&page=1", "/p?token=&page=1"},
        {"names that only look alike stay", "/p?page=2&course_id=7&return=true&app=true&tokenless",
         "/p?page=2&course_id=7&return=true&app=true&tokenless"},
        {"broad on purpose", "/p?assignment=5&monkey=1", "/p?assignment=***&monkey=***"},
        {"a form body", "Heartbeat failed with status 400 Bad Request: user=ann&passwd=hunter2",
         "Heartbeat failed with status 400 Bad Request: user=ann&passwd=***"},
        {"the password of an address", "fetch http://ann:pw@127.0.0.1:47613/x failed",
         "fetch http://ann:***@127.0.0.1:47613/x failed"},

        // A server's answer in JSON.
        {"JSON strings",
         R"(Heartbeat successful: {"status":"ok","session_token":"s3cr3t","expires":5})",
         R"(Heartbeat successful: {"status":"ok","session_token":"***","expires":5})"},
        {"JSON scalars and spaces", R"({"auth" : 12345, "n": 1, "apiKey":true})",
         R"({"auth" : ***, "n": 1, "apiKey":***})"},
        {"JSON: an escaped quote stays inside the hidden value", R"({"token":"a\"b,c","x":1})",
         R"({"token":"***","x":1})"},
        {"JSON: an object is walked member by member",
         R"({"credentials":{"user":"ann","password":"p"},"cookies":[1]})",
         R"({"credentials":{"user":"ann","password":"***"},"cookies":[1]})"},
        {"JSON: an address inside a string", R"({"next":"https://h/p?token=abc"})",
         R"({"next":"https://h/p?token=***"})"},

        // Headers, to the end of the line.
        {"authorization", "request: Authorization: Bearer abc.def", "request: Authorization: ***"},
        {"cookies", "cookie: a=1; b=2\nSet-Cookie: SESS=1; HttpOnly",
         "cookie: ***\\nSet-Cookie: ***"},
        {"a word, not a header", "Cookie store not opened: Proxy-Authorizations",
         "Cookie store not opened: Proxy-Authorizations"},

        // One line of the program is one line of the file.
        {"control characters", "a\nb\r\x1b[31m\tc\x7f", "a\\nb\\r\\x1b[31m\tc\\x7f"},
    };
    for (const Case& c : cases) EXPECT_EQ(log_file_text(c.line), c.kept) << c.what;
}

TEST(LogFileText, BoundsALineAtACharacterStartAndSaysHowMuchWasLeftOut) {
    const std::string body(5000, 'x');
    const std::string line =
        "Failed to sync time data: Bulk update failed with status 500 Internal Server Error: " +
        body;
    const std::string kept = log_file_text(line);
    EXPECT_EQ(kept, line.substr(0, kLogFileTextBytes) + "\xE2\x80\xA6 (" +
                        std::to_string(line.size() - kLogFileTextBytes) + " bytes more)");

    const std::string a(kLogFileTextBytes - 1, 'a');
    struct Cut {
        const char* what;
        std::string line;
        std::string kept;
    };
    const Cut cuts[] = {
        {"exactly at the bound", std::string(kLogFileTextBytes, 'a'),
         std::string(kLogFileTextBytes, 'a')},
        {"a two-byte character over the bound goes whole", a + "\xC3\xA9" + "b",
         a + "\xE2\x80\xA6 (3 bytes more)"},
        {"a four-byte character over the bound goes whole", a.substr(2) + "\xF0\x9F\x8E\x93",
         a.substr(2) + "\xE2\x80\xA6 (4 bytes more)"},
        {"an escape is not split", a + "\n", a + "\xE2\x80\xA6 (1 byte more)"},
        {"a secret is hidden before the cut", a.substr(10) + "?token=" + std::string(50, 's'),
         a.substr(10) + "?token=***"},
    };
    for (const Cut& c : cuts) EXPECT_EQ(log_file_text(c.line), c.kept) << c.what;
}

}  // namespace
}  // namespace sorvik
