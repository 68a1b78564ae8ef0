// The strict reader of learning-time records against a plain JSON parse of the same text: whatever
// the strict reader accepts, a plain parse reads to the same values, the reader over the parsed
// value agrees, and writing the record and reading it back gives the same record. The learning
// history's reader on the same text: what it accepts, written again, reads back the same. The same
// for the readers of an upload's write-ahead record and of the body it carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "time/learning_history.hpp"
#include "time/time_records.hpp"
#include "time/uploads.hpp"

namespace {

using nlohmann::json;
using sorvik::LocalTimeData;
using sorvik::TimeSession;

void check(bool condition) {
    if (!condition) std::abort();
}

// The plain reading of what the strict reader accepted: objects by key (unknown keys ignored),
// arrays by position, end_time optional.
TimeSession plain_session(const json& value) {
    TimeSession session;
    if (value.is_array()) {
        session.start_time = value.at(0).get<std::uint64_t>();
        if (!value.at(1).is_null()) session.end_time = value.at(1).get<std::uint64_t>();
        session.duration = value.at(2).get<std::uint64_t>();
        return session;
    }
    session.start_time = value.at("start_time").get<std::uint64_t>();
    if (value.contains("end_time") && !value.at("end_time").is_null())
        session.end_time = value.at("end_time").get<std::uint64_t>();
    session.duration = value.at("duration").get<std::uint64_t>();
    return session;
}

LocalTimeData plain_record(const json& value) {
    LocalTimeData record;
    const bool positional = value.is_array();
    const json& sessions = positional ? value.at(1) : value.at("sessions");
    record.device_id = (positional ? value.at(0) : value.at("device_id")).get<std::string>();
    for (const json& session : sessions) record.sessions.push_back(plain_session(session));
    record.last_sync = (positional ? value.at(2) : value.at("last_sync")).get<std::uint64_t>();
    record.total_unsync_time =
        (positional ? value.at(3) : value.at("total_unsync_time")).get<std::uint64_t>();
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto history = sorvik::parse_learning_history(text)) {
        check(history->size() <= sorvik::kMaxHistoryDays);
        const auto reread = sorvik::parse_learning_history(sorvik::learning_history_json(*history));
        check(reread.ok() && *reread == *history);
    }
    if (const auto record = sorvik::read_upload_record(text)) {
        const auto written = sorvik::upload_record_json(*record);
        check(written.ok());
        const auto reread = sorvik::read_upload_record(*written);
        check(reread.ok() && *reread == *record);
    }
    if (const auto sent = sorvik::read_upload_body(text)) {
        const auto body = sorvik::upload_body(sent->device_id, *sent);
        check(body.ok());
        const auto reread = sorvik::read_upload_body(*body);
        check(reread.ok() && *reread == *sent);
    }
    const auto strict = sorvik::parse_local_time_data(text);

    const json plain = json::parse(text, nullptr, false);
    if (!plain.is_discarded()) {
        // The reader over a parsed value accepts and refuses as the text reader does on that
        // value's compact text.
        const auto from_value = sorvik::read_local_time_data(plain);
        const auto from_text = sorvik::parse_local_time_data(plain.dump());
        check(from_value.ok() == from_text.ok());
        if (from_value.ok()) check(*from_value == *from_text);
        else check(from_value.error() == from_text.error());
    }
    if (!strict) return 0;

    check(!plain.is_discarded());
    check(plain_record(plain) == *strict);

    const auto written = sorvik::to_store_json(*strict);
    check(written.ok());
    const auto reread = sorvik::parse_local_time_data(*written);
    check(reread.ok() && *reread == *strict);
    const auto compact = sorvik::to_compact_json(*strict);
    check(compact.ok());
    const auto reread_compact = sorvik::parse_local_time_data(*compact);
    check(reread_compact.ok() && *reread_compact == *strict);
    return 0;
}
