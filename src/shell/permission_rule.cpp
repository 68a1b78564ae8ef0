/*
 * Rules on a page's permission request, remembers what was answered, and words the dialog and the
 * log line. decide_permission compares origins first, then the kinds, and then looks into
 * PermissionAnswers. When it returns Ask, permission_prompt supplies the dialog's text, and the
 * answer has to go through record for the next decision to find it. That map is the one piece of
 * state; the rest is computed from the arguments.
 */
#include "shell/permission_rule.hpp"

#include <vector>

#include "shell/load_failure.hpp"
#include "shell/origin.hpp"

namespace sorvik::shell {
namespace {

// Used by both decide_permission and record, so a kind added here becomes one that is asked about
// and one that is remembered.
bool askable(PermissionKind kind) {
    return kind == PermissionKind::Camera || kind == PermissionKind::Microphone ||
           kind == PermissionKind::Notifications;
}

std::string_view kind_name(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::Camera:
            return "camera";
        case PermissionKind::Microphone:
            return "microphone";
        case PermissionKind::Notifications:
            return "notifications";
        case PermissionKind::Location:
            return "location";
        case PermissionKind::Other:
            break;
    }
    return "another permission";
}

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // With three parts, i = 1 gets a comma and i = 2, where i + 1 equals the size, gets "and".
        if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
        out += parts[i];
    }
    return out;
}

std::string kind_names(PermissionKinds kinds) {
    std::vector<std::string> names;
    // Names follow the order of kAll, not the order in which the kinds were added.
    for (const PermissionKind kind : PermissionKinds::kAll)
        if (kinds.has(kind)) names.emplace_back(kind_name(kind));
    return names.empty() ? std::string("nothing") : joined(names);
}

// The origin as a line or the dialog shows it: printable and bounded, as the engine parsed it.
std::string shown_origin(std::string_view page_uri) {
    const std::string origin = origin_of(page_uri);
    return origin.empty() ? std::string("a page without an origin") : shown_address(origin);
}

}  // namespace

void PermissionAnswers::record(std::string_view page_uri, PermissionKinds kinds, bool allowed) {
    const std::string origin = origin_of(page_uri);
    // Without this, all pages that have no origin would share one answer under the empty key.
    if (origin.empty()) return;
    // A later answer overwrites an earlier one. Refusing camera and microphone together stores two
    // separate refusals, so a later request for the camera alone is denied too.
    for (const PermissionKind kind : PermissionKinds::kAll)
        if (kinds.has(kind) && askable(kind)) answers_[{origin, kind}] = allowed;
}

std::optional<bool> PermissionAnswers::answer(std::string_view page_uri,
                                              PermissionKind kind) const {
    // Pages of one origin share an answer whatever their path. An empty origin finds nothing,
    // since record stores none.
    const auto found = answers_.find(std::pair{origin_of(page_uri), kind});
    if (found == answers_.end()) return std::nullopt;
    return found->second;
}

PermissionDecision decide_permission(std::string_view page_uri, PermissionKinds kinds,
                                     std::string_view platform_origin,
                                     const PermissionAnswers& answers) {
    const std::string origin = origin_of(page_uri);
    const std::string platform = origin_of(platform_origin);
    // An empty set of kinds has to stop here: it would pass through both loops and come out as
    // Allowed. The tests for empty origins matter because two addresses without one would compare
    // equal.
    if (kinds.empty() || origin.empty() || platform.empty() || origin != platform)
        return PermissionDecision::Deny;
    // Runs before any stored answer is read, so camera plus location is Deny even where the camera
    // was allowed earlier.
    for (const PermissionKind kind : PermissionKinds::kAll)
        if (kinds.has(kind) && !askable(kind)) return PermissionDecision::Deny;
    bool all_allowed = true;
    for (const PermissionKind kind : PermissionKinds::kAll) {
        if (!kinds.has(kind)) continue;
        // An optional without a value equals neither true nor false, so a kind not yet answered is
        // not taken for a refusal.
        const std::optional<bool> held = answers.answer(page_uri, kind);
        // A "no" to any part of it stands for the whole request: asking again would undo it.
        if (held == false) return PermissionDecision::Denied;
        // With the camera allowed and the microphone unanswered this turns false, and the whole
        // request is asked about again.
        all_allowed = all_allowed && held == true;
    }
    return all_allowed ? PermissionDecision::Allowed : PermissionDecision::Ask;
}

PermissionPrompt permission_prompt(std::string_view page_uri, PermissionKinds kinds,
                                   bool engine_has_live_video) {
    std::vector<std::string> devices;
    if (kinds.has(PermissionKind::Camera)) devices.emplace_back("camera");
    if (kinds.has(PermissionKind::Microphone)) devices.emplace_back("microphone");
    std::vector<std::string> wishes;
    // The devices share one verb, so camera, microphone and notifications give "use your camera
    // and microphone and show notifications".
    if (!devices.empty()) wishes.push_back("use your " + joined(devices));
    if (kinds.has(PermissionKind::Notifications)) wishes.emplace_back("show notifications");
    if (kinds.has(PermissionKind::Location)) wishes.emplace_back("know your location");
    if (kinds.has(PermissionKind::Other)) wishes.emplace_back("use more of this computer");
    if (wishes.empty()) wishes.emplace_back("use this computer");

    std::string site = shown_origin(page_uri);
    if (const auto scheme = site.find("://"); scheme != std::string::npos)
        site.erase(0, scheme + 3);

    PermissionPrompt prompt;
    prompt.question = site + " wants to " + joined(wishes);
    prompt.offers_browser = !devices.empty() && !engine_has_live_video;
    if (prompt.offers_browser)
        prompt.browser_note = "This window cannot take part in live video; your browser can.";
    return prompt;
}

std::string permission_line(PermissionOutcome outcome, std::string_view page_uri,
                            PermissionKinds kinds) {
    std::string_view what;
    switch (outcome) {
        case PermissionOutcome::RefusedWithoutAsking:
            what = "Permission refused without asking: ";
            break;
        case PermissionOutcome::AllowedByLearner:
            what = "Permission allowed by the learner: ";
            break;
        case PermissionOutcome::RefusedByLearner:
            what = "Permission refused by the learner: ";
            break;
        case PermissionOutcome::SentToBrowser:
            what = "Permission refused, the learner chose the browser: ";
            break;
    }
    return std::string(what) + kind_names(kinds) + " for " + shown_origin(page_uri);
}

}  // namespace sorvik::shell
