// The strict reader of LocalTimeData. nlohmann's SAX parser does the tokenizing; this handler
// enforces the record's shape as the events arrive, so a refused record is never built as a DOM
// first, and a fault names the place where reading stopped. A value that is already parsed is
// replayed to the same handler as the same events, so both readings share every rule and text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "time/json_syntax_wording.hpp"
#include "time/time_records.hpp"

namespace sorvik {
namespace {

using nlohmann::json;

// Hands the text to the parser one byte at a time and counts what the parser has taken, which is
// the only view of its position the SAX interface offers while callbacks run.
class CountingIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, std::size_t* consumed) : at_(at), consumed_(consumed) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*consumed_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

  private:
    const char* at_;
    std::size_t* consumed_;
};

// What the next value fills in.
enum class Slot : std::uint8_t {
    Record,
    DeviceId,
    Sessions,
    LastSync,
    TotalUnsync,
    Session,
    StartTime,
    EndTime,
    Duration,
    Ignore,
};

enum class FrameKind : std::uint8_t {
    Root,
    RecordObject,
    RecordArray,
    SessionList,
    SessionObject,
    SessionArray,
    Skip,
};

struct Frame {
    FrameKind kind;
    Slot slot = Slot::Ignore;  // objects: the slot named by the last key
    std::uint32_t count = 0;   // arrays: elements so far; Skip: nesting depth
    std::uint8_t seen = 0;     // objects: one bit per known key
};

struct Field {
    std::string_view name;
    Slot slot;
};

constexpr Field kRecordFields[] = {
    {"device_id", Slot::DeviceId},
    {"sessions", Slot::Sessions},
    {"last_sync", Slot::LastSync},
    {"total_unsync_time", Slot::TotalUnsync},
};
constexpr Field kSessionFields[] = {
    {"start_time", Slot::StartTime},
    {"end_time", Slot::EndTime},
    {"duration", Slot::Duration},
};
// end_time may be left out; every other field must be there.
constexpr std::uint8_t kRecordRequired = 0b1111;
constexpr std::uint8_t kSessionRequired = 0b101;

std::string_view expected_text(Slot slot) {
    switch (slot) {
        case Slot::Record:
            return "struct LocalTimeData";
        case Slot::Session:
            return "struct TimeSession";
        case Slot::DeviceId:
            return "a string";
        case Slot::Sessions:
            return "a sequence";
        default:
            return "u64";
    }
}

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

struct Fault {
    std::string message;
    std::size_t offset;  // bytes read when the reader stopped
};

class RecordHandler {
  public:
    // Reads events of `text`, or, with nothing, events replayed from a parsed value, whose
    // replayer keeps the count of bytes read exactly at the end of each token.
    explicit RecordHandler(std::optional<std::string_view> text) : text_(text.value_or("")),
                                                                   from_text_(text.has_value()) {
        frames_.push_back({FrameKind::Root});
    }

    std::size_t* consumed() { return &consumed_; }
    LocalTimeData& record() { return record_; }
    // Bytes up to the end of the whole value, once it is complete.
    std::optional<std::size_t> value_end() const { return value_end_; }
    const std::optional<Fault>& fault() const { return fault_; }

    // --- SAX interface ---
    bool null() {
        const Slot slot = take_slot();
        if (slot == Slot::Ignore) return true;
        if (slot == Slot::EndTime) {
            record_.sessions.back().end_time.reset();
            return true;
        }
        return invalid_type("null", slot, consumed_);
    }

    bool boolean(bool value) {
        const Slot slot = take_slot();
        if (slot == Slot::Ignore) return true;
        return invalid_type(std::string("boolean `") + (value ? "true" : "false") + "`", slot,
                            consumed_);
    }

    bool number_unsigned(json::number_unsigned_t value) {
        const Slot slot = take_slot();
        if (slot == Slot::Ignore) return true;
        if (store_u64(slot, value)) return true;
        return invalid_type("integer `" + std::to_string(value) + "`", slot, number_end());
    }

    bool number_integer(json::number_integer_t value) {
        const Slot slot = take_slot();
        if (slot == Slot::Ignore) return true;
        // The parser reports only negative numbers here, "-0" included.
        const std::string shown = value == 0 ? "-0" : std::to_string(value);
        const std::string what = "integer `" + shown + "`";
        if (is_u64_slot(slot))
            return fail("invalid value: " + what + ", expected u64", number_end());
        return invalid_type(what, slot, number_end());
    }

    bool number_float(json::number_float_t, const std::string& raw) {
        const Slot slot = take_slot();
        if (slot == Slot::Ignore) return true;
        // An integer beyond 64 bits arrives here too; it is an integer of the wrong size, not a
        // fraction, so it is told apart by its text rather than by the double.
        const bool integral = raw.find_first_of(".eE") == std::string::npos;
        if (integral && is_u64_slot(slot)) {
            return fail("invalid value: integer `" + raw + "`, expected u64", number_end());
        }
        return invalid_type((integral ? "integer `" : "floating point `") + raw + "`", slot,
                            number_end());
    }

    bool string(std::string& value) {
        const Slot slot = take_slot();
        if (slot == Slot::Ignore) return true;
        if (slot == Slot::DeviceId) {
            record_.device_id = std::move(value);
            return true;
        }
        return invalid_type("string " + quoted(value), slot, consumed_);
    }

    bool binary(json::binary_t&) { return fail("invalid type: binary", consumed_); }

    bool start_object(std::size_t) {
        open_arrays_.push_back(false);
        if (frames_.back().kind == FrameKind::Skip) {
            ++frames_.back().count;
            return true;
        }
        switch (const Slot slot = take_slot()) {
            case Slot::Record:
                frames_.push_back({FrameKind::RecordObject});
                return true;
            case Slot::Session:
                record_.sessions.emplace_back();
                frames_.push_back({FrameKind::SessionObject});
                return true;
            case Slot::Ignore:
                frames_.push_back({FrameKind::Skip, Slot::Ignore, 1});
                return true;
            default:
                return invalid_type("map", slot, consumed_);
        }
    }

    bool start_array(std::size_t) {
        open_arrays_.push_back(true);
        if (frames_.back().kind == FrameKind::Skip) {
            ++frames_.back().count;
            return true;
        }
        switch (const Slot slot = take_slot()) {
            case Slot::Record:
                frames_.push_back({FrameKind::RecordArray});
                return true;
            case Slot::Sessions:
                frames_.push_back({FrameKind::SessionList});
                return true;
            case Slot::Session:
                record_.sessions.emplace_back();
                frames_.push_back({FrameKind::SessionArray});
                return true;
            case Slot::Ignore:
                frames_.push_back({FrameKind::Skip, Slot::Ignore, 1});
                return true;
            default:
                return invalid_type("sequence", slot, consumed_);
        }
    }

    bool key(std::string& name) {
        Frame& frame = frames_.back();
        if (frame.kind == FrameKind::Skip) return true;
        const bool is_record = frame.kind == FrameKind::RecordObject;
        const Field* fields = is_record ? kRecordFields : kSessionFields;
        const std::size_t field_count =
            is_record ? std::size(kRecordFields) : std::size(kSessionFields);
        frame.slot = Slot::Ignore;
        for (std::size_t i = 0; i < field_count; ++i) {
            if (fields[i].name != name) continue;
            const auto bit = static_cast<std::uint8_t>(1u << i);
            if (frame.seen & bit) return fail("duplicate field `" + name + "`", consumed_);
            frame.seen |= bit;
            frame.slot = fields[i].slot;
            break;
        }
        return true;
    }

    bool end_object() {
        open_arrays_.pop_back();
        Frame& frame = frames_.back();
        if (frame.kind == FrameKind::Skip) return leave_skipped();
        const bool is_record = frame.kind == FrameKind::RecordObject;
        const Field* fields = is_record ? kRecordFields : kSessionFields;
        const std::uint8_t required = is_record ? kRecordRequired : kSessionRequired;
        const std::uint8_t missing = required & static_cast<std::uint8_t>(~frame.seen);
        if (missing != 0) {
            std::size_t first = 0;
            while (!(missing & (1u << first))) ++first;
            return fail("missing field `" + std::string(fields[first].name) + "`", consumed_);
        }
        return leave();
    }

    bool end_array() {
        open_arrays_.pop_back();
        const Frame& frame = frames_.back();
        if (frame.kind == FrameKind::Skip) return leave_skipped();
        std::uint32_t wanted = 0;
        if (frame.kind == FrameKind::RecordArray) wanted = 4;
        if (frame.kind == FrameKind::SessionArray) wanted = 3;
        if (wanted != 0 && frame.count != wanted) {
            return fail("invalid length " + std::to_string(frame.count) + ", expected " +
                            std::to_string(wanted) + " elements",
                        consumed_);
        }
        return leave();
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) {
        fault_ = describe_syntax_fault(position, ex);
        return false;
    }

  private:
    Slot take_slot() {
        Frame& frame = frames_.back();
        switch (frame.kind) {
            case FrameKind::Root:
                return Slot::Record;
            case FrameKind::RecordObject:
            case FrameKind::SessionObject:
                return frame.slot;
            case FrameKind::RecordArray: {
                constexpr Slot order[] = {Slot::DeviceId, Slot::Sessions, Slot::LastSync,
                                          Slot::TotalUnsync};
                const std::uint32_t index = frame.count++;
                return index < std::size(order) ? order[index] : Slot::Ignore;
            }
            case FrameKind::SessionArray: {
                constexpr Slot order[] = {Slot::StartTime, Slot::EndTime, Slot::Duration};
                const std::uint32_t index = frame.count++;
                return index < std::size(order) ? order[index] : Slot::Ignore;
            }
            case FrameKind::SessionList:
                return Slot::Session;
            case FrameKind::Skip:
                return Slot::Ignore;
        }
        return Slot::Ignore;
    }

    static bool is_u64_slot(Slot slot) {
        return slot == Slot::LastSync || slot == Slot::TotalUnsync || slot == Slot::StartTime ||
               slot == Slot::EndTime || slot == Slot::Duration;
    }

    bool store_u64(Slot slot, std::uint64_t value) {
        switch (slot) {
            case Slot::LastSync:
                record_.last_sync = value;
                return true;
            case Slot::TotalUnsync:
                record_.total_unsync_time = value;
                return true;
            case Slot::StartTime:
                record_.sessions.back().start_time = value;
                return true;
            case Slot::EndTime:
                record_.sessions.back().end_time = value;
                return true;
            case Slot::Duration:
                record_.sessions.back().duration = value;
                return true;
            default:
                return false;
        }
    }

    bool leave() {
        frames_.pop_back();
        if (frames_.back().kind == FrameKind::Root) value_end_ = consumed_;
        return true;
    }

    bool leave_skipped() {
        if (--frames_.back().count == 0) frames_.pop_back();
        return true;
    }

    // The parser reads one character past a number to find its end. A number always ends in a
    // digit, so a non-digit last read was that extra character.
    std::size_t number_end() const {
        if (from_text_ && consumed_ > 0 && !is_digit(text_[consumed_ - 1])) return consumed_ - 1;
        return consumed_;
    }

    bool invalid_type(const std::string& what, Slot slot, std::size_t offset) {
        return fail("invalid type: " + what + ", expected " + std::string(expected_text(slot)),
                    offset);
    }

    bool fail(std::string message, std::size_t offset) {
        fault_ = Fault{std::move(message), offset};
        return false;
    }

    static std::string quoted(const std::string& value) {
        return json(value).dump(-1, ' ', false, json::error_handler_t::replace);
    }

    char last_non_space_before(std::size_t end) const {
        while (end > 0 && is_json_space(text_[end - 1])) --end;
        return end == 0 ? '\0' : text_[end - 1];
    }

    Fault describe_syntax_fault(std::size_t position, const nlohmann::detail::exception& ex) {
        if (value_end_) {
            std::size_t at = *value_end_;
            while (at < text_.size() && is_json_space(text_[at])) ++at;
            return {"trailing characters", at + 1};
        }
        // The lexer counts its attempt to read past the end as a character.
        if (position > text_.size()) {
            return {worded(ex, json_wording::Reached::EndOfText), text_.size()};
        }
        const std::size_t stop = position == 0 ? 0 : position - 1;
        const char offending = stop < text_.size() ? text_[stop] : '\0';
        if ((offending == '}' || offending == ']') && last_non_space_before(stop) == ',') {
            return {"trailing comma", position};
        }
        return {worded(ex, json_wording::Reached::Inside), position};
    }

    // The reader's words for a fault the library found: the first row of the wording table for
    // the place that matches the library's message.
    std::string worded(const nlohmann::detail::exception& ex, json_wording::Reached reached) const {
        using namespace json_wording;
        const std::string what = ex.what();
        const std::size_t fault_at = what.find(kFaultStart);
        const std::string fault =
            fault_at == std::string::npos ? what : what.substr(fault_at + kFaultStart.size());
        const std::size_t expected_at = fault.rfind(kExpectedToken);
        const std::string_view expected =
            expected_at == std::string::npos
                ? std::string_view()
                : std::string_view(fault).substr(expected_at + kExpectedToken.size());
        for (const SyntaxWording& row : kSyntaxWordings) {
            if (row.reached != reached) continue;
            bool matches = false;
            switch (row.match) {
                case Match::ErrorId:
                    matches = ex.id == row.id;
                    break;
                case Match::FaultStart:
                    matches = fault.starts_with(row.piece);
                    break;
                case Match::ExpectedToken:
                    matches = expected_at != std::string::npos && expected == row.piece;
                    break;
                case Match::Anything:
                    matches = true;
                    break;
            }
            if (!matches) continue;
            switch (row.say) {
                case Say::Words:
                    return std::string(row.words);
                case Say::LibraryFault:
                    return fault.substr(0, fault.find(kLastRead));
                case Say::WhatIsOpen:
                    return end_of_what_is_open();
            }
        }
        return "invalid JSON";
    }

    std::string end_of_what_is_open() const {
        const char last = last_non_space_before(text_.size());
        if (last == '\0' || last == ':' || last == ',' || open_arrays_.empty()) {
            return "EOF while parsing a value";
        }
        return open_arrays_.back() ? "EOF while parsing a list" : "EOF while parsing an object";
    }

    std::string_view text_;
    bool from_text_;
    std::size_t consumed_ = 0;
    LocalTimeData record_;
    std::vector<Frame> frames_;
    std::vector<bool> open_arrays_;  // every open container, skipped ones included
    std::optional<std::size_t> value_end_;
    std::optional<Fault> fault_;
};

// The compact text of a value as dump() writes it: the bytes a replayed token stands for.
std::string compact_text(const json& scalar) {
    return scalar.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Hands `root` to the handler as the SAX parser would hand it the value's compact text (its
// dump(): keys in the value's order, no white space), with the count of bytes read where the
// parser would have it at each event. The walk keeps its own stack, so no depth of nesting
// reaches the call stack, and the value is never serialised as a whole. Every dumped value parses
// back, so no syntax fault can arise; the handler's faults stop the walk as they stop the parser.
bool replay(const json& root, RecordHandler& handler) {
    std::size_t& read = *handler.consumed();
    struct Open {
        const json* container;
        json::const_iterator next;
        bool first = true;
    };
    std::vector<Open> open;

    const auto value = [&](const json& item) -> bool {
        switch (item.type()) {
            case json::value_t::object:
            case json::value_t::array: {
                read += 1;
                const bool go_on = item.is_object() ? handler.start_object(item.size())
                                                    : handler.start_array(item.size());
                if (go_on) open.push_back({&item, item.cbegin()});
                return go_on;
            }
            case json::value_t::string: {
                read += compact_text(item).size();
                std::string text = item.get<std::string>();
                return handler.string(text);
            }
            case json::value_t::boolean:
                read += item.get<bool>() ? 4 : 5;
                return handler.boolean(item.get<bool>());
            case json::value_t::number_unsigned:
                read += compact_text(item).size();
                return handler.number_unsigned(item.get<json::number_unsigned_t>());
            case json::value_t::number_integer: {
                // Text holds no sign for these, so the parser reads them back as unsigned.
                const auto number = item.get<json::number_integer_t>();
                read += compact_text(item).size();
                if (number >= 0) {
                    return handler.number_unsigned(static_cast<json::number_unsigned_t>(number));
                }
                return handler.number_integer(number);
            }
            case json::value_t::number_float: {
                const std::string text = compact_text(item);
                read += text.size();
                // dump() writes what JSON cannot hold (NaN, infinities) as null.
                if (!std::isfinite(item.get<double>())) return handler.null();
                return handler.number_float(item.get<double>(), text);
            }
            case json::value_t::binary: {
                json::binary_t bytes = item.get_binary();
                return handler.binary(bytes);
            }
            case json::value_t::null:
            case json::value_t::discarded:
                read += 4;
                return handler.null();
        }
        return handler.null();
    };

    if (!value(root)) return false;
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.container->cend()) {
            read += 1;
            const bool go_on = top.container->is_object() ? handler.end_object()
                                                          : handler.end_array();
            open.pop_back();
            if (!go_on) return false;
            continue;
        }
        if (!top.first) read += 1;  // the comma
        top.first = false;
        const auto item = top.next++;
        if (top.container->is_object()) {
            std::string key = item.key();
            read += compact_text(json(key)).size();
            if (!handler.key(key)) return false;
            read += 1;  // the colon
        }
        if (!value(*item)) return false;  // may grow `open`: `top` is not used after this
    }
    return true;
}

// " at line L column C": L counts from 1; C is the bytes read since the last line feed, so the
// end of an empty text is column 0.
std::string position_suffix(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

}  // namespace

Result<LocalTimeData> parse_local_time_data(std::string_view json_text) {
    // The parser would skip a byte-order mark silently; the store never holds one.
    if (json_text.starts_with("\xEF\xBB\xBF")) {
        return make_error("expected value" + position_suffix(json_text, 1));
    }
    RecordHandler handler(json_text);
    const CountingIterator first(json_text.data(), handler.consumed());
    const CountingIterator last(json_text.data() + json_text.size(), handler.consumed());
    if (json::sax_parse(first, last, &handler)) {
        // The parser takes a NUL byte for the end of the text, so whatever follows one would pass
        // unread. Only white space may follow the value.
        std::size_t at = handler.value_end().value_or(json_text.size());
        while (at < json_text.size() && is_json_space(json_text[at])) ++at;
        if (at < json_text.size()) {
            return make_error("trailing characters" + position_suffix(json_text, at + 1));
        }
        return std::move(handler.record());
    }
    const Fault fault = handler.fault().value_or(Fault{"invalid JSON", *handler.consumed()});
    return make_error(fault.message + position_suffix(json_text, fault.offset));
}

Result<LocalTimeData> read_local_time_data(const nlohmann::json& value) {
    RecordHandler handler(std::nullopt);
    if (replay(value, handler)) return std::move(handler.record());
    const Fault fault = handler.fault().value_or(Fault{"invalid JSON", *handler.consumed()});
    // The compact text is one line: a line feed inside a string is written as an escape.
    return make_error(fault.message + " at line 1 column " + std::to_string(fault.offset));
}

}  // namespace sorvik
