// The recording half of the stand-in server, the same whatever carries its requests: what each
// request carried, the replies scripted for it, and the waits a reply asks for, which all end
// when the server stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvik::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path and query as sent
    HeaderList headers;  // in the order received
    std::string body;
    // The status the server meant to answer with when the request came in; 0 when it never
    // answers. Tells what the server has even when the client gave up before the answer arrived.
    int planned_status = 0;
};

// Every value the request carried under `name`, whatever the case of the name.
std::vector<std::string> header_values(const RecordedRequest& request, std::string_view name);

// The header fields of a request as they came off the wire, in the order sent, each value
// without the blanks around it. `raw` starts with the request line; nothing until the blank line
// that ends the header block has arrived.
HeaderList headers_in_order(std::string_view raw);

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string content_type = "text/plain";
    std::chrono::milliseconds delay{0};
    // Hold the connection open until the server stops, or with a delay for that long, then close
    // it without an answer.
    bool never_answer = false;
    // The status and headers promise the whole body but only its first half is sent; then the
    // connection is closed (cut_body) or held open until the server stops (stall_body).
    bool cut_body = false;
    bool stall_body = false;
    // More response headers, such as a redirect's Location.
    HeaderList headers{};
};

class RequestLog {
  public:
    // Paths without a scripted reply answer 200 with an empty body.
    void reply(const std::string& path, ScriptedReply reply);

    // Decides every request's reply instead of the per-path replies, and is handed each request
    // (with its planned status left to the reply) instead of the request list, which then stays
    // empty: for tests that send many thousands. Called on the server's threads.
    void respond_with(std::function<ScriptedReply(const RecordedRequest&)> choose);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;

    // The reply for a request that has come in; the request is kept with the status planned for
    // it, or handed to the responder when there is one.
    ScriptedReply take(RecordedRequest request);

    void wait_until_stopped();
    // Waits for `delay`; true when the server stopped first, and the reply is then not sent.
    bool stopped_within(std::chrono::milliseconds delay);
    // Ends every wait, the ones under way and the ones to come.
    void stop();
    bool stopping() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable stopped_cv_;
    bool stopping_ = false;
    std::map<std::string, ScriptedReply> replies_;
    std::function<ScriptedReply(const RecordedRequest&)> responder_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace sorvik::test
