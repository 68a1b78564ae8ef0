// The learning-time records the page hands over, their JSON reader and the store layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "result.hpp"

namespace sorvik {

struct TimeSession {
    std::uint64_t start_time = 0;
    std::optional<std::uint64_t> end_time;
    std::uint64_t duration = 0;

    bool operator==(const TimeSession&) const = default;
};

struct LocalTimeData {
    std::string device_id;
    std::vector<TimeSession> sessions;
    std::uint64_t last_sync = 0;
    std::uint64_t total_unsync_time = 0;

    bool operator==(const LocalTimeData&) const = default;
};

// Strict reading of one LocalTimeData from JSON text: exact unsigned 64-bit numbers, the array
// form, unknown keys skipped, duplicate keys refused; only whitespace may follow the value. The
// error is the reader's description, e.g. "missing field `sessions` at line 1 column 20".
Result<LocalTimeData> parse_local_time_data(std::string_view json_text);

// The same reading of a value already parsed, such as a member of a page call's arguments: what
// parse_local_time_data accepts and says for the value's compact text (its dump()), the places
// included. The value is walked without recursion and never serialised, so no depth of nesting
// can exhaust the stack.
Result<LocalTimeData> read_local_time_data(const nlohmann::json& value);

// The store layout: two-space pretty JSON, "end_time" always written, no newline at the end.
// Fails with the JSON writer's own text when the device id is not valid UTF-8.
Result<std::string> to_store_json(const LocalTimeData& data);

// Compact JSON in member order, as the page receives the record. Fails as to_store_json does.
Result<std::string> to_compact_json(const LocalTimeData& data);

}  // namespace sorvik
