// The page bridge from the program's own origin, and its absence everywhere else.
#include <gtest/gtest.h>

#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "shell/page_message_cases.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

// Runs one call in the page; the settled promise as {ok, value} or {ok:false, error}.
std::string invoke_js(const std::string& command, const std::string& args_js) {
    // Both parameters are pasted in as JavaScript source, so a command name brings its own quotes
    // ("'get_device_info'") and the arguments may be any expression, even `undefined` or a
    // variable's name. Because the catch turns a rejection into an ordinary value,
    // ScriptResult::ok says only that the script ran; the call's own outcome is in value["ok"].
    return "try { return {ok: true, value: await window.sorvik.invoke(" + command + ", " + args_js +
           ")}; } catch (e) { return {ok: false, error: e instanceof Error ? e.message : 'not an "
           "Error'}; }";
}

// One session of 60 seconds, from 100 to 160, which agrees with the unsynced total of 60. The text
// is used both as a JavaScript literal and through nlohmann::json::parse, so it must stay valid
// JSON.
const char* kTimeData =
    R"({"device_id":"page-dev","sessions":[{"start_time":100,"end_time":160,"duration":60}],)"
    R"("last_sync":5,"total_unsync_time":60})";

class BridgeTest : public TempHomeTest {
  protected:
    // The two small local pages stand in for the dashboard, so no script of its own sends commands
    // and routed() holds only what a test caused. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        harness_ = std::make_unique<ShellHarness>(HarnessOptions{
            .platform_origin = server_.base_url(),
            .local_pages = {
                {"/index.html", "<!doctype html><title>t</title><body>local</body>"},
                {"/frame.html", "<!doctype html><body><iframe id=f></iframe></body>"}}});
        ASSERT_TRUE(harness_->start());
        // Gives get_device_info a known record of four fields; the first test checks its type and
        // its field count.
        harness_->state().set_device_info({"device-own", "desktop", "TestOS", "1.0.0"});
    }

    ScriptResult call(const std::string& command, const std::string& args_js = "{}") {
        return harness_->run(invoke_js(command, args_js));
    }

    // Declared before the harness, and so destroyed after it: the shell never outlives the server
    // it was pointed at.
    StubServer server_;
    std::unique_ptr<ShellHarness> harness_;
};

// The cases share one harness and run in table order, so state carries over: the stored time data
// is loaded before a save, after it, and again after the clear. Moving a row changes what the rows
// below it should see.
TEST_F(BridgeTest, EveryCommandAnswersFromTheLocalOriginAsTheRouterDoes) {
    struct Case {
        const char* command;
        std::string args;
        bool ok;
        nlohmann::json expected;  // the value, or the error text
    };
    // The arguments are script source, so this builds the object literal {timeData: {...}} around
    // the JSON text.
    const std::string time_data = std::string("{timeData: ") + kTimeData + "}";
    const Case cases[] = {
        {"'get_device_info'", "{}", true, nullptr},
        {"'validate_device'", "{deviceId: 'd', userToken: 't', drupalUrl: 'u', extra: 1}", true,
         true},
        {"'validate_device'", "{device_id: 'd', userToken: 't', drupalUrl: 'u'}", false,
         "invalid args `deviceId` for command `validate_device`: missing required key deviceId"},
        {"'get_time_tracking_status'", "undefined", true, nullptr},
        {"'load_local_time_data'", "{}", true, nullptr},
        {"'save_local_time_data'", time_data, true, nullptr},
        {"'load_local_time_data'", "{}", true, nlohmann::json::parse(kTimeData)},
        {"'sync_time_data'", time_data, true, true},
        {"'clear_local_storage'", "{}", true, nullptr},
        {"'load_local_time_data'", "{}", true, nullptr},
        // No log file in the test's process.
        {"'show_log_file'", "{}", false, "Failed to show the log file: the log file is off"},
        {"'Get_device_info'", "{}", false, "command Get_device_info not found"},
        {"'get_device_info '", "{}", false, "command get_device_info  not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const ScriptResult r = call(c.command, c.args);
        ASSERT_TRUE(r.ok) << r.error;
        // The r.ok above covers the script itself; this one is the command's outcome. It is an
        // ASSERT because the checks below read either "error" or "value", depending on it.
        ASSERT_EQ(r.value.at("ok"), c.ok) << r.value.dump();
        // A refused call must match the error text exactly. For an accepted call a null `expected`
        // means that only its success is checked, not the value.
        if (!c.ok) {
            EXPECT_EQ(r.value.at("error"), c.expected);
        } else if (!c.expected.is_null()) {
            EXPECT_EQ(r.value.at("value"), c.expected);
        }
    }
    // The answers that depend on the run: the device record and the tracker's status text.
    const ScriptResult device = call("'get_device_info'");
    ASSERT_TRUE(device.ok);
    EXPECT_EQ(device.value["value"]["device_type"], "desktop");
    EXPECT_EQ(device.value["value"].size(), 4u);
    const ScriptResult status = call("'get_time_tracking_status'");
    EXPECT_TRUE(
        status.value["value"].get<std::string>().starts_with("Active: true, Focused: true"));
    // The table syncs once, so exactly one upload must have arrived; saving, loading and clearing
    // send nothing to this path.
    EXPECT_EQ(server_.requests_to("/tauri/bulk-time-update").size(), 1u);
}

TEST_F(BridgeTest, ClearAppCacheEmptiesStorageAndReloads) {
    ASSERT_TRUE(
        harness_->run("localStorage.setItem('a', '1'); sessionStorage.setItem('b', '2');").ok);
    // Counted before the call, so a reload that finishes before the wait begins is still noticed.
    const int loads = harness_->loads_finished();
    const ScriptResult r = call("'clear_app_cache'");
    ASSERT_TRUE(r.ok) << r.error;
    // The answer has to reach the page before the reload replaces the document, or the awaited
    // promise would be lost with it.
    EXPECT_EQ(r.value["ok"], true);
    ASSERT_TRUE(harness_->wait_until([&] { return harness_->loads_finished() > loads; }, 5s));
    // Both kinds of storage survive an ordinary reload, so the two zeros come from the command and
    // not from the page loading again.
    const ScriptResult after = harness_->run("return [localStorage.length, sessionStorage.length]");
    EXPECT_EQ(after.value, nlohmann::json::parse("[0, 0]"));
}

// All 40 calls are sent before any is awaited. Promise.all keeps the order of the calls, not of
// the answers, so entry 0 must be the unknown command's error and entry 1 an object, however the
// answers were interleaved.
TEST_F(BridgeTest, EveryCallOfAConcurrentBurstGetsItsOwnAnswer) {
    const ScriptResult r = harness_->run(R"(
        const calls = [];
        for (let i = 0; i < 40; i++) {
            calls.push(window.sorvik.invoke(i % 2 ? 'get_device_info' : 'no_such_command', {}).then(
                (v) => 'value:' + typeof v, (e) => 'error:' + e.message));
        }
        return await Promise.all(calls);)");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.value.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_EQ(r.value[i], i % 2 ? "value:object" : "error:command no_such_command not found");
}

TEST_F(BridgeTest, ArgumentsThatAreNotJsonRejectWithoutReachingTheProgram) {
    // An object that contains itself has no JSON form. The "a" handed to invoke_js is the name of
    // that variable, not a string.
    const ScriptResult r = harness_->run("const a = {}; a.self = a; " +
                                         invoke_js("'save_local_time_data'", "a").substr(0));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["ok"], false);
    // The rejection alone could have come from the program's side; the empty list shows that the
    // call ended in the page.
    EXPECT_TRUE(harness_->routed().empty());
}

// A page can put any text into the bridge's event, not only what window.sorvik sends; each of
// these must come back as an error answer while the program carries on.
TEST_F(BridgeTest, MalformedMessagesThroughTheDomEventAreAnsweredWithAnError) {
    // Three parallel lists: entry i of each holds the text sent, the id its answer will carry, and
    // the answer expected.
    nlohmann::json texts = nlohmann::json::array();
    nlohmann::json ids = nlohmann::json::array();
    nlohmann::json expected = nlohmann::json::array();
    for (const PageMessageCase& c : page_message_cases()) {
        texts.push_back(c.text);
        ids.push_back(c.id);
        expected.push_back(c.answer);
    }
    // JSON text is also valid JavaScript, so dump() can paste the lists in. The listener is added
    // before the first event goes out, so no early answer is missed. Answers are gathered by id
    // and put back in the order of `ids`, so they may arrive in any order; the short sleeps let
    // the page receive them.
    const ScriptResult r = harness_->run("const texts = " + texts.dump() + "; const ids = " +
                                         ids.dump() + ";" + R"(
        const answers = new Map();
        document.addEventListener('sorvik-bridge-answer', (e) => {
            const answer = JSON.parse(e.detail);
            answers.set(answer.id, answer.error !== undefined ? 'error: ' + answer.error : 'value');
        });
        for (const text of texts)
            document.dispatchEvent(new CustomEvent('sorvik-bridge-call', {detail: text}));
        while (!ids.every((id) => answers.has(id)))
            await new Promise((resolve) => setTimeout(resolve, 10));
        return ids.map((id) => answers.get(id));)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, expected);
    // Of all the texts, exactly one gets as far as a command.
    EXPECT_EQ(harness_->routed(), std::vector<std::string>{"get_device_info"});
}

TEST_F(BridgeTest, PlatformPagesAndFramesReachNoCommand) {
    server_.reply("/platform.html", {200, "<!doctype html><body>platform</body>", "text/html"});
    // A frame of another origin inside the program's own page reports what it can see.
    server_.reply("/frame.html",
                  {200,
                   "<!doctype html><script>parent.postMessage(JSON.stringify({sorvik: typeof "
                   "window.sorvik, webkit: typeof window.webkit}), '*');</script>",
                   "text/html"});
    ASSERT_TRUE(harness_->load("sorvik://localhost/frame.html"));
    // The message listener is in place before the frame gets its address, so the frame's single
    // report cannot be missed.
    const ScriptResult framed = harness_->run(
        "return await new Promise((resolve) => { window.addEventListener('message', (e) => "
        "resolve(JSON.parse(e.data))); document.getElementById('f').src = '" +
        server_.base_url() + "/frame.html'; });");
    ASSERT_TRUE(framed.ok) << framed.error;
    EXPECT_EQ(framed.value,
              nlohmann::json::parse(R"({"sorvik":"undefined","webkit":"undefined"})"));

    ASSERT_TRUE(harness_->load(server_.base_url() + "/platform.html"));
    // The page sends the bridge's event by hand, with well-formed calls. Silence has no event to
    // wait for, so the script allows 300 ms for an answer and then reports that none came.
    const ScriptResult platform = harness_->run(R"(
        const seen = [typeof window.sorvik, typeof window.webkit];
        let answered = false;
        document.addEventListener('sorvik-bridge-answer', () => { answered = true; });
        for (const command of ['clear_local_storage', 'show_log_file'])
            document.dispatchEvent(new CustomEvent('sorvik-bridge-call', {detail: JSON.stringify(
                {kind: 'invoke', id: 1, command, args: {}})}));
        await new Promise((resolve) => setTimeout(resolve, 300));
        seen.push(answered);
        return seen;)");
    ASSERT_TRUE(platform.ok) << platform.error;
    EXPECT_EQ(platform.value, nlohmann::json::parse(R"(["undefined", "undefined", false])"));
    // Covers both halves of the test: neither the frame nor the platform page had a command
    // routed.
    EXPECT_TRUE(harness_->routed().empty());
}

TEST_F(BridgeTest, APlatformPageReturnsToTheDashboardAddress) {
    server_.reply("/platform.html", {200, "<!doctype html><body>platform</body>", "text/html"});
    ASSERT_TRUE(harness_->load(server_.base_url() + "/platform.html"));
    const int loads = harness_->loads_finished();
    // This only starts the navigation; the load count taken above tells when the new page has
    // finished.
    ASSERT_TRUE(harness_->run("location.href = 'sorvik://localhost/?return=true';").ok);
    ASSERT_TRUE(harness_->wait_until([&] { return harness_->loads_finished() > loads; }, 5s));
    const ScriptResult back =
        harness_->run("return [location.href, typeof window.sorvik, document.body.textContent]");
    // The bridge is back with the program's own origin, and the address with a query is still
    // served by index.html, whose body is "local".
    EXPECT_EQ(back.value,
              nlohmann::json::parse(R"(["sorvik://localhost/?return=true", "object", "local"])"));
}

}  // namespace
}  // namespace sorvik::test
