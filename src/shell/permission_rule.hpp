// What a page may ask for (camera, microphone, notifications, location, anything else), decided
// once for every engine: only a page of the platform's origin is ever put to the learner, and
// only for the camera, the microphone or notifications; any other origin (the program's own pages
// among them) and any other kind is refused without asking. The learner's answer holds for that
// origin and kind until the program ends. Each backend maps its engine's requests onto these kinds,
// asks when told to, and carries the answer out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvik::shell {

enum class PermissionKind : std::uint8_t {
    Camera,
    Microphone,
    Notifications,
    Location,
    Other,  // anything else an engine asks about: the clipboard, sensors, MIDI, pointer lock, ...
};

// The kinds one request asks for together: a page's getUserMedia may want the camera and the
// microphone in one go.
class PermissionKinds {
  public:
    constexpr PermissionKinds() = default;
    constexpr PermissionKinds(std::initializer_list<PermissionKind> kinds) {
        for (const PermissionKind kind : kinds) add(kind);
    }
    constexpr void add(PermissionKind kind) { bits_ |= bit(kind); }
    constexpr bool has(PermissionKind kind) const { return (bits_ & bit(kind)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const PermissionKinds&) const = default;

    static constexpr PermissionKind kAll[] = {PermissionKind::Camera, PermissionKind::Microphone,
                                              PermissionKind::Notifications,
                                              PermissionKind::Location, PermissionKind::Other};

  private:
    static constexpr std::uint8_t bit(PermissionKind kind) {
        return static_cast<std::uint8_t>(1U << static_cast<unsigned>(kind));
    }
    std::uint8_t bits_ = 0;
};

// What the learner answered in this run, by origin and kind. Main thread (one per window, kept
// for the program's run). Only what was put to the learner is recorded, so it never holds more
// than the platform's three askable kinds.
class PermissionAnswers {
  public:
    // The answer for every kind of `kinds` asked by the page at `page_uri`.
    void record(std::string_view page_uri, PermissionKinds kinds, bool allowed);
    // What the learner answered for that origin and kind; nothing when never asked.
    std::optional<bool> answer(std::string_view page_uri, PermissionKind kind) const;

  private:
    std::map<std::pair<std::string, PermissionKind>, bool, std::less<>> answers_;
};

enum class PermissionDecision {
    Deny,     // refused without asking: another origin, or a kind no page is granted
    Ask,      // put to the learner
    Allowed,  // the learner allowed every kind asked earlier in this run
    Denied,   // the learner refused one of the kinds asked earlier in this run
};

// The decision for a request from the page at `page_uri` (its origin is what counts) for `kinds`.
// `platform_origin` as configured ("https://learn.example"); empty: no page is ever asked.
PermissionDecision decide_permission(std::string_view page_uri, PermissionKinds kinds,
                                     std::string_view platform_origin,
                                     const PermissionAnswers& answers);

// What the dialog that puts a request to the learner says.
struct PermissionPrompt {
    // "learn.example wants to use your camera and microphone": the site by its host (and port,
    // where it is not the scheme's own), bounded and printable, as the engine parsed it.
    std::string question;
    // Only for the camera or microphone on an engine without live video: why the browser is
    // offered. Empty otherwise.
    std::string browser_note;
    bool offers_browser = false;

    static constexpr std::string_view kAllow = "Allow";
    static constexpr std::string_view kDeny = "Don't allow";
    static constexpr std::string_view kOpenInBrowser = "Open in browser";
};

// `engine_has_live_video`: whether the engine can hold a live call (WebRTC); where it cannot, a
// page that wants the camera or microphone is offered the desktop's browser instead.
PermissionPrompt permission_prompt(std::string_view page_uri, PermissionKinds kinds,
                                   bool engine_has_live_video);

// How a request ended, for the line on standard output.
enum class PermissionOutcome {
    RefusedWithoutAsking,
    AllowedByLearner,
    RefusedByLearner,
    SentToBrowser,  // the learner chose the browser; the window was refused
};

// "Permission refused without asking: location for https://elsewhere.example". The page's origin
// only, never its path or query.
std::string permission_line(PermissionOutcome outcome, std::string_view page_uri,
                            PermissionKinds kinds);

}  // namespace sorvik::shell
