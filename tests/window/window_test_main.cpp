// The window tests run on a private X display started here (never on the developer's screen), so
// that CTest needs no display of its own. Listing the tests starts nothing.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "x_display.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    std::unique_ptr<sorvik::test::XDisplay> display;
    if (!listing) {
        display = std::make_unique<sorvik::test::XDisplay>(true);
        if (!display->ok()) {
            fprintf(stderr, "could not start Xvfb\n");
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
