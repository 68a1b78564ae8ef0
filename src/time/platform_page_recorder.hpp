// Learning time on the platform's own pages, recorded by the program: the dashboard's recorder
// lives in the dashboard's document and is gone while a platform page is shown.
//
// Only what the learner does counts: input in the window as the windowing toolkit delivers it
// (keys, buttons, scrolling, pointer motion), the window gaining focus, or, while the window is
// focused, a page playing audio (a recorded lecture). Nothing a page script can do starts or
// prolongs a session. A session runs while a platform page is shown in the focused window and the
// learner was active within the inactivity timeout; it ends on focus loss, on closing, when the
// window returns to the dashboard, or at the last activity plus the timeout. Sessions under the
// shortest length are not saved; a running one is saved every save interval. While platform pages
// are shown the sync check runs at its interval, as the dashboard's does.
//
// Not thread-safe: the owner calls it from one thread at a time. Times are whole seconds since
// the Unix epoch.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "sorvik/build_config.hpp"
#include "time/time_records.hpp"

namespace sorvik {

struct RecorderTimes {
    std::uint64_t inactivity_timeout = 300;
    std::uint64_t save_interval = 300;
    std::uint64_t sync_check_interval = 3600;
    std::uint64_t shortest_session = config::kShortestSession.count();
};

class PlatformPageRecorder {
  public:
    // `save` receives the whole session from its start: open (no end) while it runs, ended once.
    // `sync_check` is asked after the running session has been saved.
    PlatformPageRecorder(RecorderTimes times, std::function<void(const TimeSession&)> save,
                         std::function<void()> sync_check);

    void input(std::uint64_t now);
    void focus_changed(bool focused, std::uint64_t now);
    void page_shown(bool platform_page, std::uint64_t now);
    void audio_changed(bool playing, std::uint64_t now);
    // The window is closing: the session ends and nothing starts again.
    void closing(std::uint64_t now);
    // Runs whatever is due at `now`: the inactivity end, the periodic save, the sync check.
    void tick(std::uint64_t now);

    // When tick() next has something to do; nothing while nothing is pending.
    std::optional<std::uint64_t> next_deadline() const;

    bool session_running() const { return session_start_.has_value(); }

  private:
    bool recording_allowed() const { return platform_ && focused_ && !closed_; }
    bool active_at(std::uint64_t now) const;
    std::uint64_t idle_end() const;
    void start_if_active(std::uint64_t now);
    void end_session(std::uint64_t at);
    void save_open(std::uint64_t now);

    RecorderTimes times_;
    std::function<void(const TimeSession&)> save_;
    std::function<void()> sync_check_;

    bool platform_ = false;
    // As the tracker starts: the window opens focused, and its first focus event may come before
    // anyone listens.
    bool focused_ = true;
    bool audio_ = false;
    bool closed_ = false;
    std::optional<std::uint64_t> last_activity_;
    std::optional<std::uint64_t> session_start_;
    std::uint64_t next_save_ = 0;
    std::uint64_t next_sync_check_ = 0;
};

}  // namespace sorvik
