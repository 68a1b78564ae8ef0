// The JSON form of LocalTimeData, members in declared order. ordered_json keeps insertion order,
// and its dump(2) is exactly the store layout: an empty list stays "[]" on its key's line and
// nothing follows the closing brace.
#include <exception>

#include <nlohmann/json.hpp>

#include "time/time_records.hpp"

namespace sorvik {
namespace {

using nlohmann::ordered_json;

ordered_json to_ordered_json(const LocalTimeData& data) {
    ordered_json sessions = ordered_json::array();
    for (const TimeSession& session : data.sessions) {
        ordered_json item;
        item["start_time"] = session.start_time;
        item["end_time"] = session.end_time ? ordered_json(*session.end_time) : ordered_json();
        item["duration"] = session.duration;
        sessions.push_back(std::move(item));
    }
    ordered_json record;
    record["device_id"] = data.device_id;
    record["sessions"] = std::move(sessions);
    record["last_sync"] = data.last_sync;
    record["total_unsync_time"] = data.total_unsync_time;
    return record;
}

Result<std::string> dump(const LocalTimeData& data, int indent) {
    try {
        return to_ordered_json(data).dump(indent);
    } catch (const std::exception& e) {
        // Only text that is not UTF-8 makes the writer throw.
        return make_error(e.what());
    }
}

}  // namespace

Result<std::string> to_store_json(const LocalTimeData& data) {
    return dump(data, 2);
}

Result<std::string> to_compact_json(const LocalTimeData& data) {
    return dump(data, -1);
}

}  // namespace sorvik
