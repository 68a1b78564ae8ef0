/*
 * Turns JSON commands into rules, keeps the rules by path, and makes requests wait as a rule asks.
 * parse_control builds a complete command without touching the board, so a bad body changes
 * nothing; apply then stores it, and a request looks up its rule and passes it to hold. One mutex
 * guards the rules, the generation, the shutdown flag and the count of held requests. Waiting
 * threads sleep on one condition variable, which a reset or a shutdown notifies.
 */
#include "control.hpp"

#include <set>
#include <utility>

namespace sorvik::local_platform {
namespace {

using nlohmann::json;

// Each held request occupies one server thread; past this many the server would stop answering
// the status and control endpoints that a test needs to recover.
constexpr int kMaxHeld = 8;
constexpr std::uint64_t kMaxDelayMs = 600'000;

json rule_json(const ControlRule& rule) {
    json out = json::object();
    if (rule.status) out["status"] = *rule.status;
    if (rule.body) out["body"] = *rule.body;
    if (rule.delay.count() > 0) out["delay_ms"] = rule.delay.count();
    if (rule.never_answer) out["never_answer"] = true;
    return out;
}

}  // namespace

Result<ControlCommand> parse_control(const std::string& body) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and takes the same error path as a non-object.
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return make_error("expected a JSON object");
    static const std::set<std::string> kKnown = {"reset", "path",         "status",
                                                 "body",  "never_answer", "delay_ms"};
    ControlCommand command;
    for (const auto& [key, value] : parsed.items()) {
        if (!kKnown.contains(key)) return make_error("unknown key \"" + key + "\"");
        // Any key but "reset" makes this a rule: {"reset": true, "status": 503} clears the board
        // and then installs 503 as the default, while {"path": "/exam"} alone stores an empty rule
        // that shields /exam from the default.
        if (key != "reset") command.sets_rule = true;
        if (key == "reset") {
            if (!value.is_boolean()) return make_error("\"reset\" must be true or false");
            command.reset = value.get<bool>();
        } else if (key == "path") {
            if (!value.is_string() || value.get<std::string>().rfind('/', 0) != 0) {
                return make_error("\"path\" must be a path starting with /");
            }
            command.path = value.get<std::string>();
        } else if (key == "status") {
            if (!value.is_number_integer() || value.get<int>() < 100 || value.get<int>() > 599) {
                return make_error("\"status\" must be a status from 100 to 599");
            }
            command.rule.status = value.get<int>();
        } else if (key == "body") {
            if (!value.is_string()) return make_error("\"body\" must be a string");
            command.rule.body = value.get<std::string>();
        } else if (key == "never_answer") {
            if (!value.is_boolean()) return make_error("\"never_answer\" must be true or false");
            command.rule.never_answer = value.get<bool>();
        } else if (key == "delay_ms") {
            if (!value.is_number_unsigned() || value.get<std::uint64_t>() > kMaxDelayMs) {
                return make_error("\"delay_ms\" must be a whole number from 0 to 600000");
            }
            command.rule.delay = std::chrono::milliseconds(value.get<std::uint64_t>());
        }
    }
    if (!command.reset && !command.sets_rule) return make_error("nothing to do");
    return command;
}

void ControlBoard::apply(const ControlCommand& command) {
    {
        std::lock_guard lock(mutex_);
        if (command.reset) {
            rules_.clear();
            // Waiters compare this with the number they saw on entry, so a request held after the
            // reset is not released by it.
            ++generation_;
        }
        // Replaces the path's earlier rule whole; fields of the two are not merged.
        if (command.sets_rule) rules_[command.path] = command.rule;
    }
    if (command.reset) released_.notify_all();
}

ControlRule ControlBoard::rule_for(const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (const auto found = rules_.find(path); found != rules_.end()) return found->second;
    if (const auto fallback = rules_.find(""); fallback != rules_.end()) return fallback->second;
    return {};
}

HoldOutcome ControlBoard::hold(const ControlRule& rule) {
    // A rule without a wait never takes the lock or counts towards kMaxHeld, and is answered even
    // after shutdown.
    if (!rule.never_answer && rule.delay.count() == 0) return HoldOutcome::answer;
    std::unique_lock lock(mutex_);
    if (shut_down_) return HoldOutcome::released;
    if (held_ >= kMaxHeld) return HoldOutcome::busy;
    ++held_;
    const std::uint64_t generation = generation_;
    // Rechecked on each wake-up, so a spurious one does not end the hold; the mutex is free while
    // the thread sleeps, which lets apply get in.
    const auto let_go = [&] { return shut_down_ || generation_ != generation; };
    bool let_go_early;
    if (rule.never_answer) {
        released_.wait(lock, let_go);
        let_go_early = true;
    } else {
        // wait_for returns the predicate's last value: false means the delay ran out in full.
        let_go_early = released_.wait_for(lock, rule.delay, let_go);
    }
    --held_;
    return let_go_early ? HoldOutcome::released : HoldOutcome::answer;
}

void ControlBoard::shut_down() {
    {
        std::lock_guard lock(mutex_);
        shut_down_ = true;
    }
    released_.notify_all();
}

json ControlBoard::to_json() const {
    std::lock_guard lock(mutex_);
    json out = json::object();
    for (const auto& [path, rule] : rules_) out[path.empty() ? "*" : path] = rule_json(rule);
    return out;
}

}  // namespace sorvik::local_platform
