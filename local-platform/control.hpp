// How tests steer the stand-in platform: per path (or for every path) answer with a given status,
// after a delay, or not at all; a reset puts everything back. Held requests are released promptly
// when the rules are reset or the server stops, so a test never waits on a request it gave up on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace sorvik::local_platform {

struct ControlRule {
    std::optional<int> status;        // answer this instead of the normal status
    std::optional<std::string> body;  // with this body instead of the normal one
    std::chrono::milliseconds delay{0};
    bool never_answer = false;
};

// One POST to the control endpoint: {"reset": true} and/or a rule, for "path" or, without a path,
// for every path that has no rule of its own.
struct ControlCommand {
    bool reset = false;
    bool sets_rule = false;
    std::string path;  // empty: the default rule
    ControlRule rule;
};

Result<ControlCommand> parse_control(const std::string& body);

enum class HoldOutcome {
    answer,    // the delay is over (or there was none): answer as the rule says
    released,  // reset or shutdown came first: the answer is no longer wanted
    busy,      // too many requests are held already
};

class ControlBoard {
  public:
    // Applies a command; a reset also releases every held request.
    void apply(const ControlCommand& command);
    ControlRule rule_for(const std::string& path) const;
    // Waits as the rule asks: its delay, or until released when it never answers.
    HoldOutcome hold(const ControlRule& rule);
    // Releases every held request for good; later holds return at once.
    void shut_down();

    nlohmann::json to_json() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, ControlRule> rules_;  // "" holds the default rule
    std::uint64_t generation_ = 0;              // bumped by every reset
    bool shut_down_ = false;
    int held_ = 0;
};

}  // namespace sorvik::local_platform
