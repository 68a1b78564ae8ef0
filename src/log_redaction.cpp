#include "log_redaction.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace sorvik {
namespace {

constexpr std::string_view kHidden = "***";
// Longer names are not taken for names: no parameter or header comes near.
constexpr std::size_t kLongestName = 256;

constexpr std::array<std::string_view, 12> kSecretStems = {
    "token", "secret", "password", "passwd", "pass",   "signature",
    "sig",   "auth",   "session",  "key",    "cookie", "credential"};

constexpr std::array<std::string_view, 4> kSecretHeaders = {"authorization", "proxy-authorization",
                                                            "set-cookie", "cookie"};

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_folded(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (folded(text[at + i]) != word[i]) return false;
    }
    return true;
}

bool alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool space(char c) {
    return c == ' ' || c == '\t';
}

// What may stand before the first letter of a query's or a form's parameter name.
bool before_parameter(char c) {
    return c == '?' || c == '&' || c == '#' || c == ';' || space(c);
}

bool parameter_name_char(char c) {
    return alphanumeric(c) || c == '_' || c == '-' || c == '.' || c == '%' || c == '+' ||
           c == '[' || c == ']';
}

// Narrow on purpose: whatever is not one of these is taken as part of the secret.
bool ends_parameter_value(char c) {
    return c == '&' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
           c == '\r' || c == '\n' || space(c);
}

bool ends_json_scalar(char c) {
    return c == ',' || c == '}' || c == ']' || c == '\r' || c == '\n' || space(c);
}

// Also whatever a query or a form would have: the user part is copied as it is, so it must not
// hold a parameter that another rule would hide.
bool ends_authority(char c) {
    return c == '/' || c == '?' || c == '#' || c == '@' || c == '"' || c == '\'' || c == '<' ||
           c == '>' || c == '\\' || c == '\r' || c == '\n' || c == '&' || c == '=' || c == ';' ||
           space(c);
}

// A JSON member's name is copied as it is, so it is taken for a name only when it is one: a
// string that could hold a query is read as text instead.
bool json_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (!alphanumeric(c) && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A parameter's name as its server reads it ("app%5Fsignature" is "app_signature").
std::string percent_decoded(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 &&
            hex_value(name[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2])));
            i += 2;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// The index of the quotation mark that closes the JSON string opened at `open`, escapes
// skipped; `limit` when there is none before it.
std::size_t json_string_end(std::string_view text, std::size_t open, std::size_t limit) {
    for (std::size_t i = open + 1; i < limit; ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return limit;
}

std::size_t skip_spaces(std::string_view text, std::size_t at) {
    while (at < text.size() && space(text[at])) ++at;
    return at;
}

// Each rule looks at the text from `at`; when it hides something it appends what it read, the
// secret replaced, and gives the index to go on from; otherwise it appends nothing and gives 0.
class Redactor {
  public:
    explicit Redactor(std::string_view text) : text_(text) {
        out_.reserve(std::min(text.size(), kLogFileTextBytes + 64));
    }

    // Stops once more than `enough` bytes are out, since no more are written: a body of megabytes
    // costs no more than one at the bound. What is out is final, for a rule only ever hides what
    // follows the point it starts at.
    std::string run(std::size_t enough) {
        while (at_ < text_.size() && out_.size() <= enough) {
            const char c = text_[at_];
            std::size_t next = 0;
            if (c == '"') {
                next = json_member(at_);
            } else if (c == ':') {
                next = user_password(at_);
            } else if (parameter_name_char(c)) {
                next = header(at_);
                if (next == 0) next = parameter(at_);
            }
            if (next == 0) {
                out_.push_back(c);
                next = at_ + 1;
            }
            at_ = next;
        }
        return std::move(out_);
    }

    // The bytes of the text not read when run() stopped.
    std::size_t unread() const { return text_.size() - at_; }

  private:
    // Appends text_[from, value) and the mark in place of text_[value, end); the index to go on.
    std::size_t hide(std::size_t from, std::size_t value, std::size_t end) {
        out_.append(text_.substr(from, value - from));
        out_.append(kHidden);
        return end;
    }

    std::size_t header(std::size_t at) {
        if (at > 0 && (alphanumeric(text_[at - 1]) || text_[at - 1] == '-')) return 0;
        for (std::string_view name : kSecretHeaders) {
            if (!starts_with_folded(text_, at, name)) continue;
            const std::size_t colon = at + name.size();
            if (colon >= text_.size() || text_[colon] != ':') continue;
            const std::size_t value = skip_spaces(text_, colon + 1);
            std::size_t end = value;
            while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
            if (end == value) return 0;
            return hide(at, value, end);
        }
        return 0;
    }

    std::size_t json_member(std::size_t at) {
        if (text_[at] != '"') return 0;
        const std::size_t limit = std::min(text_.size(), at + 1 + kLongestName + 1);
        const std::size_t name_end = json_string_end(text_, at, limit);
        if (name_end == limit) return 0;
        const std::string_view name = text_.substr(at + 1, name_end - at - 1);
        if (!json_name(name) || !names_a_secret(name)) return 0;
        const std::size_t colon = skip_spaces(text_, name_end + 1);
        if (colon >= text_.size() || text_[colon] != ':') return 0;
        const std::size_t value = skip_spaces(text_, colon + 1);
        if (value >= text_.size()) return 0;
        if (text_[value] == '"') {
            const std::size_t end = json_string_end(text_, value, text_.size());
            if (end == value + 1) return 0;
            return hide(at, value + 1, end);
        }
        // Objects and arrays are walked member by member.
        if (text_[value] == '{' || text_[value] == '[') return 0;
        std::size_t end = value;
        while (end < text_.size() && !ends_json_scalar(text_[end])) ++end;
        if (end == value) return 0;
        return hide(at, value, end);
    }

    std::size_t parameter(std::size_t at) {
        if (at > 0 && !before_parameter(text_[at - 1])) return 0;
        std::size_t equals = at;
        while (equals < text_.size() && equals - at <= kLongestName &&
               parameter_name_char(text_[equals]))
            ++equals;
        if (equals == at || equals >= text_.size() || text_[equals] != '=') return 0;
        if (!names_a_secret(percent_decoded(text_.substr(at, equals - at)))) return 0;
        std::size_t end = equals + 1;
        while (end < text_.size() && !ends_parameter_value(text_[end])) ++end;
        if (end == equals + 1) return 0;
        return hide(at, equals + 1, end);
    }

    // "scheme://user:password@host": the password.
    std::size_t user_password(std::size_t at) {
        if (at + 2 >= text_.size() || text_[at + 1] != '/' || text_[at + 2] != '/') return 0;
        const std::size_t start = at + 3;
        std::size_t end = start;
        while (end < text_.size() && end - start <= kLongestName && !ends_authority(text_[end]))
            ++end;
        if (end >= text_.size() || text_[end] != '@') return 0;
        const std::size_t colon = text_.find(':', start);
        if (colon >= end || colon + 1 == end) return 0;
        return hide(at, colon + 1, end);
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string out_;
};

void append_escaped(std::string& out, unsigned char c) {
    if (c == '\n') {
        out.append("\\n");
    } else if (c == '\r') {
        out.append("\\r");
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
        static constexpr char kHex[] = "0123456789abcdef";
        out.append("\\x");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

std::size_t escaped_size(unsigned char c) {
    if (c == '\n' || c == '\r') return 2;
    if ((c < 0x20 && c != '\t') || c == 0x7F) return 4;
    return 1;
}

bool continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `unread`: bytes of the line after `text`, left out too.
std::string escaped_and_bounded(std::string_view text, std::size_t unread) {
    std::string out;
    out.reserve(std::min(text.size(), kLogFileTextBytes) + 32);
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (out.size() + escaped_size(c) > kLogFileTextBytes) break;
        append_escaped(out, c);
    }
    if (at == text.size() && unread == 0) return out;
    // Back to the first byte of the character that did not fit; its bytes so far were written
    // as they are, none of them being a control character.
    for (int steps = 0; steps < 3 && at > 0 && at < text.size() && continuation_byte(text[at]) &&
                        static_cast<unsigned char>(text[at - 1]) >= 0x80;
         ++steps) {
        --at;
        out.pop_back();
    }
    const std::size_t left_out = text.size() - at + unread;
    out.append("\xE2\x80\xA6 (" + std::to_string(left_out) +
               (left_out == 1 ? " byte more)" : " bytes more)"));
    return out;
}

}  // namespace

bool names_a_secret(std::string_view name) {
    for (std::string_view stem : kSecretStems) {
        if (stem.size() > name.size()) continue;
        for (std::size_t at = 0; at + stem.size() <= name.size(); ++at) {
            if (starts_with_folded(name, at, stem)) return true;
        }
    }
    return false;
}

std::string log_file_text(std::string_view text) {
    Redactor redactor(text);
    const std::string redacted = redactor.run(kLogFileTextBytes);
    return escaped_and_bounded(redacted, redactor.unread());
}

}  // namespace sorvik
