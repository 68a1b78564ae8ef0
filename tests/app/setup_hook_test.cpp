/*
 * Runs the setup hook against fake windows and a temporary home, then checks what it leaves: the
 * record in the state, the lines on standard output, the scripts the window received and the files
 * in the data folder. Standard output is captured just around the hook, so its text can be
 * compared whole. The last test covers failures that end the process.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/page_scripts.hpp"
#include "app/setup_hook.hpp"
#include "shell/local_origin.hpp"
#include "support/fake_window.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

using namespace std::chrono_literals;

class SetupHookTest : public test::TempHomeTest {
  protected:
    SetupHook hook() { return {"https://learn.example", running_, 1h, 1h, 500ms}; }

    // hook() passes this same flag on; in the tests where the hook returns, it is lowered right
    // after.
    RunFlag running_ = make_run_flag();
    AppState state_{"https://learn.example"};
    test::FakeWindows windows_;
};

TEST_F(SetupHookTest, StoresAndPrintsTheRecordThenHandsTheScriptsOverInOrder) {
    ::testing::internal::CaptureStdout();
    run_setup_hook(hook(), windows_, state_);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    running_->store(false);

    ASSERT_TRUE(state_.device_info().has_value());
    EXPECT_EQ(printed, "Device Info: " + debug_text(*state_.device_info()) + "\n");
    const auto scripts = windows_.main->scripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0], device_info_script(*state_.device_info(), {std::string(shell::kLocalOrigin), "https://learn.example"}));
    EXPECT_EQ(scripts[1], app_flag_script());
    EXPECT_EQ(scripts[2], navigation_monitor_script());
}

// The program builds the record before the window opens, so that the engine has it for the first
// request; the hook takes that one over and builds no other.
TEST_F(SetupHookTest, TakesOverTheRecordBuiltBeforeTheWindowOpened) {
    const DeviceInfo built{"built-before-the-window", "desktop", "Some OS", "1.0.0"};
    SetupHook given = hook();
    given.device = built;
    ::testing::internal::CaptureStdout();
    run_setup_hook(std::move(given), windows_, state_);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    running_->store(false);

    EXPECT_EQ(state_.device_info(), built);
    EXPECT_EQ(printed, "Device Info: " + debug_text(built) + "\n");
    // The id file is absent, which shows that no second record was built beside the given one.
    EXPECT_FALSE(std::filesystem::exists(home_.data_dir() / "device_id.txt"));
    ASSERT_FALSE(windows_.main->scripts().empty());
    EXPECT_EQ(windows_.main->scripts()[0], device_info_script(built, {std::string(shell::kLocalOrigin), "https://learn.example"}));
}

// Before anything of the run writes there, what an earlier run cut off in the middle of a write
// goes, and only that.
TEST_F(SetupHookTest, StartsByRemovingWhatInterruptedWritesLeft) {
#ifdef _WIN32
    const std::string stale = ".time_data.json.0123456789abcdef.tmp";
#else
    const std::string stale = ".time_data.json.0123456789abcdef";
#endif
    const auto folder = home_.data_dir();
    std::filesystem::create_directories(folder);
    test::write_file(folder / stale, "{\"device_id\":");
    // Shares the temporary file's prefix but ends in a word and not in sixteen hex digits, so a
    // removal by prefix alone would take it too.
    test::write_file(folder / ".time_data.json.notes", "the learner's");

    ::testing::internal::CaptureStdout();
    run_setup_hook(hook(), windows_, state_);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    running_->store(false);

    EXPECT_FALSE(std::filesystem::exists(folder / stale));
    EXPECT_TRUE(std::filesystem::exists(folder / ".time_data.json.notes"));
    // rfind from position 0 tests for a prefix: the removal is reported before the device line,
    // and its count of 1 leaves the notes file out.
    EXPECT_EQ(printed.rfind("Files left by interrupted writes removed: 1\n", 0), 0u) << printed;
}

using SetupHookDeathTest = SetupHookTest;

// EXPECT_EXIT runs the call in a child process and matches its status and standard error, so the
// exit does not end the test program. GoogleTest runs suites whose names end in DeathTest first,
// before other tests can start threads.
TEST_F(SetupHookDeathTest, AMissingWindowOrARefusedFlagScriptEndsTheProcess) {
    windows_.main.reset();
    EXPECT_EXIT(run_setup_hook(hook(), windows_, state_), ::testing::ExitedWithCode(1),
                "Failed to get main window");

    windows_.main = std::make_shared<test::FakeWindow>();
    // The device-info script goes over before the flag, yet the expected message names the flag,
    // so a refusal of the first script is not what ends the process.
    windows_.main->refuse_with("the window is closed");
    EXPECT_EXIT(run_setup_hook(hook(), windows_, state_), ::testing::ExitedWithCode(1),
                "Failed to set the application flag: the window is closed");
}

}  // namespace
}  // namespace sorvik
