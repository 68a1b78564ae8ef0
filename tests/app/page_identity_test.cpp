#include "app/page_identity.hpp"

#include <gtest/gtest.h>

#include "app/page_scripts.hpp"

namespace sorvik {
namespace {

// What the engine gets before the first page: the five headers it can send and the same script.
TEST(PageIdentity, TheEngineGetsTheSendableHeadersAndTheSameScript) {
    const DeviceInfo device{"dev\nline", "desktop", "Linux \xFF", "\xE6\x97\xA5"};
    const auto identity = page_identity({device, "HTTPS://Learn.Example:443/"}, "sorvik://localhost");
    ASSERT_TRUE(identity.ok()) << identity.error();
    EXPECT_EQ(identity->requests.origin, "https://learn.example");
    EXPECT_EQ(identity->requests.headers,
              (shell::HeaderList{{"X-Device-Type", "desktop"}, {"X-Is-Tauri-App", "true"}}));
    EXPECT_EQ(identity->start_script,
              device_info_script(device, {"sorvik://localhost", "https://learn.example"}));

    EXPECT_FALSE(page_identity({device, "https://learn.example/courses"}, "sorvik://localhost").ok());
}

}  // namespace
}  // namespace sorvik
