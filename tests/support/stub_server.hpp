// A stand-in for the platform's server on 127.0.0.1 (an ephemeral port). It records every request
// and answers each path with a scripted status, body and delay, or never answers at all.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/request_log.hpp"

namespace sorvik::test {

class StubServer {
  public:
    StubServer();  // listening when the constructor returns
    ~StubServer();
    StubServer(const StubServer&) = delete;
    StubServer& operator=(const StubServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    // The scripted replies and the requests, as RequestLog keeps them.
    void reply(const std::string& path, ScriptedReply reply) { log_.reply(path, std::move(reply)); }
    void respond_with(std::function<ScriptedReply(const RecordedRequest&)> choose) {
        log_.respond_with(std::move(choose));
    }

    std::vector<RecordedRequest> requests() const { return log_.requests(); }
    std::vector<RecordedRequest> requests_to(const std::string& path) const {
        return log_.requests_to(path);
    }

  private:
    // The transport: cpp-httplib on the build machine, Winsock in the Windows build.
    struct Impl;
    RequestLog log_;  // outlives the transport's threads
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on: a stand-in server's, once it has stopped.
inline int closed_port() {
    return StubServer().port();
}

}  // namespace sorvik::test
