// One window's permission requests on their way to the learner, the same on every engine: each is
// decided by the rule (permission_rule.hpp); those to be put to the learner are asked one at a
// time, the others waiting (a bounded number), and each waiting request is decided again once the
// question before it is answered, so that an answer the learner just gave settles it without a
// second question. A backend supplies the engine's part: the dialog, whether the engine holds a
// live call, the page shown, and the way out to the browser.
//
// Main thread only. Every request is settled exactly once, unless this object goes first.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/permission_rule.hpp"

namespace sorvik::shell {

enum class PermissionChoice { Allow, Deny, OpenInBrowser };

class PermissionQuestions : public std::enable_shared_from_this<PermissionQuestions> {
  public:
    struct Request {
        std::string page_uri;  // of the page that asks, as the engine names it
        PermissionKinds kinds;
        std::function<void(bool allow)> settle;
    };

    struct Engine {
        // Shows the prompt; `answered` runs once with the learner's choice (a closed dialog is
        // Deny), later, from the main loop.
        std::function<void(const PermissionPrompt& prompt,
                           std::function<void(PermissionChoice)> answered)>
            ask;
        // Finds out whether the engine can hold a live call (WebRTC); `found` runs once.
        std::function<void(std::function<void(bool)> found)> find_live_video;
        // The address of the page the window shows now.
        std::function<std::string()> shown_page;
        // Hands the page shown to the desktop's browser, as the learner asked.
        std::function<void()> open_in_browser;
    };

    // Requests that wait while the learner answers another; past this many, a page asking again
    // and again is refused rather than heard.
    static constexpr std::size_t kMaxWaiting = 8;

    static std::shared_ptr<PermissionQuestions> make(std::string platform_origin, Engine engine);

    // Decides `request` now when the rule or an earlier answer does, else puts it to the learner
    // in turn.
    void request(Request request);

    // What the learner answered so far, for the run.
    const PermissionAnswers& answers() const { return answers_; }

  private:
    PermissionQuestions(std::string platform_origin, Engine engine)
        : platform_origin_(std::move(platform_origin)), engine_(std::move(engine)) {}

    void ask_next();
    void answered(Request asked, PermissionChoice choice);

    std::string platform_origin_;
    Engine engine_;
    PermissionAnswers answers_;
    std::optional<bool> live_video_;  // found out at the first camera or microphone question
    bool asking_ = false;
    bool finding_ = false;
    std::deque<Request> waiting_;
};

}  // namespace sorvik::shell
