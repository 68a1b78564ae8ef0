// The page bridge's protocol apart from any webview: who may call, and that every message gets
// exactly one answer, whatever its command does with the reply and on whichever thread.
#include "shell/page_bridge_protocol.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace sorvik::shell {
namespace {

// Every answer the page would get for one message.
struct Answers {
    std::mutex mutex;
    std::vector<std::string> texts;  // "ok VALUE" or "error TEXT"

    AnswerSender sender() {
        return [this](Result<std::string> result) {
            std::lock_guard lock(mutex);
            texts.push_back(result ? "ok " + *result : "error " + result.error());
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return texts;
    }
};

const std::string kCall = R"({"kind":"invoke","id":7,"command":"get_device_info","args":{}})";

TEST(PageMayCall, OnlyTheTopFrameOfTheProgramsOwnPages) {
    const std::string_view local = "sorvik://localhost";
    struct Case {
        const char* uri;
        bool top_frame;
        bool allowed;
    };
    const Case cases[] = {
        {"sorvik://localhost/", true, true},
        {"sorvik://localhost/index.html?return=true#x", true, true},
        {"SORVIK://LOCALHOST/", true, true},
        {"sorvik://localhost/", false, false},
        {"sorvik://localhost.example/", true, false},
        {"sorvik://evil@localhost.example/", true, false},
        {"https://localhost/", true, false},
        {"https://learn.example/sorvik://localhost/", true, false},
        {"about:blank", true, false},
        {"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(page_may_call(c.uri, c.top_frame, local), c.allowed);
    }
    EXPECT_FALSE(page_may_call("sorvik://localhost/", true, ""));
    EXPECT_EQ(local_pages_pattern(local), "sorvik://localhost/*");
}

TEST(PageMessage, EveryMessageIsAnsweredExactlyOnce) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        // What the command does with its reply: answer twice, drop it, throw, or refuse the name.
        enum { answers_twice, drops, throws, unknown, none } command;
        std::string answer;
        std::vector<std::string> events{};
    };
    const Case cases[] = {
        {"answered", kCall, Case::answers_twice, "ok {\"first\":1}"},
        {"reply dropped", kCall, Case::drops, "error the command ended without an answer"},
        {"handler threw", kCall, Case::throws, "error the command ended without an answer"},
        {"unknown name", kCall, Case::unknown, "error command get_device_info not found"},
        {"not text", std::nullopt, Case::none, "error malformed page call"},
        {"not JSON", std::string("{"), Case::none, "error malformed page call"},
        {"event", std::string(R"({"kind":"emit","id":0,"event":"user-activity","payload":{"a":1}})"),
         Case::none, "ok null", {"user-activity {\"a\":1}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        std::vector<std::string> events;
        const PageCallHandler calls = [&](std::string_view, nlohmann::json, PageReply reply) {
            switch (c.command) {
                case Case::answers_twice:
                    reply(std::string(R"({"first":1})"));
                    reply(std::string(R"({"second":2})"));
                    return true;
                case Case::drops:
                    return true;
                case Case::throws:
                    throw std::runtime_error("boom");
                case Case::unknown:
                    return false;
                case Case::none:
                    ADD_FAILURE() << "no call expected";
                    return true;
            }
            return true;
        };
        handle_page_message(c.text, calls,
                            [&](const std::string& name, std::string payload) {
                                events.push_back(name + " " + payload);
                            },
                            answers.sender());
        EXPECT_EQ(answers.taken(), std::vector<std::string>{c.answer});
        EXPECT_EQ(events, c.events);
    }
}

// Commands answer from their workers, possibly after the bridge has returned, and a copy of the
// reply may race another copy's answer or its release: the page still gets one answer, the
// first one given.
TEST(PageMessage, RepliesRacingOnOtherThreadsGiveOneAnswer) {
    for (int round = 0; round < 200; ++round) {
        Answers answers;
        std::vector<std::thread> workers;
        handle_page_message(
            kCall,
            [&](std::string_view, nlohmann::json, PageReply reply) {
                for (int n = 0; n < 4; ++n)
                    workers.emplace_back([reply, n] {
                        if (n % 2 == 0) reply(std::to_string(n));
                    });
                return true;
            },
            {}, answers.sender());
        for (auto& worker : workers) worker.join();
        const auto taken = answers.taken();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_TRUE(taken[0] == "ok 0" || taken[0] == "ok 2") << taken[0];
    }
}

}  // namespace
}  // namespace sorvik::shell
