// Signed in stays signed in: the real window on the stand-in platform, closed and opened again
// in the same home. A cookie with an expiry (the platform's sign-in, and one a page script writes
// as the device-info script does) is sent again after the restart; a session cookie is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "local_platform.hpp"
#include "shell_harness.hpp"
#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

class ProfileWindowTest : public TempHomeTest {
  protected:
    void SetUp() override {
        auto started = local_platform::LocalPlatform::start({});
        ASSERT_TRUE(started.ok()) << started.error();
        platform_ = std::move(*started);
    }

    // One run of the client: a shell with the profile in this test's home.
    std::unique_ptr<ShellHarness> start_client() {
        auto harness = std::make_unique<ShellHarness>(
            HarnessOptions{.platform_origin = platform_->base_url(),
                           .width = 1100,
                           .height = 760,
                           .website_data = shell::gtk::WebsiteDataFolders{folders_}});
        EXPECT_TRUE(harness->start());
        return harness;
    }

    // Loads a page of the platform and waits until the window shows it whole.
    void open(ShellHarness& client, const std::string& path) {
        ASSERT_TRUE(client.load(platform_->base_url() + path));
        ASSERT_TRUE(client.wait_for_page("location.pathname === " + nlohmann::json(path).dump() +
                                         " && document.readyState === 'complete'"));
    }

    std::string page_text(ShellHarness& client, const std::string& expression) {
        const ScriptResult r = client.run("const e = " + expression + "; return e ? e : '';");
        return r.ok && r.value.is_string() ? r.value.get<std::string>() : "";
    }

    // The Cookie header of the platform's last request for `target`, as the platform received it.
    std::string cookies_sent_for(ShellHarness& client, const std::string& target) {
        const ScriptResult r = client.run(
            "const all = await (await fetch('/__requests')).json();"
            "const mine = all.filter((r) => r.target === " + nlohmann::json(target).dump() + ");"
            "if (!mine.length) return null;"
            "const cookie = mine[mine.length - 1].headers.find(([name]) => "
            "name.toLowerCase() === 'cookie');"
            "return cookie ? cookie[1] : '';");
        EXPECT_TRUE(r.ok) << r.error;
        return r.value.is_string() ? r.value.get<std::string>() : "(no such request)";
    }

    shell::gtk::WebsiteDataFolders folders_{home_.data_dir() / "webkit",
                                            home_.root() / "cache" / "sorvik" / "webkit"};
    std::unique_ptr<local_platform::LocalPlatform> platform_;
};

TEST_F(ProfileWindowTest, ASignInOutlivesTheRunAndTheVisitEndsWithIt) {
    {
        auto client = start_client();
        ASSERT_TRUE(client->load(platform_->base_url() + "/sign-in?from=/secured-courses"));
        ASSERT_TRUE(client->run("document.getElementById('learner-name').value = 'Ada';"
                                "document.getElementById('sign-in-form').submit();")
                        .ok);
        ASSERT_TRUE(client->wait_for_page("document.getElementById('greeting')"));
        EXPECT_EQ(page_text(*client, "document.getElementById('greeting').textContent"),
                  "Welcome back, Ada");
        // A page script's cookie for a year, as the device-info script writes its five.
        ASSERT_TRUE(client->run("document.cookie = 'tauri_device_id=dev-42; max-age=31536000; "
                                "path=/';")
                        .ok);
        open(*client, "/live");
        const std::string during = cookies_sent_for(*client, "/live");
        for (const char* cookie : {"sorvik_learner=Ada", "sorvik_visit=1", "tauri_device_id=dev-42"})
            EXPECT_NE(during.find(cookie), std::string::npos) << cookie << " in " << during;
    }
    EXPECT_TRUE(std::filesystem::exists(folders_.data / "cookies.sqlite"));

    auto client = start_client();
    open(*client, "/user");
    EXPECT_EQ(page_text(*client, "document.getElementById('greeting')?.textContent"),
              "Welcome back, Ada");
    const std::string after = cookies_sent_for(*client, "/user");
    EXPECT_NE(after.find("sorvik_learner=Ada"), std::string::npos) << after;
    EXPECT_NE(after.find("tauri_device_id=dev-42"), std::string::npos) << after;
    EXPECT_EQ(after.find("sorvik_visit"), std::string::npos) << after;
}

TEST_F(ProfileWindowTest, WithoutAProfileTheNextRunStartsSignedOut) {
    // What the window did before it kept anything, and what tests' windows still do.
    for (int run = 0; run < 2; ++run) {
        ShellHarness client(HarnessOptions{.platform_origin = platform_->base_url(),
                                           .width = 1100,
                                           .height = 760});
        ASSERT_TRUE(client.start());
        ASSERT_TRUE(client.load(platform_->base_url() + "/secured-courses"));
        EXPECT_EQ(page_text(client, "document.getElementById('greeting')?.textContent"), "")
            << "run " << run;
        ASSERT_TRUE(client.run("document.cookie = 'sorvik_learner=Ada; max-age=600; path=/';").ok);
    }
}

}  // namespace
}  // namespace sorvik::test
