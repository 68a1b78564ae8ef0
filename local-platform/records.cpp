/*
 * Checks request bodies and keeps what arrived in memory, as JSON entries beside running totals. A
 * body goes first through parse_heartbeat or parse_bulk_update, which stop at the first error; the
 * struct they return is what PlatformRecords records, while add_rejected takes the path and reason
 * of a refusal. PlatformRecords and RequestLog each guard their state with a mutex of their own,
 * and their lists grow through keep_recent alone, which needs that mutex held. The to_json methods
 * copy the state out under the same lock, so a reader sees one consistent moment.
 */
#include "records.hpp"

#include <utility>

namespace sorvik::local_platform {
namespace {

using nlohmann::json;

// A device that keeps its client running for days must not grow the server without bound; the
// counters keep the full story, the lists only the recent past.
constexpr std::size_t kMaxKept = 200;

Result<json> parse_object(const std::string& body) {
    // The false turns exceptions off: unreadable text, an empty body included, comes back as a
    // discarded value, which has to be tested before the type so that the reason given is the
    // right one.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return make_error("body is not JSON");
    if (!parsed.is_object()) return make_error("body is not a JSON object");
    return parsed;
}

// A missing member, a null and a value of another type all give the same error. An empty string
// passes.
Result<std::string> text_member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return make_error(std::string("\"") + key + "\" must be a string");
    }
    return found->get<std::string>();
}

Result<std::uint64_t> count_member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned()) {
        return make_error(std::string("\"") + key + "\" must be a whole number of at least 0");
    }
    return found->get<std::uint64_t>();
}

Result<ReceivedSession> parse_session(const json& item) {
    if (!item.is_object()) return make_error("every session must be an object");
    ReceivedSession session;
    const auto start = count_member(item, "start_time");
    if (!start) return make_error("session: " + start.error());
    session.start_time = *start;
    const auto duration = count_member(item, "duration");
    if (!duration) return make_error("session: " + duration.error());
    session.duration = *duration;
    // The key must be there even for a running session: null is accepted and leaves end_time
    // unset, while a missing key is an error.
    const auto end = item.find("end_time");
    if (end == item.end() || !(end->is_null() || end->is_number_unsigned())) {
        return make_error("session: \"end_time\" must be a whole number or null");
    }
    if (!end->is_null()) session.end_time = end->get<std::uint64_t>();
    return session;
}

json session_json(const ReceivedSession& session) {
    // Both branches are wrapped in json because the conditional needs one common type; an unset
    // end_time is written as null, so the key is always present.
    return {{"start_time", session.start_time},
            {"end_time", session.end_time ? json(*session.end_time) : json(nullptr)},
            {"duration", session.duration}};
}

// Drops the oldest entry once 200 are held, so the 201st pushes out the first and the newest is at
// the back. The caller must hold the mutex that guards the list.
void keep_recent(std::vector<json>& list, json entry) {
    if (list.size() == kMaxKept) list.erase(list.begin());
    list.push_back(std::move(entry));
}

}  // namespace

Result<HeartbeatBody> parse_heartbeat(const std::string& body) {
    const auto object = parse_object(body);
    if (!object) return make_error(object.error());
    const auto device_id = text_member(*object, "device_id");
    if (!device_id) return make_error(device_id.error());
    const auto timestamp = count_member(*object, "timestamp");
    if (!timestamp) return make_error(timestamp.error());
    return HeartbeatBody{*device_id, *timestamp};
}

// All or nothing: one bad session refuses the whole update. total_time is taken as sent and is not
// compared with the durations of the sessions.
Result<BulkUpdateBody> parse_bulk_update(const std::string& body) {
    const auto object = parse_object(body);
    if (!object) return make_error(object.error());
    BulkUpdateBody update;
    const auto device_id = text_member(*object, "device_id");
    if (!device_id) return make_error(device_id.error());
    update.device_id = *device_id;
    const auto last_sync = count_member(*object, "last_sync");
    if (!last_sync) return make_error(last_sync.error());
    update.last_sync = *last_sync;
    const auto total_time = count_member(*object, "total_time");
    if (!total_time) return make_error(total_time.error());
    update.total_time = *total_time;
    const auto sessions = object->find("sessions");
    if (sessions == object->end() || !sessions->is_array()) {
        return make_error("\"sessions\" must be an array");
    }
    for (const json& item : *sessions) {
        auto session = parse_session(item);
        if (!session) return make_error(session.error());
        update.sessions.push_back(*session);
    }
    return update;
}

void PlatformRecords::add_heartbeat(const HeartbeatBody& body, const HeaderMap& headers, int status,
                                    std::uint64_t received_at_ms) {
    // The entry is built before the lock is taken, so other threads wait only for the counter and
    // the list.
    json entry = {{"received_at_ms", received_at_ms},
                  {"timestamp", body.timestamp},
                  {"status", status},
                  {"headers", headers}};
    std::lock_guard lock(mutex_);
    // The look-up creates the device with zero counters the first time its id is seen.
    Device& device = devices_[body.device_id];
    ++device.heartbeat_count;
    keep_recent(device.heartbeats, std::move(entry));
}

std::optional<KeptAnswer> PlatformRecords::add_bulk_update(const BulkUpdateBody& body,
                                                           const HeaderMap& headers, int status,
                                                           std::uint64_t received_at_ms,
                                                           const std::string& idempotency_key,
                                                           const KeptAnswer& answer) {
    json sessions = json::array();
    for (const ReceivedSession& session : body.sessions) sessions.push_back(session_json(session));
    json entry = {{"received_at_ms", received_at_ms},
                  {"last_sync", body.last_sync},
                  {"total_time", body.total_time},
                  {"sessions", std::move(sessions)},
                  {"status", status},
                  {"headers", headers}};
    const bool keyed = !idempotency_key.empty();
    // One lock for the look-up and the recording, so that two copies of an update arriving at
    // once cannot both be counted.
    std::lock_guard lock(mutex_);
    Device& device = devices_[body.device_id];
    // The look-up comes before any counting and goes by the key alone, whatever device or status
    // the repeat has. An update of 360 sent twice under one key leaves total_time at 360 and
    // duplicate_count at 1; the entry built above is then dropped.
    if (keyed) {
        if (const auto found = answers_by_key_.find(idempotency_key);
            found != answers_by_key_.end()) {
            ++device.duplicate_count;
            return found->second;
        }
    }
    // Counts refused and held updates too, so with a status of 500 this rises by one while
    // total_time and session_count stay as they were.
    ++device.bulk_update_count;
    if (accepted(status)) {
        device.total_time += body.total_time;
        device.session_count += body.sessions.size();
    }
    keep_recent(device.bulk_updates, std::move(entry));
    // A refused or unanswered update is not on the platform, so a retry with its key is new.
    if (keyed && accepted(status)) {
        // The map and the queue must hold the same keys. A key gets here only when the look-up
        // missed, so neither takes it twice, and a later repeat does not make it any younger.
        answers_by_key_.emplace(idempotency_key, answer);
        keys_oldest_first_.push_back(idempotency_key);
        if (keys_oldest_first_.size() > kRememberedKeys) {
            // Erase first, then pop: the key passed to erase is the queue's own front element,
            // which pop_front destroys.
            answers_by_key_.erase(keys_oldest_first_.front());
            keys_oldest_first_.pop_front();
        }
    }
    return std::nullopt;
}

// Kept apart from the devices, because a refused body may have no readable device_id.
void PlatformRecords::add_rejected(const std::string& path, const std::string& reason,
                                   std::uint64_t received_at_ms) {
    json entry = {{"path", path}, {"reason", reason}, {"received_at_ms", received_at_ms}};
    std::lock_guard lock(mutex_);
    keep_recent(rejected_, std::move(entry));
}

// Forgets the keys as well, so an update sent again after this counts as new.
void PlatformRecords::clear() {
    std::lock_guard lock(mutex_);
    devices_.clear();
    rejected_.clear();
    answers_by_key_.clear();
    keys_oldest_first_.clear();
}

json PlatformRecords::to_json() const {
    std::lock_guard lock(mutex_);
    // Starts as an object so that no devices reads back as {} and not as null.
    json devices = json::object();
    for (const auto& [id, device] : devices_) {
        devices[id] = {{"heartbeat_count", device.heartbeat_count},
                       {"heartbeats", device.heartbeats},
                       {"bulk_update_count", device.bulk_update_count},
                       {"bulk_updates", device.bulk_updates},
                       {"total_time", device.total_time},
                       {"session_count", device.session_count},
                       {"duplicate_count", device.duplicate_count}};
    }
    return {{"devices", std::move(devices)}, {"rejected", rejected_}};
}

void RequestLog::add(std::string method, std::string target,
                     std::vector<std::pair<std::string, std::string>> headers,
                     std::uint64_t answered_at_ms) {
    // An array of two-element arrays keeps the order of the headers and a name sent twice, which
    // an object would fold into one. Starting from json::array() makes a request without headers
    // give [].
    json pairs = json::array();
    for (auto& [name, value] : headers) pairs.push_back({std::move(name), std::move(value)});
    json entry = {{"method", std::move(method)},
                  {"target", std::move(target)},
                  {"headers", std::move(pairs)},
                  {"answered_at_ms", answered_at_ms}};
    std::lock_guard lock(mutex_);
    keep_recent(requests_, std::move(entry));
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

json RequestLog::to_json() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace sorvik::local_platform
