#include "app/platform_page_time.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/floating_nav.hpp"
#include "clock.hpp"
#include "fatal.hpp"
#include "log.hpp"
#include "shell/local_origin.hpp"

namespace sorvik {
namespace {

// The smallest amount a sync sends, as on the dashboard.
constexpr std::uint64_t kSmallestSync = config::kSmallestSync.count();
// Sessions whose save failed wait for the next attempt; a store that stays unwritable for this
// many sessions loses the oldest first.
constexpr std::size_t kMaxUnsaved = 100;

// Everything here runs under `mutex` except the sync check, which waits for the network.
class Recording : public std::enable_shared_from_this<Recording> {
  public:
    explicit Recording(PlatformPageTime settings)
        : settings_(std::move(settings)),
          recorder_(
              settings_.times, [this](const TimeSession& session) { save(session); },
              [this] { sync_due_ = true; }) {}

    void start_thread() {
        try {
            std::thread([self = shared_from_this()] { self->run(); }).detach();
        } catch (const std::system_error& e) {
            fatal(std::string("Failed to start the learning-time thread: ") + e.what());
        }
    }

    // Every call from the window: the recorder's state changes under the lock, and the thread
    // looks at its deadline again.
    template <typename Change>
    void apply(Change&& change) {
        {
            std::lock_guard lock(mutex_);
            change(recorder_, now_seconds());
        }
        wake_.notify_one();
    }

    // Pointer motion comes by the hundred each second; the recorder needs one a second.
    void input() {
        const std::uint64_t now = now_seconds();
        if (last_input_.exchange(now) == now) return;
        apply([](PlatformPageRecorder& recorder, std::uint64_t at) { recorder.input(at); });
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_one();
    }

  private:
    void save(const TimeSession& session) {
        const std::string device_id = settings_.target.device.device_id;
        // Earlier sessions that could not be written go first, in order.
        unsaved_.push_back(session);
        while (!unsaved_.empty()) {
            auto written = settings_.uploads->store().record_session(unsaved_.front(), device_id,
                                                                     now_seconds());
            if (!written) {
                log_line("Failed to save time data: " + written.error());
                break;
            }
            unsaved_.erase(unsaved_.begin());
        }
        if (unsaved_.size() > kMaxUnsaved) unsaved_.erase(unsaved_.begin());
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (!stopped_) {
            const auto deadline = recorder_.next_deadline();
            if (deadline) {
                wake_.wait_until(lock, std::chrono::system_clock::time_point(
                                           std::chrono::seconds(*deadline)));
            } else {
                wake_.wait(lock);
            }
            if (stopped_) break;
            recorder_.tick(now_seconds());
            if (!sync_due_) continue;
            sync_due_ = false;
            lock.unlock();
            sync_check();
            lock.lock();
        }
    }

    // As the dashboard's: a day since the last sync, or enough unsynced time.
    void sync_check() {
        auto loaded = settings_.uploads->store().load();
        if (!loaded || !loaded->has_value()) return;
        const LocalTimeData& record = **loaded;
        const std::uint64_t now = now_seconds();
        const bool due = now - std::min(now, record.last_sync) >= settings_.sync_interval ||
                         record.total_unsync_time >= settings_.min_sync_time;
        if (!due || record.total_unsync_time < kSmallestSync) return;
        (void)settings_.uploads->sync(settings_.target, record);
    }

    PlatformPageTime settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    PlatformPageRecorder recorder_;
    std::vector<TimeSession> unsaved_;
    bool sync_due_ = false;
    bool stopped_ = false;
    std::atomic<std::uint64_t> last_input_{0};
};

}  // namespace

void record_platform_page_time(shell::Window& window, PlatformPageTime settings) {
    auto recording = std::make_shared<Recording>(std::move(settings));
    const std::string local = origin_of(std::string(shell::kLocalOrigin) + "/");

    window.on_page_committed([recording, local](const std::string& uri) {
        const bool platform_page = origin_of(uri) != local;
        recording->apply([platform_page](PlatformPageRecorder& recorder, std::uint64_t now) {
            recorder.page_shown(platform_page, now);
        });
    });
    window.on_user_input([recording] { recording->input(); });
    window.on_audio_playing([recording](bool playing) {
        recording->apply([playing](PlatformPageRecorder& recorder, std::uint64_t now) {
            recorder.audio_changed(playing, now);
        });
    });
    window.on_window_event([recording](const shell::WindowEvent& event) {
        switch (event.kind) {
            case shell::WindowEventKind::Focused:
            case shell::WindowEventKind::Blurred: {
                const bool focused = event.kind == shell::WindowEventKind::Focused;
                recording->apply([focused](PlatformPageRecorder& recorder, std::uint64_t now) {
                    recorder.focus_changed(focused, now);
                });
                break;
            }
            case shell::WindowEventKind::CloseRequested:
                // Saved here, on the main thread, well inside the close wait.
                recording->apply([](PlatformPageRecorder& recorder, std::uint64_t now) {
                    recorder.closing(now);
                });
                recording->stop();
                break;
            default:
                break;
        }
    });
    recording->start_thread();
}

}  // namespace sorvik
