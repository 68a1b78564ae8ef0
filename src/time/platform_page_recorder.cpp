/*
 * Turns timestamped window, page, input and audio events into learning sessions, handing them to
 * one callback and prompting sync checks through another. Events update shared flags and the last
 * activity time, from which a session is opened or closed. Between events the owner calls tick(),
 * using next_deadline() to know when. Time comes only from the callers.
 */
#include "time/platform_page_recorder.hpp"

#include <algorithm>
#include <utility>

namespace sorvik {

PlatformPageRecorder::PlatformPageRecorder(RecorderTimes times,
                                           std::function<void(const TimeSession&)> save,
                                           std::function<void()> sync_check)
    : times_(times), save_(std::move(save)), sync_check_(std::move(sync_check)) {}

// The 0 for no activity never ends a running session: one without audio always has a last
// activity, since audio stopping mid-session sets it.
std::uint64_t PlatformPageRecorder::idle_end() const {
    return last_activity_ ? *last_activity_ + times_.inactivity_timeout : 0;
}

// The end is exclusive: with activity at 1000 and a timeout of 300, 1299 is active and 1300 is
// not.
bool PlatformPageRecorder::active_at(std::uint64_t now) const {
    return recording_allowed() && (audio_ || (last_activity_ && now < idle_end()));
}

void PlatformPageRecorder::start_if_active(std::uint64_t now) {
    if (session_start_ || !active_at(now)) return;
    session_start_ = now;
    next_save_ = now + times_.save_interval;
}

void PlatformPageRecorder::end_session(std::uint64_t at) {
    if (!session_start_) return;
    const std::uint64_t start = *session_start_;
    // Cleared before save_ runs, so the callback already sees no running session.
    session_start_.reset();
    // The learner stopped at the last activity plus the timeout, however late this is noticed.
    std::uint64_t end = audio_ ? at : std::min(at, idle_end());
    // A clock that stepped back could put the end before the start, and the unsigned subtraction
    // below would wrap.
    end = std::max(end, start);
    if (end - start < times_.shortest_session) return;
    save_({start, end, end - start});
}

void PlatformPageRecorder::save_open(std::uint64_t now) {
    if (!session_start_ || now < *session_start_) return;
    if (now - *session_start_ < times_.shortest_session) return;
    save_({*session_start_, std::nullopt, now - *session_start_});
}

void PlatformPageRecorder::input(std::uint64_t now) {
    if (closed_) return;
    // A gap longer than the timeout ended the session back then, even if no tick noticed it.
    if (session_start_ && !audio_ && now >= idle_end()) end_session(idle_end());
    // Must follow the check above: with activity at 1000, a timeout of 300 and input at 1500, the
    // old session ends at 1300 and a new one starts at 1500. Updating first would count the gap.
    last_activity_ = now;
    start_if_active(now);
}

void PlatformPageRecorder::focus_changed(bool focused, std::uint64_t now) {
    if (closed_) return;
    if (!focused) {
        end_session(now);
        focused_ = false;
        return;
    }
    focused_ = true;
    // Coming back to the window is the learner's doing, as on the dashboard.
    input(now);
}

void PlatformPageRecorder::page_shown(bool platform_page, std::uint64_t now) {
    if (closed_ || platform_page == platform_) return;
    if (!platform_page) {
        // The dashboard records from here on.
        end_session(now);
        platform_ = false;
        return;
    }
    platform_ = true;
    // Repeated reports of a platform page return early above, so they don't postpone the check.
    next_sync_check_ = now + times_.sync_check_interval;
    start_if_active(now);
}

void PlatformPageRecorder::audio_changed(bool playing, std::uint64_t now) {
    if (closed_ || playing == audio_) return;
    if (playing) {
        audio_ = true;
        start_if_active(now);
        return;
    }
    audio_ = false;
    // Listening was activity up to this moment.
    if (recording_allowed()) last_activity_ = std::max(last_activity_.value_or(now), now);
}

void PlatformPageRecorder::closing(std::uint64_t now) {
    if (closed_) return;
    end_session(now);
    closed_ = true;
}

void PlatformPageRecorder::tick(std::uint64_t now) {
    if (closed_) return;
    // Comes first so that the saves below never include idle time.
    if (session_start_ && !audio_ && now >= idle_end()) end_session(idle_end());
    if (session_start_ && now >= next_save_) {
        save_open(now);
        next_save_ = now + times_.save_interval;
    }
    if (platform_ && now >= next_sync_check_) {
        next_sync_check_ = now + times_.sync_check_interval;
        // The check counts the running session: saved first, then decided.
        save_open(now);
        sync_check_();
    }
}

std::optional<std::uint64_t> PlatformPageRecorder::next_deadline() const {
    if (closed_) return std::nullopt;
    std::optional<std::uint64_t> next;
    const auto consider = [&next](std::uint64_t at) { next = next ? std::min(*next, at) : at; };
    if (session_start_) {
        consider(next_save_);
        // Playing audio suspends the idle end, so it sets no deadline.
        if (!audio_) consider(idle_end());
    }
    if (platform_) consider(next_sync_check_);
    return next;
}

}  // namespace sorvik
