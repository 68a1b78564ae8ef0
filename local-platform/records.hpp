// What the stand-in platform has received: heartbeats and bulk time updates, per device. Tests and
// the status page read it back; every method is safe to call from any server thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace sorvik::local_platform {

// A 2xx answer: what the client counts as received.
inline bool accepted(int status) {
    return status >= 200 && status <= 299;
}

// The request headers worth showing: the device header set as the client sent it.
using HeaderMap = std::map<std::string, std::string>;

struct HeartbeatBody {
    std::string device_id;
    std::uint64_t timestamp = 0;  // milliseconds
};

struct ReceivedSession {
    std::uint64_t start_time = 0;
    std::optional<std::uint64_t> end_time;  // null while the session was still running
    std::uint64_t duration = 0;
};

struct BulkUpdateBody {
    std::string device_id;
    std::uint64_t last_sync = 0;
    std::vector<ReceivedSession> sessions;
    std::uint64_t total_time = 0;
};

// Strict readers: a body the real server would not understand is refused with the reason.
Result<HeartbeatBody> parse_heartbeat(const std::string& body);
Result<BulkUpdateBody> parse_bulk_update(const std::string& body);

// The answer an accepted update was given, kept under its Idempotency-Key so that a repeat of the
// update gets the same answer.
struct KeptAnswer {
    int status = 0;
    std::string body;
    std::string content_type;
};

// How many Idempotency-Keys are remembered: the latest ones, so that a client sending a fresh key
// with every update for weeks does not grow the server without bound.
inline constexpr std::size_t kRememberedKeys = 10'000;

class PlatformRecords {
  public:
    // `status` is the answer the request is getting (0: none, it is being held). Only accepted
    // updates (2xx) count towards a device's learning time.
    void add_heartbeat(const HeartbeatBody& body, const HeaderMap& headers, int status,
                       std::uint64_t received_at_ms);
    // With an Idempotency-Key already remembered, the update is a repeat of one the platform has:
    // it is counted as a duplicate, adds nothing, and the earlier answer is returned. Otherwise it
    // is recorded, and its key (when it has one) remembered if the update is accepted, with
    // `answer`.
    std::optional<KeptAnswer> add_bulk_update(const BulkUpdateBody& body, const HeaderMap& headers,
                                              int status, std::uint64_t received_at_ms,
                                              const std::string& idempotency_key = {},
                                              const KeptAnswer& answer = {});
    void add_rejected(const std::string& path, const std::string& reason,
                      std::uint64_t received_at_ms);
    void clear();

    // {"devices": {id: {...}}, "rejected": [...]}
    nlohmann::json to_json() const;

  private:
    struct Device {
        std::uint64_t heartbeat_count = 0;
        std::uint64_t bulk_update_count = 0;
        std::uint64_t total_time = 0;
        std::uint64_t session_count = 0;
        std::uint64_t duplicate_count = 0;
        std::vector<nlohmann::json> heartbeats;    // the latest kMaxKept
        std::vector<nlohmann::json> bulk_updates;  // the latest kMaxKept
    };

    mutable std::mutex mutex_;
    std::map<std::string, Device> devices_;
    std::vector<nlohmann::json> rejected_;
    std::unordered_map<std::string, KeptAnswer> answers_by_key_;
    std::deque<std::string> keys_oldest_first_;
};

// Every request of the site as it arrived, with all its headers (a name sent twice is listed
// twice), so that a test can tell what each request carried: the latest 200. The platform's own
// tooling (status and control) is left out.
class RequestLog {
  public:
    void add(std::string method, std::string target,
             std::vector<std::pair<std::string, std::string>> headers,
             std::uint64_t answered_at_ms);
    void clear();
    // [{"method": "GET", "target": "/path?query", "headers": [["Name", "value"], ...],
    //   "answered_at_ms": 1765000000000}, ...], with when its answer was ready
    nlohmann::json to_json() const;

  private:
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> requests_;
};

}  // namespace sorvik::local_platform
