/*
 * Parses raw request headers and keeps the scripted replies, the recorded requests and the stop
 * flag under one mutex, since server threads and the test use them at the same time. Each request
 * goes through take(), which either hands it to the responder or looks up a reply by path and
 * records the request. Waits share one condition variable and end once stop() sets the flag;
 * nothing here clears it again.
 */
#include "support/request_log.hpp"

#include <algorithm>
#include <cctype>

namespace sorvik::test {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    // The size check must come first, as std::equal reads as many characters from b as a has. The
    // casts matter because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view without_blanks(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

}  // namespace

std::vector<std::string> header_values(const RecordedRequest& request, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : request.headers)
        if (same_name(key, name)) values.push_back(value);
    return values;
}

HeaderList headers_in_order(std::string_view raw) {
    HeaderList headers;
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string_view::npos) return headers;
    // Keeping two bytes past `end` leaves the last field its own line break, so every find in the
    // loop succeeds. For "GET / HTTP/1.1\r\nA: 1\r\n\r\n", end is 20, the block is 22 bytes, and
    // dropping the 16-byte request line leaves "A: 1\r\n".
    std::string_view block = raw.substr(0, end + 2);
    block.remove_prefix(block.find("\r\n") + 2);  // the request line
    while (!block.empty()) {
        const std::size_t eol = block.find("\r\n");
        const std::string_view line = block.substr(0, eol);
        block.remove_prefix(eol + 2);
        const std::size_t colon = line.find(':');
        // The block has already moved past this line, so skipping it can't loop forever.
        if (colon == std::string_view::npos) continue;
        headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(without_blanks(line.substr(colon + 1))));
    }
    return headers;
}

void RequestLog::reply(const std::string& path, ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

void RequestLog::respond_with(std::function<ScriptedReply(const RecordedRequest&)> choose) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(choose);
}

std::vector<RecordedRequest> RequestLog::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> RequestLog::requests_to(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> matching;
    for (const auto& request : requests_) {
        if (request.path == path) matching.push_back(request);
    }
    return matching;
}

ScriptedReply RequestLog::take(RecordedRequest request) {
    std::unique_lock lock(mutex_);
    if (responder_) {
        // The responder may take its time; requests on other connections go on meanwhile.
        const auto choose = responder_;
        // The copy taken under the lock stays valid if respond_with swaps the responder during the
        // call. Calls can overlap, so a responder must guard its own state.
        lock.unlock();
        return choose(request);
    }
    const auto found = replies_.find(request.path);
    ScriptedReply reply = found != replies_.end() ? found->second : ScriptedReply{};
    // Has to be set before the request is moved into the list.
    request.planned_status = reply.never_answer ? 0 : reply.status;
    requests_.push_back(std::move(request));
    return reply;
}

bool RequestLog::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void RequestLog::wait_until_stopped() {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a wait begun after stop() returns at once.
    stopped_cv_.wait(lock, [this] { return stopping_; });
}

bool RequestLog::stopped_within(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return stopped_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

void RequestLog::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stopped_cv_.notify_all();
}

}  // namespace sorvik::test
