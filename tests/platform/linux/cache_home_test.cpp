// The cache folder as the XDG rules name it, read afresh on every call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/cache_home.hpp"
#include "support/temp_home.hpp"

namespace sorvik::platform::linux_os {
namespace {

class CacheHome : public test::TempHomeTest {  // restores HOME afterwards
  protected:
    ~CacheHome() override {
        if (saved_)
            ::setenv("XDG_CACHE_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }
    std::optional<std::string> saved_ = [] {
        const char* value = std::getenv("XDG_CACHE_HOME");
        return value ? std::optional<std::string>(value) : std::nullopt;
    }();
};

TEST_F(CacheHome, AnAbsoluteXdgCacheHomeElseTheHomeFoldersCache) {
    struct Case {
        const char* xdg_cache_home;  // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/x/cache", "/x/cache"},
        {"x/cache", "/h/.cache"},  // a relative one counts as unset
        {"", "/h/.cache"},
        {nullptr, "/h/.cache"},
    };
    ::setenv("HOME", "/h", 1);
    for (const Case& c : cases) {
        if (c.xdg_cache_home)
            ::setenv("XDG_CACHE_HOME", c.xdg_cache_home, 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(cache_home(), std::filesystem::path(c.expected))
            << (c.xdg_cache_home ? c.xdg_cache_home : "(unset)");
    }
}

}  // namespace
}  // namespace sorvik::platform::linux_os
