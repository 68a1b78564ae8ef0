#include <gtest/gtest.h>

#include "shell/local_origin.hpp"

namespace sorvik::shell {
namespace {

TEST(LocalOrigin, ServesTheTableWithTheRootAsIndexAndNothingElse) {
    const EmbeddedFile files[] = {{"/index.html", "<html>"}, {"/assets/app.JS", "js"}};
    struct Case {
        const char* path;
        int status;
        std::string_view type;
        std::string_view body;
    };
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8", "<html>"},
        {"", 200, "text/html; charset=utf-8", "<html>"},
        {"/index.html", 200, "text/html; charset=utf-8", "<html>"},
        {"/assets/app.JS", 200, "text/javascript; charset=utf-8", "js"},
        {"/assets/../index.html", 404, "text/plain; charset=utf-8", "Not found"},
        {"/missing.css", 404, "text/plain; charset=utf-8", "Not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const LocalResponse r = serve_local_file(files, c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.content_type, c.type);
        EXPECT_EQ(r.body, c.body);
    }
}

// Engines that hand the scheme's requests over as whole addresses: the local origin only, by path.
TEST(LocalOrigin, AddressesServeByPathOnTheLocalOriginOnly) {
    const EmbeddedFile files[] = {{"/index.html", "<html>"}, {"/app.js", "js"}};
    const std::pair<const char*, std::string_view> cases[] = {
        {"sorvik://localhost/", "<html>"},
        {"sorvik://localhost", "<html>"},
        {"sorvik://localhost/?return=true", "<html>"},
        {"sorvik://localhost/#top", "<html>"},
        {"sorvik://localhost/app.js?v=2", "js"},
        {"sorvik://elsewhere/app.js", "Not found"},
        {"sorvik://localhost:8080/app.js", "Not found"},
        {"sorvik://user@localhost/app.js", "Not found"},
        {"https://localhost/app.js", "Not found"},
        {"sorvik://localhost/missing.js", "Not found"},
        {"", "Not found"},
    };
    for (const auto& [uri, body] : cases) EXPECT_EQ(serve_local_uri(files, uri).body, body) << uri;
}

TEST(LocalOrigin, ContentTypesFollowTheExtensionOnly) {
    const std::pair<const char*, std::string_view> cases[] = {
        {"/a.css", "text/css; charset=utf-8"},
        {"/font.woff2", "font/woff2"},
        {"/vite.svg", "image/svg+xml"},
        {"/x.tar.gz", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
        {"/noext", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(LocalOrigin, PolicyNamesTheBuildOriginsAndLoopbackOnAnyPort) {
    const std::string policy = content_security_policy(
        {"https://learn.example", "https://cdn.example", "https://avatars.example"});
    for (const char* part : {
             "default-src 'self' https://learn.example https://cdn.example https://avatars.example",
             "script-src 'self' 'unsafe-inline' 'unsafe-eval' https://cdn.example "
             "https://learn.example",
             "style-src 'self' 'unsafe-inline' https://cdn.example https://learn.example",
             "font-src 'self' https://cdn.example https://learn.example",
             "img-src 'self' data: https: blob:",
             "http://127.0.0.1:* ws://127.0.0.1:* wss://127.0.0.1:*",
             "media-src 'self' https://learn.example blob:",
             "frame-src 'self' https://learn.example",
             "form-action 'self' https://learn.example",
             "base-uri 'self'",
             "object-src 'none'",
             "frame-ancestors 'none'",
         })
        EXPECT_NE(policy.find(part), std::string::npos) << part << "\n" << policy;
    EXPECT_TRUE(policy.starts_with("default-src") &&
                policy.find("connect-src 'self' https://learn.example http") != std::string::npos);
}

}  // namespace
}  // namespace sorvik::shell
