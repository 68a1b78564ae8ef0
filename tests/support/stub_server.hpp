// A stand-in for the platform's server on 127.0.0.1 (an ephemeral port). It records every request
// and answers each path with a scripted status, body and delay, or never answers at all.
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvik::test {

struct RecordedRequest {
    std::string method;
    std::string path;                                          // without the query
    std::string target;                                        // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;
    // The status the server meant to answer with when the request came in; 0 when it never
    // answers. Tells what the server has even when the client gave up before the answer arrived.
    int planned_status = 0;
};

// Every value the request carried under `name`, whatever the case of the name.
inline std::vector<std::string> header_values(const RecordedRequest& request, std::string_view name) {
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    std::vector<std::string> values;
    for (const auto& [key, value] : request.headers)
        if (same(key, name)) values.push_back(value);
    return values;
}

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
    std::vector<std::pair<std::string, std::string>> headers{};
};

class StubServer {
  public:
    StubServer();  // listening when the constructor returns
    ~StubServer();
    StubServer(const StubServer&) = delete;
    StubServer& operator=(const StubServer&) = delete;

    std::string base_url() const;  // "http://127.0.0.1:PORT"
    int port() const;

    // Paths without a scripted reply answer 200 with an empty body.
    void reply(const std::string& path, ScriptedReply reply);

    // Decides every request's reply instead of the per-path replies, and is handed each request
    // (with its planned status left to the reply) instead of the request list, which then stays
    // empty: for tests that send many thousands. Called on the server's threads.
    void respond_with(std::function<ScriptedReply(const RecordedRequest&)> choose);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 that nothing listens on: a stand-in server's, once it has stopped.
inline int closed_port() {
    return StubServer().port();
}

}  // namespace sorvik::test
