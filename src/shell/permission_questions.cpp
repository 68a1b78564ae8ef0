/*
 * Settles permission requests by rule where it can and otherwise puts them to the learner, one
 * dialog at a time. request() decides or queues, ask_next() works through the queue, and
 * answered() records the choice, settles the request and calls ask_next() again. The flags asking_
 * and finding_ hold the queue still while a dialog or the live video check is pending. Engine
 * callbacks keep only a weak reference, so one that arrives after this object is gone does
 * nothing.
 */
#include "shell/permission_questions.hpp"

#include <utility>

#include "log.hpp"
#include "shell/origin.hpp"

namespace sorvik::shell {
namespace {

bool wants_media(PermissionKinds kinds) {
    return kinds.has(PermissionKind::Camera) || kinds.has(PermissionKind::Microphone);
}

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The object must be owned by a
// shared_ptr because ask_next() relies on weak_from_this().
std::shared_ptr<PermissionQuestions> PermissionQuestions::make(std::string platform_origin,
                                                               Engine engine) {
    return std::shared_ptr<PermissionQuestions>(
        new PermissionQuestions(std::move(platform_origin), std::move(engine)));
}

void PermissionQuestions::request(Request request) {
    switch (decide_permission(request.page_uri, request.kinds, platform_origin_, answers_)) {
        case PermissionDecision::Deny:
            log_line(permission_line(PermissionOutcome::RefusedWithoutAsking, request.page_uri,
                                     request.kinds));
            request.settle(false);
            return;
        case PermissionDecision::Allowed:
            request.settle(true);
            return;
        case PermissionDecision::Denied:
            request.settle(false);
            return;
        case PermissionDecision::Ask:
            break;
    }
    // The request shown in a dialog has already left waiting_, so eight more can stand behind it
    // and the next is refused.
    if (waiting_.size() >= kMaxWaiting) {
        log_line(permission_line(PermissionOutcome::RefusedWithoutAsking, request.page_uri,
                                 request.kinds));
        request.settle(false);
        return;
    }
    waiting_.push_back(std::move(request));
    ask_next();
}

void PermissionQuestions::ask_next() {
    while (!asking_ && !finding_ && !waiting_.empty()) {
        Request& next = waiting_.front();
        const PermissionDecision decision =
            decide_permission(next.page_uri, next.kinds, platform_origin_, answers_);
        if (decision != PermissionDecision::Ask) {
            // Moved out before the pop, since next refers to the element that pop_front destroys.
            const auto settle = std::move(next.settle);
            waiting_.pop_front();
            settle(decision == PermissionDecision::Allowed);
            continue;
        }
        // The request stays at the front during the check. The callback stores the result and
        // calls ask_next() again, which then passes this test, so the engine is asked only once.
        if (wants_media(next.kinds) && !live_video_) {
            finding_ = true;
            engine_.find_live_video([weak = weak_from_this()](bool live) {
                auto self = weak.lock();
                if (!self) return;
                self->finding_ = false;
                self->live_video_ = live;
                if (!live)
                    log_line(
                        "Live video: the engine has no WebRTC; camera and microphone requests are "
                        "offered the browser");
                self->ask_next();
            });
            return;
        }
        asking_ = true;
        Request asked = std::move(next);
        waiting_.pop_front();
        // The fallback to true serves requests for neither camera nor microphone, which can be
        // asked before the check has run.
        const PermissionPrompt prompt =
            permission_prompt(asked.page_uri, asked.kinds, live_video_.value_or(true));
        // std::function needs a copyable callable; the shared holder lets copies of the callback
        // refer to one request, which the answer moves out.
        auto held = std::make_shared<Request>(std::move(asked));
        engine_.ask(prompt, [weak = weak_from_this(), held](PermissionChoice choice) {
            if (auto self = weak.lock()) self->answered(std::move(*held), choice);
        });
    }
}

void PermissionQuestions::answered(Request asked, PermissionChoice choice) {
    asking_ = false;
    PermissionOutcome outcome = PermissionOutcome::RefusedByLearner;
    switch (choice) {
        case PermissionChoice::Allow:
            // Recorded before ask_next() runs, so a waiting request that this answer covers is
            // settled without another dialog.
            answers_.record(asked.page_uri, asked.kinds, true);
            outcome = PermissionOutcome::AllowedByLearner;
            break;
        case PermissionChoice::Deny:
            answers_.record(asked.page_uri, asked.kinds, false);
            break;
        case PermissionChoice::OpenInBrowser:
            // Not an answer to keep: the next request asks again, with the same way out.
            outcome = PermissionOutcome::SentToBrowser;
            break;
    }
    log_line(permission_line(outcome, asked.page_uri, asked.kinds));
    // A page that went while the learner read the question gets nothing: the grant was for it.
    const bool still_shown = origin_of(engine_.shown_page()) == origin_of(asked.page_uri);
    // Only Allow can grant: OpenInBrowser settles the request as refused before the page is handed
    // over.
    asked.settle(choice == PermissionChoice::Allow && still_shown);
    if (choice == PermissionChoice::OpenInBrowser) engine_.open_in_browser();
    ask_next();
}

}  // namespace sorvik::shell
