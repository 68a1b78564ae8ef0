// Which page may ask for what, what the learner's answer holds for, and what the dialog and the
// line on standard output say.
#include <gtest/gtest.h>

#include <string>

#include "shell/permission_rule.hpp"

namespace sorvik::shell {
namespace permission_rule_test {

constexpr const char* kPlatform = "https://learn.example";
using enum PermissionKind;
using enum PermissionDecision;

TEST(DecidePermission, OnlyThePlatformIsAskedAndOnlyForCameraMicrophoneAndNotifications) {
    struct Case {
        std::string uri;
        PermissionKinds kinds;
        PermissionDecision decision;
    };
    const Case cases[] = {
        {"https://learn.example/live?app=true", {Camera}, Ask},
        {"https://learn.example/live", {Microphone}, Ask},
        {"https://learn.example/live", {Camera, Microphone}, Ask},
        {"HTTPS://Learn.Example:443/reminders", {Notifications}, Ask},
        {"https://learn.example/map", {Location}, Deny},
        {"https://learn.example/x", {Other}, Deny},
        // One kind no page is granted spoils the whole request.
        {"https://learn.example/live", {Camera, Location}, Deny},
        {"https://learn.example/", {}, Deny},
        // Every other origin, the program's own among them, is refused without a question.
        {"sorvik://localhost/", {Camera}, Deny},
        {"sorvik://localhost/", {Notifications}, Deny},
        {"https://learn.example:8443/live", {Camera}, Deny},
        {"http://learn.example/live", {Camera}, Deny},
        {"https://learn.example.evil.org/live", {Camera}, Deny},
        {"https://learn.example@evil.org/live", {Notifications}, Deny},
        {"https://video.example/embed", {Camera, Microphone}, Deny},
        {"about:blank", {Notifications}, Deny},
        {"data:text/html,x", {Camera}, Deny},
        {"", {Camera}, Deny},
    };
    const PermissionAnswers none;
    for (const Case& c : cases)
        EXPECT_EQ(decide_permission(c.uri, c.kinds, kPlatform, none), c.decision) << c.uri;
}

TEST(DecidePermission, NoPlatformConfiguredAsksNoOne) {
    const PermissionAnswers none;
    EXPECT_EQ(decide_permission("https://learn.example/live", {Camera}, "", none), Deny);
    // The platform may be configured as a base address.
    EXPECT_EQ(
        decide_permission("http://127.0.0.1:8765/live", {Camera}, "http://127.0.0.1:8765/", none),
        Ask);
}

TEST(DecidePermission, AnAnswerHoldsForItsOriginAndKindsForTheRun) {
    PermissionAnswers answers;
    answers.record("https://learn.example/live?app=true&token=1", {Camera, Microphone}, true);
    answers.record("https://learn.example/news", {Notifications}, false);
    // A record for another origin or for a kind never put to the learner changes nothing.
    answers.record("https://video.example/embed", {Camera}, true);
    answers.record("https://learn.example/map", {Location}, true);

    struct Case {
        std::string uri;
        PermissionKinds kinds;
        PermissionDecision decision;
    };
    const Case cases[] = {
        // The same origin on any page, whatever its path, query or the case of its host.
        {"https://learn.example/live", {Camera, Microphone}, Allowed},
        {"https://LEARN.example/other-class", {Camera}, Allowed},
        {"https://learn.example/live", {Microphone}, Allowed},
        {"https://learn.example/live", {Notifications}, Denied},
        // A "no" to part of a request stands for all of it.
        {"https://learn.example/live", {Camera, Notifications}, Denied},
        {"https://learn.example/map", {Location}, Deny},
        // A kind no page is granted is refused as such, whatever was answered for the rest.
        {"https://learn.example/live", {Notifications, Other}, Deny},
        {"https://video.example/embed", {Camera}, Deny},
        {"https://learn.example:8443/live", {Camera}, Deny},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide_permission(c.uri, c.kinds, kPlatform, answers), c.decision) << c.uri;

    // Part of a request answered, part not: the learner is asked.
    PermissionAnswers partial;
    partial.record("https://learn.example/live", {Camera}, true);
    EXPECT_EQ(
        decide_permission("https://learn.example/live", {Camera, Microphone}, kPlatform, partial),
        Ask);
    // A later answer replaces the earlier one.
    partial.record("https://learn.example/live", {Camera}, false);
    EXPECT_EQ(partial.answer("https://learn.example/", Camera), false);
    EXPECT_EQ(partial.answer("https://learn.example/", Microphone), std::nullopt);
}

TEST(PermissionPrompt, NamesTheSiteAndWhatItWants) {
    struct Case {
        std::string uri;
        PermissionKinds kinds;
        bool live_video;
        std::string question;
        bool offers_browser;
    };
    const Case cases[] = {
        {"https://learn.example/live?token=secret#x",
         {Camera, Microphone},
         true,
         "learn.example wants to use your camera and microphone",
         false},
        {"https://learn.example/live",
         {Camera},
         true,
         "learn.example wants to use your camera",
         false},
        {"http://127.0.0.1:8765/live",
         {Microphone},
         true,
         "127.0.0.1:8765 wants to use your microphone",
         false},
        {"https://user:pw@learn.example/",
         {Notifications},
         false,
         "learn.example wants to show notifications",
         false},
        // Without live video in the engine, a camera or microphone request is offered the browser.
        {"https://learn.example/live",
         {Camera, Microphone},
         false,
         "learn.example wants to use your camera and microphone",
         true},
        {"https://learn.example/live",
         {Microphone},
         false,
         "learn.example wants to use your microphone",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const PermissionPrompt prompt = permission_prompt(c.uri, c.kinds, c.live_video);
        EXPECT_EQ(prompt.question, c.question);
        EXPECT_EQ(prompt.offers_browser, c.offers_browser);
        EXPECT_EQ(prompt.browser_note.empty(), !c.offers_browser);
    }
    EXPECT_EQ(permission_prompt("https://learn.example/", {Camera}, false).browser_note,
              "This window cannot take part in live video; your browser can.");
    EXPECT_EQ(PermissionPrompt::kAllow, "Allow");
    EXPECT_EQ(PermissionPrompt::kDeny, "Don't allow");
}

TEST(PermissionPrompt, AHostilelyLongOrOddHostIsShownBoundedAndPrintable) {
    const std::string host(5000, 'a');
    const PermissionPrompt prompt =
        permission_prompt("https://" + host + ".example/\x01", {Camera}, true);
    EXPECT_LT(prompt.question.size(), 400U);
    EXPECT_TRUE(prompt.question.ends_with(" wants to use your camera"));
    const PermissionPrompt odd = permission_prompt(
        "https://le\x07"
        "arn.example/",
        {Camera}, true);
    EXPECT_EQ(odd.question.find('\x07'), std::string::npos);
}

TEST(PermissionLine, SaysTheOutcomeTheKindsAndTheOriginOnly) {
    struct Case {
        PermissionOutcome outcome;
        std::string uri;
        PermissionKinds kinds;
        std::string line;
    };
    const Case cases[] = {
        {PermissionOutcome::RefusedWithoutAsking,
         "https://maps.example/here?lat=1",
         {Location},
         "Permission refused without asking: location for https://maps.example"},
        {PermissionOutcome::AllowedByLearner,
         "https://learn.example/live?token=s",
         {Camera, Microphone},
         "Permission allowed by the learner: camera and microphone for https://learn.example"},
        {PermissionOutcome::RefusedByLearner,
         "https://learn.example/",
         {Notifications},
         "Permission refused by the learner: notifications for https://learn.example"},
        {PermissionOutcome::SentToBrowser,
         "https://learn.example/live",
         {Camera},
         "Permission refused, the learner chose the browser: camera for https://learn.example"},
        {PermissionOutcome::RefusedWithoutAsking,
         "sorvik://localhost/",
         {Other},
         "Permission refused without asking: another permission for sorvik://localhost"},
        {PermissionOutcome::RefusedWithoutAsking,
         "data:text/html,secret",
         {Camera},
         "Permission refused without asking: camera for a page without an origin"},
    };
    for (const Case& c : cases) EXPECT_EQ(permission_line(c.outcome, c.uri, c.kinds), c.line);
}

}  // namespace permission_rule_test
}  // namespace sorvik::shell
