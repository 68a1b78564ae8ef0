// Learning time is kept like money: every second that was saved ends up exactly once either on the
// server or in the store, whatever order saves, uploads, loads, clears and restarts come in and
// however the server answers. Clearing may drop seconds not yet uploaded; nothing else may.
//
// Each schedule has up to three epochs (a restart between two: the store is opened afresh, its
// memory of accepted uploads is gone, an unanswered upload is still on disk). In an epoch three
// threads run at once: the dashboard page, an older page whose saves arrive late, and the
// program's own recorder on platform pages. The pages behave as the dashboard's recorder does: they
// save whole records built from what they hold, continue a running session from the end of the
// part an accepted upload carried, and reload after a sync. The stand-in server answers each
// upload as the schedule says: accepted, refused, slowly, never, late (after the client gave up,
// the server having kept it) or with a cut body. A third of the schedules start from a store that
// an earlier run filled close to the cap of sessions, so that the pages' and the store's
// combining of the oldest sessions meets everything else. At the end one more sync settles an
// unanswered upload, and every second is counted: on the server (once per Idempotency-Key) plus
// in the store.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/stub_server.hpp"
#include "time/record_merge.hpp"
#include "time/time_store.hpp"
#include "time/upload_ledger.hpp"
#include "time/uploads.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const int kSchedules = std::getenv("SORVIK_SCHEDULES") ? std::atoi(std::getenv("SORVIK_SCHEDULES")) : 10'000;
constexpr int kRunners = 8;
const net::HttpLimits kLimits{500ms, 25ms};

// ----- schedules ---------------------------------------------------------------------------------

enum class Answer { accepted, refused, slow, never, late, cut_body };

enum class Op {
    grow,         // the session runs on for `arg` seconds
    save,         // saves the running session, still open
    end,          // saves it as ended; the next session starts a little later
    sync,         // saves the running session, then uploads the held record
    load,         // holds what the store has (the page after a load)
    clear,        // clear_local_storage
};

constexpr int kPage = 0;     // the dashboard
constexpr int kOldPage = 1;  // a page whose saves arrive late
constexpr int kProgram = 2;  // the program's recorder
constexpr int kThreads = 3;

struct Step {
    int thread;
    Op op;
    std::uint64_t arg;  // seconds for grow
    int pause_us;       // before the step, so that threads interleave differently
};

struct Schedule {
    std::vector<std::vector<Step>> epochs;
    std::vector<Answer> answers;  // for the uploads in the order the server gets them
    // Ended sessions an earlier run left in the store, by their lengths in seconds.
    std::vector<std::uint64_t> earlier;
};

const char* name(Op op) {
    switch (op) {
        case Op::grow: return "grow";
        case Op::save: return "save";
        case Op::end: return "end";
        case Op::sync: return "sync";
        case Op::load: return "load";
        case Op::clear: return "clear";
    }
    return "?";
}

const char* name(Answer answer) {
    switch (answer) {
        case Answer::accepted: return "200";
        case Answer::refused: return "500";
        case Answer::slow: return "slow";
        case Answer::never: return "never";
        case Answer::late: return "late";
        case Answer::cut_body: return "cut body";
    }
    return "?";
}

std::string describe(const Schedule& schedule) {
    static const char* kActors[] = {"page", "old page", "program"};
    std::ostringstream out;
    for (std::size_t e = 0; e < schedule.epochs.size(); ++e) {
        if (e > 0) out << "  -- restart --\n";
        for (const Step& step : schedule.epochs[e]) {
            out << "  " << kActors[step.thread] << ": " << name(step.op);
            if (step.op == Op::grow) out << " " << step.arg << "s";
            out << "\n";
        }
    }
    if (!schedule.earlier.empty())
        out << "  the store starts with " << schedule.earlier.size() << " ended sessions\n";
    out << "  server answers:";
    for (Answer answer : schedule.answers) out << " " << name(answer);
    out << (schedule.answers.empty() ? " 200 always\n" : ", then 200\n");
    return out.str();
}

Schedule random_schedule(std::mt19937_64& random) {
    const auto pick = [&random](int n) {
        return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random));
    };
    Schedule schedule;
    const int epochs = 1 + pick(3);
    for (int e = 0; e < epochs; ++e) {
        std::vector<Step> steps;
        for (int thread = 0; thread < kThreads; ++thread) {
            const int count = 2 + pick(7);
            for (int i = 0; i < count; ++i) {
                Step step{thread, Op::grow, 0, pick(4) == 0 ? pick(400) : 0};
                const int roll = pick(100);
                if (roll < 35) {
                    step.op = Op::grow;
                    step.arg = 1 + static_cast<std::uint64_t>(pick(300));
                } else if (roll < 55) {
                    step.op = Op::save;
                } else if (roll < 67) {
                    step.op = Op::end;
                } else if (roll < 87) {
                    step.op = Op::sync;
                } else if (roll < 96 || thread != kPage) {
                    step.op = thread == kProgram ? Op::sync : Op::load;
                } else {
                    step.op = Op::clear;
                }
                steps.push_back(step);
            }
        }
        schedule.epochs.push_back(std::move(steps));
    }
    if (pick(3) == 0) {
        const int earlier = 90 + pick(15);
        for (int i = 0; i < earlier; ++i)
            schedule.earlier.push_back(1 + static_cast<std::uint64_t>(pick(20)));
    }
    const int answers = pick(7);
    for (int i = 0; i < answers; ++i) {
        const int roll = pick(100);
        schedule.answers.push_back(roll < 40   ? Answer::accepted
                                   : roll < 55 ? Answer::refused
                                   : roll < 70 ? Answer::slow
                                   : roll < 80 ? Answer::never
                                   : roll < 90 ? Answer::late
                                               : Answer::cut_body);
    }
    return schedule;
}

// ----- the stand-in server -----------------------------------------------------------------------

struct Received {
    std::string key;
    std::string body;
    bool kept = false;  // the server has it (it meant to accept, whether or not the client heard)
};

// One server for every schedule; each schedule is a device of its own.
class Platform {
  public:
    Platform() {
        server_.respond_with([this](const test::RecordedRequest& request) {
            return answer(request);
        });
    }

    std::string base_url() const { return server_.base_url(); }

    void begin(const std::string& device, std::vector<Answer> answers) {
        std::lock_guard lock(mutex_);
        devices_[device] = {std::deque<Answer>(answers.begin(), answers.end()), {}};
    }

    std::vector<Received> end(const std::string& device) {
        std::lock_guard lock(mutex_);
        auto node = devices_.extract(device);
        return node.empty() ? std::vector<Received>() : std::move(node.mapped().received);
    }

  private:
    struct Device {
        std::deque<Answer> answers;
        std::vector<Received> received;
    };

    test::ScriptedReply answer(const test::RecordedRequest& request) {
        std::string device, key;
        for (const auto& [header, value] : request.headers) {
            if (header == "X-Device-ID") device = value;
            if (header == "Idempotency-Key") key = value;
        }
        Answer chosen = Answer::accepted;
        {
            std::lock_guard lock(mutex_);
            auto found = devices_.find(device);
            if (found != devices_.end()) {
                if (!found->second.answers.empty()) {
                    chosen = found->second.answers.front();
                    found->second.answers.pop_front();
                }
                const bool kept = chosen != Answer::refused && chosen != Answer::never;
                found->second.received.push_back({key, request.body, kept});
            }
        }
        test::ScriptedReply reply;
        reply.body = R"({"status":"ok"})";
        switch (chosen) {
            case Answer::accepted: break;
            case Answer::refused: reply.status = 500; reply.body = "busy"; break;
            case Answer::slow: reply.delay = 3ms; break;
            case Answer::never: reply.never_answer = true; reply.delay = 35ms; break;
            case Answer::late: reply.delay = 35ms; break;
            case Answer::cut_body: reply.cut_body = true; reply.body = std::string(4096, 'x'); break;
        }
        return reply;
    }

    test::StubServer server_;
    std::mutex mutex_;
    std::map<std::string, Device> devices_;
};

// ----- the actors --------------------------------------------------------------------------------

// Seconds known to have been saved, and by which save (its place among all steps).
struct SavedSpan {
    std::uint64_t from, to;  // [from, to)
    std::uint64_t started;   // the step counter when the save began
};

struct Ledger {
    std::mutex mutex;
    std::vector<SavedSpan> saved;
    std::uint64_t last_clear_done = 0;  // the step counter when the latest clear ended
    std::vector<std::string> errors;

    void add(SavedSpan span) {
        std::lock_guard lock(mutex);
        saved.push_back(span);
    }
    void error(std::string text) {
        std::lock_guard lock(mutex);
        errors.push_back(std::move(text));
    }
};

struct Run {
    fs::path folder;
    std::string device;
    std::shared_ptr<TimeStore> store;
    std::shared_ptr<Uploads> uploads;
    UploadTarget target;
    Ledger ledger;
    std::atomic<std::uint64_t> clock{0};  // orders the steps of all threads
};

LocalTimeData with_entry(LocalTimeData record, const TimeSession& entry) {
    auto open = std::find_if(record.sessions.begin(), record.sessions.end(), [&](const auto& s) {
        return s.start_time == entry.start_time && !s.end_time;
    });
    if (open != record.sessions.end()) {
        *open = entry;
    } else {
        record.sessions.push_back(entry);
    }
    record.total_unsync_time = total_duration(record.sessions);
    return record;
}

// One page or the program's recorder, over one epoch.
class Actor {
  public:
    Actor(Run& run, int thread, std::uint64_t origin)
        : run_(run), thread_(thread), start_(origin), base_(origin) {}

    void step(const Step& step) {
        switch (step.op) {
            case Op::grow: length_ += step.arg; break;
            case Op::save: save(false); break;
            case Op::end: save(true); break;
            case Op::sync: sync(); break;
            case Op::load: load(); break;
            case Op::clear: clear(); break;
        }
    }

    void load() {
        if (thread_ == kProgram) return;
        auto loaded = run_.uploads->load_settled(kLimits.total);
        if (!loaded) {
            run_.ledger.error("load: " + loaded.error());
            return;
        }
        if (loaded->has_value()) {
            held_ = **loaded;
        } else {
            held_ = LocalTimeData{run_.device, {}, 1, 0};
            if (auto saved = run_.store->save(*held_); !saved) run_.ledger.error(saved.error());
        }
    }

  private:
    std::uint64_t now() const { return start_ + length_; }

    void save(bool ended) {
        const std::uint64_t started = ++run_.clock;
        bool done = false;
        if (thread_ == kProgram) {
            if (length_ > 0) {
                const TimeSession whole{start_, ended ? std::optional(now()) : std::nullopt, length_};
                auto written = run_.store->record_session(whole, run_.device, 1);
                if (!written) run_.ledger.error("record: " + written.error());
                done = written.ok();
            }
        } else if (held_ && now() > base_) {
            const TimeSession entry{base_, ended ? std::optional(now()) : std::nullopt,
                                    now() - base_};
            const LocalTimeData next = with_entry(*held_, entry);
            auto saved = run_.store->save(next);
            if (!saved) run_.ledger.error("save: " + saved.error());
            if (saved) held_ = next;
            done = saved.ok();
            // Past the cap the store combined the oldest sessions: as the dashboard's recorder
            // does, the page takes the record as the store holds it now.
            if (done && held_->sessions.size() > kMaxSessions) reload_ = true;
        }
        if (done) run_.ledger.add({start_, now(), started});
        ++run_.clock;
        if (ended) {
            start_ = base_ = now() + 7;
            length_ = 0;
        }
        if (reload_) {
            reload_ = false;
            load();
        }
    }

    void sync() {
        save(false);
        if (thread_ == kProgram) {
            auto loaded = run_.store->load();
            if (loaded && loaded->has_value())
                (void)run_.uploads->sync(run_.target, **loaded);
            return;
        }
        if (!held_) return;
        const LocalTimeData sent = *held_;
        auto synced = run_.uploads->sync(run_.target, sent);
        if (!synced) {
            run_.ledger.error("sync: " + synced.error());
            return;
        }
        if (!*synced) return;
        // As the dashboard does: what was sent leaves the held record, and the running session
        // continues from the end of its sent part.
        UploadLedger just_sent;
        just_sent.add(sent.sessions);
        LocalTimeData rest = *held_;
        just_sent.trim(rest.sessions);
        rest.total_unsync_time = total_duration(rest.sessions);
        held_ = rest;
        for (const TimeSession& entry : sent.sessions) {
            if (entry.start_time == base_ && !entry.end_time) base_ += entry.duration;
        }
        load();
    }

    void clear() {
        ++run_.clock;
        if (auto removed = run_.store->remove(); !removed) run_.ledger.error(removed.error());
        held_ = LocalTimeData{run_.device, {}, 1, 0};
        if (auto saved = run_.store->save(*held_); !saved) run_.ledger.error(saved.error());
        std::lock_guard lock(run_.ledger.mutex);
        run_.ledger.last_clear_done = ++run_.clock;
    }

    Run& run_;
    int thread_;
    std::uint64_t start_;   // the running session's first second
    std::uint64_t base_;    // its first second not yet uploaded, as the page knows it
    std::uint64_t length_ = 0;
    std::optional<LocalTimeData> held_;
    bool reload_ = false;
};

// ----- one schedule ------------------------------------------------------------------------------

// Empty when learning time was kept exactly once, else what went wrong.
std::string run_schedule(const Schedule& schedule, Platform& platform, const fs::path& root,
                         int id) {
    Run run;
    run.folder = root / ("s" + std::to_string(id));
    fs::remove_all(run.folder);
    run.device = "schedule-" + std::to_string(id);
    run.target = {platform.base_url(), DeviceInfo{run.device, "desktop", "Test OS", "1.0.0"},
                  kLimits};
    platform.begin(run.device, schedule.answers);
    const auto open_store = [&run] {
        run.store = std::make_shared<TimeStore>(
            [folder = run.folder]() -> Result<fs::path> { return folder; });
        run.uploads = std::make_shared<Uploads>(run.store);
    };

    if (!schedule.earlier.empty()) {
        // An earlier run's record, saved before anything of this one.
        open_store();
        LocalTimeData earlier{run.device, {}, 1, 0};
        std::uint64_t at = 100'000;
        const std::uint64_t started = ++run.clock;
        for (const std::uint64_t seconds : schedule.earlier) {
            earlier.sessions.push_back({at, at + seconds, seconds});
            run.ledger.add({at, at + seconds, started});
            at += seconds + 7;
        }
        earlier.total_unsync_time = total_duration(earlier.sessions);
        if (auto saved = run.store->save(earlier); !saved) return "earlier record: " + saved.error();
    }

    for (std::size_t e = 0; e < schedule.epochs.size(); ++e) {
        open_store();  // a restart: what the store remembered in memory is gone
        std::vector<std::unique_ptr<Actor>> actors;
        for (int thread = 0; thread < kThreads; ++thread) {
            const std::uint64_t origin = 1'000'000 + (e * kThreads + thread) * 100'000;
            actors.push_back(std::make_unique<Actor>(run, thread, origin));
        }
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&, thread] {
                Actor& actor = *actors[thread];
                actor.load();  // a page starts by loading the record
                for (const Step& step : schedule.epochs[e]) {
                    if (step.thread != thread) continue;
                    if (step.pause_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(step.pause_us));
                    actor.step(step);
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }

    // Settle: after one more restart, syncs send an unanswered upload again until the server, its
// scripted answers spent, accepts it.
    // Patient limits here: on a busy machine even an immediate answer can miss the short ones.
    open_store();
    UploadTarget patient = run.target;
    patient.limits = {5s, 5s};
    for (std::size_t i = 0; i <= schedule.answers.size() + 3; ++i) {
        (void)run.uploads->sync(patient, LocalTimeData{run.device, {}, 1, 0});
        if (!fs::exists(run.folder / "time_upload.json")) break;
    }
    std::string failure;
    if (fs::exists(run.folder / "time_upload.json")) failure += "an unanswered upload is left\n";

    // Count every second: on the server once per key, and in the store. An ended entry whose
    // seconds do not fill its span exactly holds them from elsewhere: one the cap combined, from
    // anywhere in its span; what is left of one after pieces inside it were uploaded, from before
    // its end. Those are counted last, each on a saved second there that nothing else counted.
    std::map<std::uint64_t, int> count;
    std::vector<TimeSession> combined;  // start: where its seconds may begin
    const auto add_seconds = [&count, &combined](std::uint64_t start,
                                                 std::optional<std::uint64_t> end,
                                                 std::uint64_t duration) {
        if (end && *end >= start && *end - start != duration) {
            combined.push_back({*end - start > duration ? start : 0, end, duration});
            return;
        }
        for (std::uint64_t t = start; t < start + duration; ++t) ++count[t];
    };
    std::map<std::string, std::string> body_of_key;
    std::set<std::string> kept_keys;
    for (const Received& received : platform.end(run.device)) {
        auto [it, first] = body_of_key.try_emplace(received.key, received.body);
        if (!first && it->second != received.body)
            failure += "one key was sent with two different bodies\n";
        if (!received.kept || !kept_keys.insert(received.key).second) continue;
        const auto body = nlohmann::json::parse(received.body);
        for (const auto& session : body.at("sessions")) {
            const auto& end = session.at("end_time");
            add_seconds(session.at("start_time"),
                        end.is_null() ? std::nullopt : std::optional<std::uint64_t>(end.get<std::uint64_t>()),
                        session.at("duration"));
        }
    }
    auto stored = run.store->load();
    if (!stored) failure += "the store cannot be read: " + stored.error() + "\n";
    if (stored && stored->has_value()) {
        for (const TimeSession& session : (*stored)->sessions)
            add_seconds(session.start_time, session.end_time, session.duration);
    }

    std::set<std::uint64_t> saved, required;
    for (const SavedSpan& span : run.ledger.saved) {
        for (std::uint64_t t = span.from; t < span.to; ++t) {
            saved.insert(t);
            if (span.started > run.ledger.last_clear_done) required.insert(t);
        }
    }
    std::uint64_t twice = 0, lost = 0, invented = 0;
    // Earliest end first, each on the earliest free second of its range: if any assignment
    // leaves no entry short, this one does.
    std::sort(combined.begin(), combined.end(), [](const TimeSession& a, const TimeSession& b) {
        return *a.end_time < *b.end_time;
    });
    for (const TimeSession& entry : combined) {
        std::uint64_t left = entry.duration;
        for (auto t = saved.lower_bound(entry.start_time); t != saved.end() && *t < *entry.end_time && left > 0; ++t) {
            if (count[*t] == 0) {
                count[*t] = 1;
                --left;
            }
        }
        twice += left;  // no saved second left for them: counted elsewhere already
    }
    for (const auto& [t, n] : count) {
        if (n > 1) ++twice;
        if (!saved.count(t)) ++invented;
    }
    for (std::uint64_t t : required) {
        if (count[t] == 0) ++lost;
    }
    if (twice) failure += std::to_string(twice) + " seconds counted twice\n";
    if (lost) failure += std::to_string(lost) + " saved seconds lost\n";
    if (invented) failure += std::to_string(invented) + " seconds that were never saved\n";
    for (const std::string& error : run.ledger.errors) failure += "error: " + error + "\n";
    fs::remove_all(run.folder);
    return failure;
}

// Fewer steps and answers that still fail (a schedule's threads race, so each try runs it again).
Schedule shrink(Schedule schedule, Platform& platform, const fs::path& root, int id) {
    const auto fails = [&](const Schedule& candidate) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!run_schedule(candidate, platform, root, id).empty()) return true;
        }
        return false;
    };
    bool smaller = true;
    while (smaller) {
        smaller = false;
        for (std::size_t e = 0; e < schedule.epochs.size(); ++e) {
            for (std::size_t i = 0; i < schedule.epochs[e].size(); ++i) {
                Schedule candidate = schedule;
                candidate.epochs[e].erase(candidate.epochs[e].begin() + static_cast<long>(i));
                if (fails(candidate)) {
                    schedule = std::move(candidate);
                    smaller = true;
                    --i;
                }
            }
        }
        for (std::size_t i = 0; i < schedule.answers.size(); ++i) {
            Schedule candidate = schedule;
            candidate.answers.erase(candidate.answers.begin() + static_cast<long>(i));
            if (fails(candidate)) {
                schedule = std::move(candidate);
                smaller = true;
                --i;
            }
        }
    }
    return schedule;
}

fs::path scratch_root() {
    // Memory-backed when the machine has it: ten thousand schedules write many small files.
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path root = base / ("sorvik-exactly-once-" + std::to_string(::getpid()));
    fs::create_directories(root);
    return root;
}

TEST(ExactlyOnce, EverySavedSecondIsOnTheServerOrInTheStoreOnce) {
    Platform platform;
    const fs::path root = scratch_root();
    const std::uint64_t seed = std::random_device{}();
    std::atomic<int> next{0};
    std::atomic<int> ran{0};
    std::mutex failed_mutex;
    std::optional<std::pair<int, Schedule>> failed;
    std::string failure;

    // Thousands of uploads print their progress lines; nobody reads them here.
    std::fflush(stdout);
    const int saved_stdout = ::dup(STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);

    std::vector<std::thread> runners;
    for (int r = 0; r < kRunners; ++r) {
        runners.emplace_back([&] {
            for (;;) {
                const int id = next++;
                if (id >= kSchedules) return;
                {
                    std::lock_guard lock(failed_mutex);
                    if (failed) return;
                }
                std::mt19937_64 random(seed + static_cast<std::uint64_t>(id));
                const Schedule schedule = random_schedule(random);
                const std::string result = run_schedule(schedule, platform, root, id);
                ++ran;
                if (result.empty()) continue;
                std::lock_guard lock(failed_mutex);
                if (!failed) {
                    failed.emplace(id, schedule);
                    failure = result;
                }
            }
        });
    }
    for (auto& runner : runners) runner.join();
    std::fflush(stdout);
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    ::close(null_fd);

    std::cout << "exactly once: " << ran << " schedules run (seed " << seed << ")\n";
    if (failed) {
        const Schedule minimal = shrink(failed->second, platform, root, failed->first);
        ADD_FAILURE() << "schedule " << failed->first << " (seed " << seed << ") failed:\n"
                      << failure << "a smallest schedule that still fails:\n"
                      << describe(minimal)
                      << run_schedule(minimal, platform, root, failed->first);
    }
    EXPECT_GE(ran, kSchedules);
    fs::remove_all(root);
}

}  // namespace
}  // namespace sorvik
