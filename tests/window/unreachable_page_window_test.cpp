// A page the network keeps from loading, in the real window with the program's answer installed as
// the setup hook installs it: the local platform goes away, the learner follows a link and gets the
// program's notice with the address instead of the engine's text; "Try again" loads the page once
// the platform is back. A navigation the rule refuses, one the learner or a newer load stops, and a
// response the window hands to a download leave the page as it was.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/unreachable_page.hpp"
#include "local_platform.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

const char* kCoursePage = R"(<!doctype html><html><head><title>Course</title></head><body>
<h1 id="course">Course</h1><a id="notes" href="/notes.bin">notes</a></body></html>)";

// A certificate and key made for this test only (self-signed for 127.0.0.1, valid until 2126):
// no one trusts it.
const char* kSelfSignedPem =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkDCCATagAwIBAgIUO7p0ri/2DOuwCyWN9Un+1/0pyl0wCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxODA1NDgxMloYDzIxMjYxMTI0\n"
    "MDU0ODEyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAARRvgW5sor71xX2WsAQHT8d8rTJvHppIEvKB/F1ss0fOgcQBiCE3/iK\n"
    "hE0Q90EX23C0uQNxnc0ZtMqIDczxQrv6o2QwYjAdBgNVHQ4EFgQUjWv2fuMzAfSs\n"
    "By55H4ldodGgwoQwHwYDVR0jBBgwFoAUjWv2fuMzAfSsBy55H4ldodGgwoQwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
    "IC5D9gYMs+dpUwUFS2Rtwx9l9wRnOYeodSCSNPyXDbzAAiEA7J4yNKxFhUl0aryA\n"
    "5YsURWQNtby+pHKrZzyIDuwPCXw=\n"
    "-----END CERTIFICATE-----\n"
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgUqShDshph4WhjEv6\n"
    "eQYrAk5SLnuY7wI3XSBdbnGqjaehRANCAARRvgW5sor71xX2WsAQHT8d8rTJvHpp\n"
    "IEvKB/F1ss0fOgcQBiCE3/iKhE0Q90EX23C0uQNxnc0ZtMqIDczxQrv6\n"
    "-----END PRIVATE KEY-----\n";

// An https server on 127.0.0.1 with that certificate. It offers the certificate and answers
// nothing: a client that went past the certificate would wait in vain.
class UntrustedTlsServer {
  public:
    UntrustedTlsServer() {
        GError* error = nullptr;
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(kSelfSignedPem, -1, &error);
        if (!certificate) {
            ADD_FAILURE() << "no certificate: " << error->message;
            g_error_free(error);
            return;
        }
        service_ = g_threaded_socket_service_new(4);
        // The workers find the certificate on the service, which each of them holds.
        g_object_set_data_full(G_OBJECT(service_), "certificate", certificate, g_object_unref);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        if (g_socket_listener_add_address(G_SOCKET_LISTENER(service_), wanted, G_SOCKET_TYPE_STREAM,
                                          G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error)) {
            port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        } else {
            ADD_FAILURE() << "no port: " << error->message;
            g_error_free(error);
        }
        g_object_unref(wanted);
        g_object_unref(loopback);
        g_signal_connect(service_, "run", G_CALLBACK(handshake), nullptr);
        g_socket_service_start(G_SOCKET_SERVICE(service_));
    }
    ~UntrustedTlsServer() {
        if (!service_) return;
        g_socket_service_stop(G_SOCKET_SERVICE(service_));
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
    }
    UntrustedTlsServer(const UntrustedTlsServer&) = delete;
    UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;

    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

  private:
    static gboolean handshake(GThreadedSocketService* service, GSocketConnection* connection,
                              GObject*, gpointer) {
        auto* certificate =
            static_cast<GTlsCertificate*>(g_object_get_data(G_OBJECT(service), "certificate"));
        GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), certificate, nullptr);
        // Ends when the client gives up on the certificate.
        if (tls) g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr);
        if (tls) g_object_unref(tls);
        return TRUE;
    }

    GSocketService* service_ = nullptr;
    guint16 port_ = 0;
};

class UnreachablePageWindowTest : public TempHomeTest {
  protected:
    void start(const std::string& platform_origin) {
        harness_ = std::make_unique<ShellHarness>(
            HarnessOptions{.platform_origin = platform_origin, .with_client_files = true});
        ASSERT_TRUE(harness_->start());
        auto window = harness_->window();
        explain_unreachable_pages(window);
        window->on_window_event([this](const shell::WindowEvent& event) {
            if (event.kind == shell::WindowEventKind::LoadFailed) failures_.push_back(event);
        });
        window->on_page_committed([this](const std::string& uri) { committed_.push_back(uri); });
        harness_->pump(50ms);
    }

    nlohmann::json page(const std::string& body) {
        const ScriptResult r = harness_->run(body);
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }
    std::string shown() { return page("return location.href").get<std::string>(); }
    // Follows a link as the learner would, and waits for the window to settle: a load finished
    // (unless the engine never starts one) and nothing more loading for a moment.
    void follow(const std::string& address, bool loads_something = true) {
        const int loads = harness_->loads_finished();
        page("location.href = " + nlohmann::json(address).dump() + ";");
        if (loads_something) {
            EXPECT_TRUE(harness_->wait_until([&] { return harness_->loads_finished() > loads; }, 10s));
        }
        harness_->pump(800ms);
    }
    bool notice_shown() {
        return harness_->wait_for_page(
            "location.pathname === '/unreachable.html' && "
            "!document.getElementById('address').hidden",
            10s);
    }
    std::vector<shell::LoadFailure> failure_kinds() const {
        std::vector<shell::LoadFailure> kinds;
        for (const auto& failure : failures_) kinds.push_back(failure.load_failure);
        return kinds;
    }

    std::unique_ptr<ShellHarness> harness_;
    std::vector<shell::WindowEvent> failures_;
    std::vector<std::string> committed_;
};

TEST_F(UnreachablePageWindowTest, ThePlatformGoneGetsTheNoticeAndTryAgainBringsThePageBack) {
    auto platform = local_platform::LocalPlatform::start({});
    ASSERT_TRUE(platform) << platform.error();
    const int port = (*platform)->port();
    const std::string base = (*platform)->base_url();
    start(base);
    ASSERT_TRUE(harness_->load(base + "/secured-courses"));
    ASSERT_EQ(shown(), base + "/secured-courses");

    // The platform stops; the learner opens another of its pages.
    (*platform)->stop();
    platform->reset();
    committed_.clear();
    testing::internal::CaptureStdout();
    follow(base + "/exam?cat=1");
    ASSERT_TRUE(notice_shown()) << shown();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Page not loaded (connection refused): " + base + "/exam\n"),
              std::string::npos)
        << printed;
    ASSERT_EQ(failure_kinds(), std::vector{shell::LoadFailure::ConnectionRefused});
    EXPECT_EQ(failures_[0].address, base + "/exam?cat=1");
    EXPECT_EQ(shown(), "sorvik://localhost/unreachable.html?reason=refused");
    EXPECT_EQ(page("return document.querySelector('h1').textContent"),
              "This page could not be loaded");
    EXPECT_EQ(page("return document.getElementById('what').textContent"),
              "The site did not accept the connection. It may be down or restarting.");
    EXPECT_EQ(page("return document.getElementById('address').textContent"), base + "/exam");
    EXPECT_EQ(page("return document.getElementById('retry').textContent"), "Try again");
    EXPECT_EQ(page("return document.getElementById('dashboard').getAttribute('href')"),
              "/?return=true");
    // Nothing of the engine's text, and no document of the platform's while the notice shows: the
    // platform-page recorder counts no time here. Nor does the dashboard's: no script of it runs.
    EXPECT_EQ(page("return document.body.textContent.includes('Could not connect')"), false);
    EXPECT_EQ(committed_, std::vector<std::string>{shown()});
    EXPECT_EQ(page("return [...document.scripts].map((s) => s.src)"), nlohmann::json::array({""}));
    const std::filesystem::path artifacts(SORVIK_ARTIFACTS_DIR);
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(harness_->snapshot((artifacts / "unreachable-notice.png").string()));
    // axe-core, as the dashboard's accessibility test runs it: nothing serious on the notice.
    std::ifstream axe_file(SORVIK_AXE_SCRIPT);
    const std::string axe((std::istreambuf_iterator<char>(axe_file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(page(axe + "\nreturn typeof window.axe;"), "object");
    EXPECT_EQ(page("const result = await axe.run(document, {resultTypes: ['violations']});"
                   "return result.violations.filter((v) => v.impact === 'serious' || "
                   "v.impact === 'critical').map((v) => v.id);"),
              nlohmann::json::array());

    // "Try again" while the platform is still away: the notice again, for the same address.
    const int before = harness_->loads_finished();
    page("document.getElementById('retry').click();");
    ASSERT_TRUE(harness_->wait_until([&] { return failures_.size() == 2; }, 10s));
    EXPECT_EQ(failures_[1].address, base + "/exam?cat=1");
    ASSERT_TRUE(harness_->wait_until([&] { return harness_->loads_finished() >= before + 2; }, 10s));
    ASSERT_TRUE(notice_shown());
    EXPECT_EQ(page("return document.getElementById('address').textContent"), base + "/exam");

    // The platform is back at its address; "Try again" loads the page the learner asked for.
    auto back = local_platform::LocalPlatform::start({.port = port, .log = {}});
    ASSERT_TRUE(back) << back.error();
    page("document.getElementById('retry').click();");
    ASSERT_TRUE(harness_->wait_for_page(
        "location.href === " + nlohmann::json(base + "/exam?cat=1").dump(), 10s))
        << shown();
    EXPECT_TRUE(harness_->wait_for_page("document.querySelector('form, h1') !== null"));
    EXPECT_EQ(failures_.size(), 2u);
}

TEST_F(UnreachablePageWindowTest, EachFailureOfTheNetworkOrCertificateGetsTheNoticeInItsWords) {
    StubServer platform;
    platform.reply("/course.html", {.body = kCoursePage, .content_type = "text/html"});
    platform.reply("/closed.html", {.body = {}, .delay = 200ms, .never_answer = true});
    UntrustedTlsServer untrusted;
    start(platform.base_url());
    const std::string course = platform.base_url() + "/course.html";
    struct Case {
        std::string address;
        shell::LoadFailure failure;
        std::string reason;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed_port()) + "/course.html",
         shell::LoadFailure::ConnectionRefused, "refused"},
        {platform.base_url() + "/closed.html", shell::LoadFailure::ConnectionReset, "reset"},
        {untrusted.base_url() + "/course.html", shell::LoadFailure::UntrustedCertificate,
         "certificate"},
    };
    const std::string generic = "Sorvik could not reach the site over the network.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(harness_->load(course));
        failures_.clear();
        committed_.clear();
        follow(c.address);
        ASSERT_TRUE(notice_shown()) << shown();
        ASSERT_EQ(failures_.size(), 1u);
        EXPECT_EQ(failures_[0].load_failure, c.failure);
        EXPECT_EQ(shown(), "sorvik://localhost/unreachable.html?reason=" + c.reason);
        EXPECT_NE(page("return document.getElementById('what').textContent"), generic);
        EXPECT_EQ(page("return document.getElementById('address').textContent"), c.address);
        // Nothing of the address was ever shown.
        EXPECT_EQ(committed_, std::vector<std::string>{shown()});
    }
}

TEST_F(UnreachablePageWindowTest, ARefusedStoppedOrDownloadedLoadLeavesThePageAsItWas) {
    StubServer platform;
    platform.reply("/course.html", {200, kCoursePage, "text/html"});
    platform.reply("/slow.html", {.body = kCoursePage, .content_type = "text/html", .delay = 10s});
    platform.reply("/notes.bin",
                   {.body = std::string(4096, 'n'),
                    .content_type = "application/octet-stream",
                    .headers = {{"Content-Disposition", "attachment; filename=\"notes.bin\""}}});
    start(platform.base_url());
    const std::string course = platform.base_url() + "/course.html";
    ASSERT_TRUE(harness_->load(course));

    testing::internal::CaptureStdout();
    // The navigation rule refuses a file address.
    follow("file:///etc/hostname", false);
    EXPECT_EQ(shown(), course);
    // The learner stops a page that takes its time.
    const int loads = harness_->loads_finished();
    webkit_web_view_load_uri(harness_->window()->web_view(),
                             (platform.base_url() + "/slow.html").c_str());
    harness_->pump(300ms);
    webkit_web_view_stop_loading(harness_->window()->web_view());
    ASSERT_TRUE(harness_->wait_until([&] { return harness_->loads_finished() > loads; }, 5s));
    harness_->pump(300ms);
    EXPECT_EQ(shown(), course);
    // The notes come as an attachment: not for the window.
    follow(platform.base_url() + "/notes.bin");
    EXPECT_EQ(shown(), course);
    EXPECT_EQ(page("return document.getElementById('course').textContent"), "Course");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Page not loaded"), std::string::npos) << printed;
    for (const auto& failure : failures_)
        EXPECT_FALSE(shell::shows_unreachable_notice(failure.load_failure)) << failure.address;
    const auto kinds = failure_kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), shell::LoadFailure::Cancelled), kinds.end());
}

}  // namespace
}  // namespace sorvik::test
