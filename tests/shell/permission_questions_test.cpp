// Permission requests on their way to the learner, with a stand-in for the engine's dialog: one
// question at a time, the answer settling what waits, the way out to the browser, and a page that
// left before the answer came.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/permission_questions.hpp"

namespace sorvik::shell {
namespace permission_questions_test {

using enum PermissionKind;

constexpr const char* kPlatform = "https://learn.example";
constexpr const char* kLive = "https://learn.example/live?app=true";

// The engine's part, played by the test: questions wait here until the test answers them.
struct StandIn {
    std::vector<PermissionPrompt> asked;
    std::vector<std::function<void(PermissionChoice)>> open;
    std::vector<std::function<void(bool)>> finding;
    std::string shown = kLive;
    int browser_opened = 0;

    std::shared_ptr<PermissionQuestions> questions() {
        PermissionQuestions::Engine engine;
        engine.ask = [this](const PermissionPrompt& prompt,
                            std::function<void(PermissionChoice)> answered) {
            asked.push_back(prompt);
            open.push_back(std::move(answered));
        };
        engine.find_live_video = [this](std::function<void(bool)> found) {
            finding.push_back(std::move(found));
        };
        engine.shown_page = [this] { return shown; };
        engine.open_in_browser = [this] { ++browser_opened; };
        return PermissionQuestions::make(kPlatform, std::move(engine));
    }

    void answer(PermissionChoice choice) {
        ASSERT_FALSE(open.empty()) << "no question is open";
        auto answered = std::move(open.front());
        open.erase(open.begin());
        answered(choice);
    }
};

// What became of each request: unset until settled, and settled at most once.
struct Outcomes {
    std::vector<std::optional<bool>> settled;

    PermissionQuestions::Request request(std::string uri, PermissionKinds kinds) {
        const std::size_t index = settled.size();
        settled.emplace_back();
        return {std::move(uri), kinds, [this, index](bool allow) {
                    EXPECT_FALSE(settled[index].has_value()) << "settled twice: request " << index;
                    settled[index] = allow;
                }};
    }
};

TEST(PermissionQuestions, AskOneAtATimeAndLetTheAnswerSettleWhatWaits) {
    StandIn engine;
    auto questions = engine.questions();
    Outcomes outcomes;
    questions->request(outcomes.request(kLive, {Notifications}));
    questions->request(outcomes.request("https://learn.example/news", {Notifications}));
    questions->request(outcomes.request(kLive, {Camera, Microphone}));
    // Refused at once, while the question is open: another origin, another kind.
    questions->request(outcomes.request("https://elsewhere.example/", {Notifications}));
    questions->request(outcomes.request(kLive, {Location}));
    ASSERT_EQ(engine.asked.size(), 1u);
    EXPECT_EQ(engine.asked[0].question, "learn.example wants to show notifications");
    EXPECT_EQ(outcomes.settled, (std::vector<std::optional<bool>>{std::nullopt, std::nullopt,
                                                                  std::nullopt, false, false}));

    // "Don't allow" settles the second notification request too, with no second question; the
    // camera asks next, once the engine has said whether it holds live calls.
    engine.answer(PermissionChoice::Deny);
    EXPECT_EQ(outcomes.settled[0], false);
    EXPECT_EQ(outcomes.settled[1], false);
    EXPECT_EQ(engine.asked.size(), 1u);
    ASSERT_EQ(engine.finding.size(), 1u);
    engine.finding[0](true);
    ASSERT_EQ(engine.asked.size(), 2u);
    EXPECT_EQ(engine.asked[1].question, "learn.example wants to use your camera and microphone");
    EXPECT_FALSE(engine.asked[1].offers_browser);
    engine.answer(PermissionChoice::Allow);
    EXPECT_EQ(outcomes.settled[2], true);

    // For the rest of the run: both answers hold, and nothing is asked again.
    questions->request(outcomes.request("https://learn.example/other-class", {Camera}));
    questions->request(outcomes.request(kLive, {Notifications}));
    EXPECT_EQ(outcomes.settled[5], true);
    EXPECT_EQ(outcomes.settled[6], false);
    EXPECT_EQ(engine.asked.size(), 2u);
    EXPECT_EQ(engine.finding.size(), 1u);
}

TEST(PermissionQuestions, WithoutLiveVideoTheWayOutOpensThePageAndKeepsNoAnswer) {
    StandIn engine;
    auto questions = engine.questions();
    Outcomes outcomes;
    questions->request(outcomes.request(kLive, {Camera, Microphone}));
    ASSERT_EQ(engine.finding.size(), 1u);
    engine.finding[0](false);
    ASSERT_EQ(engine.asked.size(), 1u);
    EXPECT_TRUE(engine.asked[0].offers_browser);
    engine.answer(PermissionChoice::OpenInBrowser);
    EXPECT_EQ(outcomes.settled[0], false);
    EXPECT_EQ(engine.browser_opened, 1);
    // Asked again next time, with the same way out; the engine is not asked about live video again.
    questions->request(outcomes.request(kLive, {Camera}));
    ASSERT_EQ(engine.asked.size(), 2u);
    EXPECT_TRUE(engine.asked[1].offers_browser);
    EXPECT_EQ(engine.finding.size(), 1u);
    EXPECT_EQ(questions->answers().answer(kLive, Camera), std::nullopt);
}

TEST(PermissionQuestions, APageThatLeftBeforeTheAnswerGetsNothingButTheAnswerIsKept) {
    StandIn engine;
    auto questions = engine.questions();
    Outcomes outcomes;
    questions->request(outcomes.request(kLive, {Notifications}));
    engine.shown = "sorvik://localhost/?return=true";
    engine.answer(PermissionChoice::Allow);
    EXPECT_EQ(outcomes.settled[0], false);
    // Back on the platform, the learner's "Allow" holds.
    engine.shown = kLive;
    questions->request(outcomes.request(kLive, {Notifications}));
    EXPECT_EQ(outcomes.settled[1], true);
}

TEST(PermissionQuestions, APageThatAsksAgainAndAgainIsRefusedPastTheBound) {
    StandIn engine;
    auto questions = engine.questions();
    Outcomes outcomes;
    // One open question, and as many as may wait behind it.
    for (std::size_t i = 0; i < PermissionQuestions::kMaxWaiting + 1; ++i)
        questions->request(outcomes.request(kLive, {Notifications}));
    questions->request(outcomes.request(kLive, {Notifications}));
    EXPECT_EQ(outcomes.settled.back(), false);
    EXPECT_EQ(engine.asked.size(), 1u);
    engine.answer(PermissionChoice::Allow);
    for (std::size_t i = 0; i + 1 < outcomes.settled.size(); ++i)
        EXPECT_EQ(outcomes.settled[i], true) << i;
}

TEST(PermissionQuestions, AnAnswerAfterTheQuestionsWentChangesNothing) {
    StandIn engine;
    Outcomes outcomes;
    {
        auto questions = engine.questions();
        questions->request(outcomes.request(kLive, {Notifications}));
    }
    engine.answer(PermissionChoice::Allow);
    EXPECT_EQ(outcomes.settled[0], std::nullopt);
}

}  // namespace permission_questions_test
}  // namespace sorvik::shell
