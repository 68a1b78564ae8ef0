// The identity on every request of the main window to the platform, from the first one: the web
// process extension from the build tree and the device-info script at document start, as the
// program sets them up, against a stand-in platform and a third party on another port.
#include <algorithm>
#include <cctype>
#include <set>

#include <gtest/gtest.h>

#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

// The engine sends each character as UTF-8: é must arrive as the two bytes it is here.
const DeviceInfo kNonAsciiDevice{"dev-engine-1", "desktop", "Syst\xC3\xA8me (x86_64) \"b\xC3\xA9ta\"",
                         "1.0.0"};

const std::pair<const char*, std::string> kEngineHeaders[] = {
    {"X-Device-ID", kNonAsciiDevice.device_id}, {"X-Device-Type", kNonAsciiDevice.device_type},
    {"X-Device-OS", kNonAsciiDevice.os},        {"X-App-Version", kNonAsciiDevice.app_version},
    {"X-Is-Tauri-App", "true"},
};
const char* const kFields[] = {"device_id", "device_type", "device_os", "app_version",
                               "is_tauri_app"};

// Requests go out from the page's first script on, and again once the document is parsed. The
// form "own" is open when a script inside it runs, and only then gets its input of the page's own.
const char* kIdentityPage = R"(<!doctype html><html><head>
<link rel="stylesheet" href="/style.css">
<script src="/app.js"></script>
<script>
  const from = location.pathname;
  fetch('/early-fetch?from=' + from);
  const early = new XMLHttpRequest();
  early.open('GET', '/early-xhr?from=' + from);
  early.send();
  document.addEventListener('DOMContentLoaded', () => {
    fetch('/ready-fetch?from=' + from);
    const ready = new XMLHttpRequest();
    ready.open('GET', '/ready-xhr?from=' + from);
    ready.send();
    fetch('THIRD/tp-fetch?from=' + from).catch(() => {});
    const own = new XMLHttpRequest();
    own.open('GET', '/own-xhr?from=' + from);
    own.setRequestHeader('X-Device-ID', 'the page\'s own');
    own.send();
    fetch('/own-fetch?from=' + from, {headers: {'x-device-type': 'the page\'s own'}});
    fetch('/name-fetch?from=' + from, {headers: {'X-Name': 'Jos\u00e9'}});
  });
</script></head><body>
<img src="/pic.png?from=PAGE"><img src="THIRD/pic.png?from=PAGE">
<a id="next" href="/second.html">next</a>
<a id="out" href="/out">out</a>
<form id="post" method="post" action="/submit"><input name="q" value="x"></form>
<script>window.fieldsWhenParsed = document.querySelectorAll('#post input[type=hidden]').length;</script>
<form id="own" action="/submit"><script>window.ownOpen = true;</script><input name="device_id" value="stale"></form>
</body></html>)";

// What a page of kIdentityPage at `path` asks the platform for, its own document first.
std::vector<std::string> page_requests(const std::string& path) {
    std::vector<std::string> targets = {path, "/pic.png?from=" + path};
    for (const char* request : {"/early-fetch", "/early-xhr", "/ready-fetch", "/ready-xhr",
                                "/own-xhr", "/own-fetch", "/name-fetch"})
        targets.push_back(std::string(request).append("?from=").append(path));
    return targets;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class RequestIdentityTest : public TempHomeTest {
  protected:
    void SetUp() override {
        for (const char* path : {"/page.html", "/second.html"}) {
            std::string page = replaced(kIdentityPage, "THIRD", third_party_.base_url());
            platform_.reply(path, {200, replaced(page, "PAGE", path), "text/html"});
        }
        platform_.reply("/style.css", {200, "body { margin: 0 }", "text/css"});
        platform_.reply("/app.js", {200, "window.appLoaded = true;", "text/javascript"});
        platform_.reply("/submit", {200, "<!doctype html><p>sent</p>", "text/html"});
        platform_.reply("/out", {302, "", "text/plain", {}, false, false, false,
                                 {{"Location", third_party_.base_url() + "/landing"}}});
        third_party_.reply("/landing", {200, "<!doctype html><p>elsewhere</p>", "text/html"});
        harness_ = std::make_unique<ShellHarness>(HarnessOptions{
            .platform_origin = platform_.base_url(),
            .local_pages = {{"/index.html", "<!doctype html><body>dashboard</body>"}},
            .engine_identity = kNonAsciiDevice});
        ASSERT_TRUE(harness_->start());
    }

    // Runs page code that leaves the page, and waits for the next document to finish loading.
    void leave_with(const std::string& code) {
        const int before = harness_->loads_finished();
        (void)harness_->run(code);
        ASSERT_TRUE(harness_->wait_until([&] { return harness_->loads_finished() > before; }, 10s));
    }

    // Requests of one page can reach the server in any order: waits for all of them.
    bool received(StubServer& server, const std::vector<std::string>& targets) {
        return harness_->wait_until(
            [&] {
                std::set<std::string> seen;
                for (const RecordedRequest& request : server.requests())
                    seen.insert(request.target);
                return std::all_of(targets.begin(), targets.end(),
                                   [&](const std::string& t) { return seen.count(t) > 0; });
            },
            10s);
    }

    // Every request the platform has had carries each identity header once, with its value, and
    // the page's own headers as it set them (the engine sends é as UTF-8, with or without us).
    void expect_identity_on_every_platform_request() {
        for (const RecordedRequest& request : platform_.requests()) {
            SCOPED_TRACE(request.method + " " + request.target);
            for (const auto& [name, value] : kEngineHeaders)
                EXPECT_EQ(header_values(request, name), std::vector<std::string>{value}) << name;
            if (request.path == "/name-fetch") {
                EXPECT_EQ(header_values(request, "X-Name"), std::vector<std::string>{"Jos\xC3\xA9"});
            }
        }
    }

    void expect_nothing_at_the_third_party() {
        for (const RecordedRequest& request : third_party_.requests()) {
            SCOPED_TRACE(request.method + " " + request.target);
            for (const auto& [name, value] : kEngineHeaders)
                EXPECT_TRUE(header_values(request, name).empty()) << name;
        }
    }

    std::set<std::string> platform_targets() {
        std::set<std::string> targets;
        for (const RecordedRequest& request : platform_.requests()) targets.insert(request.target);
        return targets;
    }

    StubServer platform_;
    StubServer third_party_;
    std::unique_ptr<ShellHarness> harness_;
};

TEST_F(RequestIdentityTest, EveryPlatformRequestCarriesTheIdentityOnceFromTheFirstOne) {
    // From the dashboard, as a card opens a platform page.
    ASSERT_TRUE(harness_->load("sorvik://localhost/index.html"));
    leave_with("location.href = '" + platform_.base_url() + "/page.html';");
    EXPECT_TRUE(received(platform_, page_requests("/page.html")));
    EXPECT_TRUE(received(platform_, {"/style.css", "/app.js"}));
    EXPECT_TRUE(received(third_party_, {"/pic.png?from=/page.html", "/tp-fetch?from=/page.html"}));
    expect_identity_on_every_platform_request();

    // Forms had their fields as soon as the parser left them; the one it was still inside kept
    // its own input and got no second one.
    const ScriptResult forms = harness_->run(R"(
        const own = document.getElementById('own');
        return {
            whenParsed: window.fieldsWhenParsed,
            ownOpen: window.ownOpen,
            own: ['device_id', 'device_type'].map((n) => own.querySelectorAll(`input[name="${n}"]`).length),
            ownValue: own.querySelector('input[name="device_id"]').value,
        };)");
    ASSERT_TRUE(forms.ok) << forms.error;
    EXPECT_EQ(forms.value["whenParsed"], 5);
    EXPECT_EQ(forms.value["ownOpen"], true);
    EXPECT_EQ(forms.value["own"], nlohmann::json::parse("[1, 1]"));
    EXPECT_EQ(forms.value["ownValue"], kNonAsciiDevice.device_id);

    // A link to another platform page, then a form post from it.
    leave_with("document.getElementById('next').click();");
    EXPECT_TRUE(received(platform_, page_requests("/second.html")));
    leave_with("document.getElementById('post').submit();");
    const auto posts = platform_.requests_to("/submit");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    for (const char* field : kFields) {
        const std::string needle = std::string(field) + "=";
        std::size_t count = 0;
        for (auto at = posts[0].body.find(needle); at != std::string::npos;
             at = posts[0].body.find(needle, at + 1))
            if (at == 0 || posts[0].body[at - 1] == '&') ++count;
        EXPECT_EQ(count, 1u) << field << " in " << posts[0].body;
    }
    expect_identity_on_every_platform_request();
    expect_nothing_at_the_third_party();
}

// A redirect from the platform to a third party takes the request's headers along; the identity's
// are taken off on the way.
TEST_F(RequestIdentityTest, ARedirectToAThirdPartyArrivesWithoutTheIdentity) {
    ASSERT_TRUE(harness_->load(platform_.base_url() + "/page.html"));
    ASSERT_TRUE(received(platform_, page_requests("/page.html")));
    leave_with("document.getElementById('out').click();");
    ASSERT_EQ(third_party_.requests_to("/landing").size(), 1u);
    ASSERT_EQ(platform_.requests_to("/out").size(), 1u);
    expect_identity_on_every_platform_request();
    expect_nothing_at_the_third_party();
    // The document-start script's allow list names no port, so it runs here too, and leaves
    // nothing: the page is not of the platform's origin.
    const ScriptResult seen = harness_->run(
        "return [location.origin, sessionStorage.getItem('tauri_device_id'), "
        "document.documentElement.getAttribute('data-device-id')]");
    ASSERT_TRUE(seen.ok) << seen.error;
    EXPECT_EQ(seen.value, nlohmann::json::array({third_party_.base_url(), nullptr, nullptr}));
}

}  // namespace
}  // namespace sorvik::test
