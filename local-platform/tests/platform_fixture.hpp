// A local platform on a free port for each test, and the two ways tests talk to it: GET through
// cpp-httplib (the client only ever POSTs) and POST through the client's own HTTP code.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/device_headers.hpp"
#include "local_platform.hpp"
#include "net/http_client.hpp"

namespace sorvik::local_platform::test {

inline const DeviceInfo kDevice{"dev-42", "desktop", "Debian GNU/Linux 12 (bookworm)", "1.0.0"};

struct Page {
    int status = 0;  // 0: no answer
    std::string body;
    std::string content_type;
};

class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = LocalPlatform::start({});
        ASSERT_TRUE(started.ok()) << started.error();
        platform_ = std::move(*started);
    }

    Page get(const std::string& target, const httplib::Headers& headers = {}) const {
        httplib::Client client(platform_->base_url());
        client.set_connection_timeout(std::chrono::seconds(2));
        client.set_read_timeout(std::chrono::seconds(5));
        const auto result = client.Get(target, headers);
        if (!result) return {};
        return {result->status, result->body, result->get_header_value("Content-Type")};
    }

    // POSTs as the client does: its device header set (then `more_headers`), a JSON body, bounded
    // in time.
    Result<net::HttpResponse> post(
        const std::string& path, const std::string& body,
        std::chrono::milliseconds total = std::chrono::seconds(5),
        const std::vector<std::pair<std::string, std::string>>& more_headers = {}) const {
        net::HttpRequest request;
        request.url = platform_->base_url() + path;
        request.headers = device_header_set(kDevice);
        request.headers.insert(request.headers.end(), more_headers.begin(), more_headers.end());
        request.body = body;
        request.limits.connect = std::chrono::seconds(2);
        request.limits.total = total;
        return net::http_post(request);
    }

    int control(const nlohmann::json& command) const {
        const auto answer = post("/__control", command.dump());
        return answer ? static_cast<int>(answer->status) : 0;
    }

    nlohmann::json status() const {
        const Page page = get("/status.json");
        EXPECT_EQ(page.status, 200);
        return nlohmann::json::parse(page.body, nullptr, false);
    }

    std::unique_ptr<LocalPlatform> platform_;
};

}  // namespace sorvik::local_platform::test
