// The device-info page script in a stand-in platform page, run many times as the re-injection
// loop does, and what the platform's server and third parties receive.
#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "app/inject_device_info.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

// Loads pages into a shell window, injects a device record by script, usually several times over,
// and compares what the page holds and what two stub servers received with that record. The
// fixture owns both servers and the window; a test loads a page, injects, then runs JavaScript
// whose return value comes back as JSON. Injection has to follow the load, because it acts on the
// page then in the window. The quotes and backslash in the record make the same checks cover
// escaping: the id the page must end up with is dev-"q"\1.
const DeviceInfo kDevice{"dev-\"q\"\\1", "desktop", "Test OS (x86_64) \"beta\"", "1.0.0"};

// The forms are deliberately awkward. The first already has a device_id input with an old value,
// which must be overwritten rather than doubled, and a select named device_type, which is not an
// input. The second posts to another origin and must stay untouched.
const char* kPageWithForms = R"(<!doctype html><html><body>
<form id="own" action="/submit"><input name="device_id" value="stale"><select name="device_type"></select></form>
<form id="foreign" action="https://elsewhere.invalid/collect"></form>
</body></html>)";

// Built from kDevice, so it has to stay below it: objects in one source file are initialised in
// the order they are defined. The last entry is a fixed marker and not a field of the record.
const std::pair<const char*, std::string> kIdentityHeaders[] = {
    {"X-Device-ID", kDevice.device_id}, {"X-Device-Type", kDevice.device_type},
    {"X-Device-OS", kDevice.os},        {"X-App-Version", kDevice.app_version},
    {"X-Is-Tauri-App", "true"},
};

class DeviceInfoScriptTest : public TempHomeTest {
  protected:
    void SetUp() override {
        // Both servers serve the same HTML, so a difference between their pages comes from the
        // origin and not from the content.
        platform_.reply("/platform.html", {200, kPageWithForms, "text/html"});
        third_party_.reply("/page.html", {200, kPageWithForms, "text/html"});
        harness_ = std::make_unique<ShellHarness>(
            HarnessOptions{.platform_origin = platform_.base_url(),
                           .local_pages = {{"/index.html", "<!doctype html><body>local</body>"}}});
        ASSERT_TRUE(harness_->start());
    }

    // Runs the script `times` times, as re-injection does, and waits until the page has run it.
    void inject(int times) {
        // A failed ASSERT in this helper returns from the helper only; the calling test carries on
        // to its own checks.
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(
                inject_device_info(*harness_->window(), {kDevice, platform_.base_url()}).ok());
        // Waiting on a timer inside the page keeps its event loop turning for 50 ms, so work
        // queued by the injected runs gets a chance to finish before a test looks at the result.
        ASSERT_TRUE(harness_->run("await new Promise((r) => setTimeout(r, 50));").ok);
    }

    StubServer platform_;
    StubServer third_party_;
    // Declared after the servers and therefore destroyed before them, so the window is gone before
    // the servers its pages talk to.
    std::unique_ptr<ShellHarness> harness_;
};

TEST_F(DeviceInfoScriptTest, StorageCookiesAndAttributesCarryTheRecord) {
    ASSERT_TRUE(harness_->load(platform_.base_url() + "/platform.html"));
    inject(3);
    const ScriptResult page = harness_->run(R"(
        const keys = ['tauri_device_info', 'tauri_device_id', 'tauri_device_type',
                      'tauri_device_os', 'tauri_app_version', 'is_tauri_app'];
        return {
            storage: keys.map((k) => sessionStorage.getItem(k)),
            attributes: [document.documentElement.getAttribute('data-tauri-app'),
                         document.documentElement.getAttribute('data-device-id')],
        };)");
    ASSERT_TRUE(page.ok) << page.error;
    // Both sides are parsed before they are compared, so key order and spacing in the stored text
    // do not matter, only the fields and their values.
    const nlohmann::json record = nlohmann::json::parse(to_json(kDevice));
    EXPECT_EQ(nlohmann::json::parse(page.value["storage"][0].get<std::string>()), record);
    EXPECT_EQ(page.value["storage"][1], kDevice.device_id);
    EXPECT_EQ(page.value["storage"][2], kDevice.device_type);
    EXPECT_EQ(page.value["storage"][3], kDevice.os);
    EXPECT_EQ(page.value["storage"][4], kDevice.app_version);
    EXPECT_EQ(page.value["storage"][5], "true");
    EXPECT_EQ(page.value["attributes"], nlohmann::json::array({"true", kDevice.device_id}));

    // The cookies go back to the platform with its next request, values unencoded.
    ASSERT_TRUE(harness_->run("await fetch('/next');").ok);
    const auto next = platform_.requests_to("/next");
    ASSERT_EQ(next.size(), 1u);
    const auto cookies = header_values(next[0], "Cookie");
    // A browser joins its cookies into one Cookie header, so the substring searches below all look
    // at this single value. A percent-encoded id, with %22 in place of each quote, would not
    // match.
    ASSERT_EQ(cookies.size(), 1u);
    for (const std::string& expected : std::vector<std::string>{
             "tauri_device_id=" + kDevice.device_id, "tauri_device_type=desktop",
             "tauri_device_os=" + kDevice.os, "tauri_app_version=1.0.0", "is_tauri_app=true"})
        EXPECT_NE(cookies[0].find(expected), std::string::npos) << cookies[0];
}

TEST_F(DeviceInfoScriptTest, FormsOfThePageGetTheFieldsOnceAndForeignFormsNone) {
    ASSERT_TRUE(harness_->load(platform_.base_url() + "/platform.html"));
    // Four runs come before the late form exists and two after it, and every count must still be
    // one. The late form arrives nested in a div, so looking only at the nodes added directly to
    // the body would not find it.
    inject(4);
    ASSERT_TRUE(harness_
                    ->run(R"(
        const added = document.createElement('div');
        added.innerHTML = '<form id="late" action="/later"></form>';
        document.body.appendChild(added);
        await new Promise((r) => setTimeout(r, 100));)")
                    .ok);
    inject(2);
    // The selector matches input elements only, so the select in the first form does not count:
    // one for device_type means that an input of that name is there. A missing field gives a null
    // value instead of an exception.
    const ScriptResult forms = harness_->run(R"(
        const fields = ['device_id', 'device_type', 'device_os', 'app_version', 'is_tauri_app'];
        const describe = (id) => {
            const form = document.getElementById(id);
            return {
                marked: form.getAttribute('data-device-injected'),
                inputs: fields.map((n) => form.querySelectorAll(`input[name="${n}"]`).length),
                values: fields.map((n) => { const i = form.querySelector(`input[name="${n}"]`); return i ? i.value : null; }),
            };
        };
        return {own: describe('own'), late: describe('late'), foreign: describe('foreign')};)");
    ASSERT_TRUE(forms.ok) << forms.error;
    const nlohmann::json values = {kDevice.device_id, kDevice.device_type, kDevice.os,
                                   kDevice.app_version, "true"};
    for (const char* id : {"own", "late"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(forms.value[id]["marked"], "true");
        EXPECT_EQ(forms.value[id]["inputs"], nlohmann::json::parse("[1,1,1,1,1]"));
        EXPECT_EQ(forms.value[id]["values"], values);
    }
    // getAttribute returns null for an absent attribute, which arrives as JSON null, so this tells
    // "never marked" apart from an empty mark.
    EXPECT_EQ(forms.value["foreign"]["marked"], nullptr);
    EXPECT_EQ(forms.value["foreign"]["inputs"], nlohmann::json::parse("[0,0,0,0,0]"));

    // The page points the foreign form at its own origin later: the once-a-second pass, which
    // walks the forms only after the document changed, gives it the fields.
    const ScriptResult retargeted = harness_->run(R"(
        const form = document.getElementById('foreign');
        form.setAttribute('action', '/now-here');
        for (let i = 0; i < 30 && !form.hasAttribute('data-device-injected'); i++)
            await new Promise((r) => setTimeout(r, 100));
        return form.querySelectorAll('input[name="device_id"]').length;)");
    ASSERT_TRUE(retargeted.ok) << retargeted.error;
    // The loop gives up after 30 waits of 100 ms, about three seconds, which leaves room for more
    // than one pass. If the form never gets its fields, the count is 0 and the test fails here.
    EXPECT_EQ(retargeted.value, 1);
}

TEST_F(DeviceInfoScriptTest, PageRequestsCarryEachHeaderOnceAndThirdPartiesNone) {
    ASSERT_TRUE(harness_->load(platform_.base_url() + "/platform.html"));
    // If each run wrapped fetch and XMLHttpRequest again, eight runs would add the headers eight
    // times; the single-value comparisons below would show it.
    inject(8);
    const std::string third = third_party_.base_url();
    // Covers the forms in which fetch takes headers: plain object, none at all, Headers, pairs and
    // a Request. The forged lower-case x-device-id names the same header as X-Device-ID, so it
    // must be replaced, not joined. One XMLHttpRequest is opened twice to show that nothing
    // carries over from its first use. The loadend event fires on failure too, so the cross-origin
    // call resolves even if the page may not read the answer.
    const ScriptResult sent = harness_->run(R"(
        await fetch('/plain', {headers: {'X-Own': 'plain', 'x-device-id': 'forged'}});
        await fetch('/bare');
        await fetch('/headers', {headers: new Headers({'X-Own': 'headers'})});
        await fetch('/pairs', {headers: [['X-Own', 'pairs']]});
        await fetch(new Request('/request', {headers: {'X-Own': 'request'}}));
        const xhr = new XMLHttpRequest();
        for (const path of ['/xhr-1', '/xhr-2']) {
            await new Promise((resolve) => {
                xhr.open('GET', path);
                xhr.setRequestHeader('X-Own', 'xhr');
                xhr.onloadend = resolve;
                xhr.send();
            });
        }
        await fetch(')" + third + R"(/tp-fetch', {mode: 'no-cors'}).catch(() => {});
        await new Promise((resolve) => {
            const x = new XMLHttpRequest();
            x.open('GET', ')" + third + R"(/tp-xhr');
            x.onloadend = resolve;
            x.send();
        });)");
    ASSERT_TRUE(sent.ok) << sent.error;

    struct Expect {
        const char* path;
        const char* own;  // the page's own header, kept
    };
    for (const Expect& e :
         {Expect{"/plain", "plain"}, Expect{"/bare", nullptr}, Expect{"/headers", "headers"},
          Expect{"/pairs", "pairs"}, Expect{"/request", "request"}, Expect{"/xhr-1", "xhr"},
          Expect{"/xhr-2", "xhr"}}) {
        SCOPED_TRACE(e.path);
        const auto requests = platform_.requests_to(e.path);
        ASSERT_EQ(requests.size(), 1u);
        // Comparing with a one-element list catches a missing header, a repeated one and a merged
        // value such as "forged, " followed by the real id.
        for (const auto& [name, value] : kIdentityHeaders)
            EXPECT_EQ(header_values(requests[0], name), std::vector<std::string>{value}) << name;
        if (e.own) {
            EXPECT_EQ(header_values(requests[0], "X-Own"), std::vector<std::string>{e.own});
        }
    }
    for (const char* path : {"/tp-fetch", "/tp-xhr"}) {
        SCOPED_TRACE(path);
        const auto requests = third_party_.requests_to(path);
        ASSERT_EQ(requests.size(), 1u)
            << "a preflight instead of the request means headers were added";
        for (const auto& [name, value] : kIdentityHeaders)
            EXPECT_TRUE(header_values(requests[0], name).empty()) << name;
    }
}

// A device id with a line break (the file is the user's to edit) is a header value the engine
// refuses; the page's own requests must still go out, without that one header.
TEST_F(DeviceInfoScriptTest, AHeaderValueTheEngineRefusesIsLeftOutAndThePagesRequestsGoOn) {
    DeviceInfo device = kDevice;
    // The line break sits in the middle on purpose: fetch strips whitespace at either end of a
    // header value, so a trailing one would not be refused.
    device.device_id = "dev\nline";
    ASSERT_TRUE(harness_->load(platform_.base_url() + "/platform.html"));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(inject_device_info(*harness_->window(), {device, platform_.base_url()}).ok());
    // Each call records its status or the text of its exception in its own slot, so one failing
    // request does not hide those after it.
    const ScriptResult sent = harness_->run(R"(
        const statuses = [];
        const fetched = async (...args) => {
            try {
                statuses.push((await fetch(...args)).status);
            } catch (e) {
                statuses.push(e.message);
            }
        };
        await fetched('/plain', {headers: {'X-Own': 'plain'}});
        await fetched('/bare');
        await fetched('/headers', {headers: new Headers({'X-Own': 'headers'})});
        await fetched('/pairs', {headers: [['X-Own', 'pairs']]});
        await fetched(new Request('/request', {headers: {'X-Own': 'request'}}));
        await new Promise((resolve) => {
            const xhr = new XMLHttpRequest();
            xhr.open('GET', '/xhr');
            xhr.setRequestHeader('X-Own', 'xhr');
            xhr.onloadend = () => resolve(statuses.push(xhr.status));
            try {
                xhr.send();
            } catch (e) {
                resolve(statuses.push(e.message));
            }
        });
        return statuses;)");
    ASSERT_TRUE(sent.ok) << sent.error;
    EXPECT_EQ(sent.value, nlohmann::json::parse("[200, 200, 200, 200, 200, 200]"));

    for (const char* path : {"/plain", "/bare", "/headers", "/pairs", "/request", "/xhr"}) {
        SCOPED_TRACE(path);
        const auto requests = platform_.requests_to(path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(header_values(requests[0], "X-Device-ID").empty());
        // One refused header must not take the others with it.
        EXPECT_EQ(header_values(requests[0], "X-Device-Type"),
                  std::vector<std::string>{device.device_type});
        if (std::string(path) != "/bare") {
            EXPECT_EQ(header_values(requests[0], "X-Own").size(), 1u);
        }
    }
}

TEST_F(DeviceInfoScriptTest, OnlyTheProgramsAndThePlatformsPagesReceiveTheIdentity) {
    struct Case {
        std::string url;
        bool receives;
    };
    // The third-party page comes after the platform's page in the same window; sessionStorage is
    // kept per origin, so a value stored by the earlier page cannot show up in it.
    const Case cases[] = {
        {"sorvik://localhost/", true},
        {platform_.base_url() + "/platform.html", true},
        {third_party_.base_url() + "/page.html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(harness_->load(c.url));
        // This helper requires success for the third-party page as well: withholding the identity
        // there is not reported as an error.
        inject(1);
        const ScriptResult seen = harness_->run(
            "return [sessionStorage.getItem('tauri_device_id'), "
            "document.documentElement.getAttribute('data-device-id')]");
        ASSERT_TRUE(seen.ok) << seen.error;
        // Null means the key and the attribute were never set, which is stricter than finding them
        // empty.
        const nlohmann::json expected =
            c.receives ? nlohmann::json::array({kDevice.device_id, kDevice.device_id})
                       : nlohmann::json::array({nullptr, nullptr});
        EXPECT_EQ(seen.value, expected);
    }
}

}  // namespace
}  // namespace sorvik::test
