/*
 * Keeps a per-day tally of accepted seconds in one small JSON file. Adding reads the file through
 * the strict parser, merges the new sessions into a map sorted by date, and writes the whole file
 * again; no tally stays in memory between calls. Text the parser rejects is renamed aside and
 * counts as an empty history, while a failed read or rename comes back as an error before anything
 * is overwritten. Whatever the merge produces must therefore satisfy the parser's rules, or the
 * next read would set the file aside.
 */
#include "time/learning_history.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "log.hpp"
#include "platform/platform.hpp"
#include "whole_file.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Ninety days take about 4 KB; a file far larger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;
constexpr std::uint64_t kMaxSeconds = (std::uint64_t{1} << 53) - 1;  // exact in every JSON reader

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The fixed, zero-padded width matters beyond validation: it makes plain string comparison agree
// with date order, which the parser's order check and the map in with_accepted rely on.
bool is_calendar_date(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (date[i] < '0' || date[i] > '9') return false;
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (date[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month was checked above, so the index stays within the table. 2024-02-29 passes as 29 <=
    // 28 + 1; 2023-02-29 fails.
    return day <= kDays[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
}

Result<std::vector<LearningDay>> damaged(std::string why) {
    return make_error(std::move(why));
}

// A time that cannot be dated becomes an empty string, which fails is_calendar_date, so
// with_accepted leaves that session out.
std::string local_date_or_empty(std::uint64_t unix_seconds) {
    return platform::local_date(unix_seconds).value_or("");
}

}  // namespace

Result<std::vector<LearningDay>> parse_learning_history(std::string_view text) {
    // With exceptions off, a syntax fault yields a discarded value, which has to be tested before
    // anything else is asked of it.
    const json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return damaged("not JSON");
    if (!value.is_object() || value.size() != 1 || !value.contains("days"))
        return damaged("expected an object with `days` only");
    const json& list = value.at("days");
    if (!list.is_array()) return damaged("`days` is not an array");
    if (list.size() > kMaxHistoryDays) return damaged("more than 90 days");
    std::vector<LearningDay> days;
    days.reserve(list.size());
    for (const json& entry : list) {
        if (!entry.is_object() || entry.size() != 2 || !entry.contains("date") ||
            !entry.contains("seconds"))
            return damaged("a day is not {\"date\", \"seconds\"}");
        const json& date = entry.at("date");
        const json& seconds = entry.at("seconds");
        if (!date.is_string() || !is_calendar_date(date.get_ref<const std::string&>()))
            return damaged("a date is not a calendar day YYYY-MM-DD");
        // The type test comes first: it turns away negative numbers and fractions, so the
        // conversions after it read a true unsigned value.
        if (!seconds.is_number_unsigned() || seconds.get<std::uint64_t>() == 0 ||
            seconds.get<std::uint64_t>() > kMaxSeconds)
            return damaged("a day's seconds are not a whole number from 1 to 2^53-1");
        LearningDay day{date.get<std::string>(), seconds.get<std::uint64_t>()};
        // Comparing with >= rejects a repeated date as well as one out of order.
        if (!days.empty() && days.back().date >= day.date)
            return damaged("the days are not in increasing order");
        days.push_back(std::move(day));
    }
    return days;
}

namespace {

// {"days": [{"date", "seconds"}, ...]}: the file's shape, and the start of the command's answer.
json days_object(const std::vector<LearningDay>& days) {
    json list = json::array();
    for (const LearningDay& day : days) list.push_back({{"date", day.date}, {"seconds", day.seconds}});
    return {{"days", std::move(list)}};
}

}  // namespace

std::string to_json(const LearningHistoryView& view) {
    json whole = days_object(view.days);
    whole["pending_seconds"] = view.pending_seconds;
    return whole.dump();
}

std::string learning_history_json(const std::vector<LearningDay>& days) {
    return days_object(days).dump(2);
}

std::vector<LearningDay> with_accepted(std::vector<LearningDay> days,
                                       const std::vector<TimeSession>& accepted,
                                       std::string (*date_of)(std::uint64_t)) {
    std::map<std::string, std::uint64_t> by_date;
    for (const LearningDay& day : days) by_date[day.date] = day.seconds;
    for (const TimeSession& session : accepted) {
        // A day first created with 0 seconds would be refused by parse_learning_history, and the
        // whole file with it.
        if (session.duration == 0) continue;
        std::string date = date_of(session.start_time);
        if (!is_calendar_date(date)) continue;
        std::uint64_t& seconds = by_date[date];
        // The session is capped before the addition, so with a day already at most 2^53-1 the sum
        // stays below 2^54 and cannot wrap; the outer cap then brings it back to what the parser
        // accepts.
        seconds = std::min(kMaxSeconds, seconds + std::min(kMaxSeconds, session.duration));
    }
    days.clear();
    auto first = by_date.begin();
    // The sizes are unsigned, so the subtraction is only done when there are days to drop. With 92
    // dates it gives 2, and the two oldest are skipped.
    if (by_date.size() > kMaxHistoryDays)
        std::advance(first, static_cast<std::ptrdiff_t>(by_date.size() - kMaxHistoryDays));
    for (auto it = first; it != by_date.end(); ++it) days.push_back({it->first, it->second});
    return days;
}

Result<std::vector<LearningDay>> LearningHistory::days() const {
    const fs::path path = folder_ / kLearningHistoryFile;
    std::error_code ec;
    if (!fs::exists(path, ec) || ec) return std::vector<LearningDay>();
    const std::uintmax_t size = fs::file_size(path, ec);
    // Starts out as a failure, so a file over the limit is never read into memory and goes
    // straight to being set aside.
    Result<std::vector<LearningDay>> parsed = damaged("larger than a history can be");
    if (!ec && size <= kMaxFileBytes) {
        auto text = read_whole_file(path);
        // A read failure says nothing about the contents, so the file stays where it is instead of
        // being treated as damaged.
        if (!text) return make_error("Failed to read learning history: " + text.cause().message());
        parsed = parse_learning_history(*text);
    }
    if (parsed) return parsed;
    // Set aside rather than lost: it can still be looked at, and a new history begins.
    fs::path aside = path;
    aside += ".damaged";
    // The rename has to succeed before an empty history is returned; otherwise add would write a
    // new file over the damaged one.
    fs::rename(path, aside, ec);
    if (ec) return make_error("Failed to set aside the damaged learning history: " + ec.message());
    log_line("Learning history was damaged (" + parsed.error() + "); set aside as " +
             aside.filename().string() + ", a new one begins");
    return std::vector<LearningDay>();
}

Result<void> LearningHistory::add(const std::vector<TimeSession>& accepted) const {
    auto current = days();
    // Stopping here keeps a history that could not be read from being replaced by one holding only
    // the new sessions.
    if (!current) return make_error(current.error());
    const auto next = with_accepted(std::move(current).value(), accepted, local_date_or_empty);
    // The folder is the store's to make; without it there was nothing to upload from.
    auto written =
        platform::write_file_atomically(folder_ / kLearningHistoryFile, learning_history_json(next));
    if (!written) return make_error("Failed to write learning history: " + written.error());
    return {};
}

Result<void> LearningHistory::clear() const {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so clearing an absent history succeeds.
    fs::remove(folder_ / kLearningHistoryFile, ec);
    if (ec) return make_error("Failed to remove learning history: " + ec.message());
    return {};
}

}  // namespace sorvik
