// The stand-in learning platform: the site's pages, the heartbeat and bulk time update endpoints,
// a status page of what arrived, and a control endpoint through which tests make it fail, stall
// or go silent. Listens on 127.0.0.1 only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "result.hpp"

namespace sorvik::local_platform {

struct Options {
    int port = 0;  // 0: any free port
    // One line per heartbeat, time update or refused request; none when empty.
    std::function<void(std::string_view)> log;
};

class LocalPlatform {
  public:
    // Listening when it returns.
    static Result<std::unique_ptr<LocalPlatform>> start(Options options);
    ~LocalPlatform();  // stops
    LocalPlatform(const LocalPlatform&) = delete;
    LocalPlatform& operator=(const LocalPlatform&) = delete;

    int port() const;
    std::string base_url() const;  // "http://127.0.0.1:PORT"

    // Releases held requests and waits for the server threads; safe to call more than once.
    void stop();

  private:
    struct Impl;
    explicit LocalPlatform(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sorvik::local_platform
