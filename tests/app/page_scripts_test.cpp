/*
 * Checks the page scripts as strings, without running them, and the normal form page_origin()
 * gives an origin.
 */
#include <gtest/gtest.h>

#include "app/page_scripts.hpp"

namespace sorvik {
namespace {

TEST(PageScripts, DeviceInfoScriptInsertsTheRecordAsCompactJson) {
    // The quote and the backslash in the id need escaping in JSON, so a record pasted in raw would
    // break the script's syntax.
    const DeviceInfo device{"a\"b\\c", "desktop", "Win (x64)", "1.0.0"};
    const std::string script =
        device_info_script(device, {"sorvik://localhost", "https://p.example"});
    EXPECT_NE(script.find("const deviceInfo = " + to_json(device) + ";"), std::string::npos);
    EXPECT_NE(script.find(R"(const identityOrigins = ["sorvik://localhost","https://p.example"];)"),
              std::string::npos);
    // Both placeholders must be gone from the whole script, not just filled in once.
    EXPECT_EQ(script.find("__DEVICE_INFO__"), std::string::npos);
    EXPECT_EQ(script.find("__IDENTITY_ORIGINS__"), std::string::npos);
    EXPECT_TRUE(script.starts_with("(function () {"));
}

TEST(PageScripts, FixedScriptsAreCompiledIn) {
    EXPECT_EQ(app_flag_script(),
              "window.__TAURI_APP__ = true;\nwindow.__APP_VERSION__ = \"1.0.0\";\n");
    EXPECT_TRUE(navigation_monitor_script().starts_with("let lastUrl = location.href;"));
}

// A page's own origin is in lower case and omits the default port, so 443 goes from an https
// origin and 80 from an http one, while 8443 and 8080 stay.
TEST(PageScripts, OriginsTakeTheFormPagesSee) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://Learn.Example", "https://learn.example"},
        {"https://learn.example:443", "https://learn.example"},
        {"https://learn.example:8443", "https://learn.example:8443"},
        {"http://127.0.0.1:80", "http://127.0.0.1"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"sorvik://localhost", "sorvik://localhost"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(page_origin(in), out) << in;
}

}  // namespace
}  // namespace sorvik
