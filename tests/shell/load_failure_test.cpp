// Which failed loads get the program's notice, and how a failure and its address are printed.
#include <gtest/gtest.h>

#include <string>

#include "shell/load_failure.hpp"

namespace sorvik::shell {
namespace {

TEST(LoadFailure, OnlyNetworkFailuresAndAnUntrustedCertificateGetTheNotice) {
    const std::pair<LoadFailure, bool> cases[] = {
        {LoadFailure::ConnectionRefused, true},
        {LoadFailure::ConnectionReset, true},
        {LoadFailure::HostNotFound, true},
        {LoadFailure::TimedOut, true},
        {LoadFailure::Offline, true},
        {LoadFailure::Unreachable, true},
        {LoadFailure::UntrustedCertificate, true},
        // Stopped on purpose, or not for the window at all: the page shown stays.
        {LoadFailure::Cancelled, false},
        {LoadFailure::Withheld, false},
        {LoadFailure::Other, false},
    };
    for (const auto& [failure, notice] : cases)
        EXPECT_EQ(shows_unreachable_notice(failure), notice) << load_failure_text(failure);
}

TEST(LoadFailure, ALineNamesTheFailureAndTheAddressWithoutWhatMayCarryASecret) {
    const std::string long_path(300, 'p');
    const std::tuple<LoadFailure, std::string, std::string> cases[] = {
        {LoadFailure::ConnectionRefused, "http://127.0.0.1:47613/course.html",
         "Page not loaded (connection refused): http://127.0.0.1:47613/course.html"},
        {LoadFailure::UntrustedCertificate, "https://learn.example/a?token=secret#part",
         "Page not loaded (certificate not trusted): https://learn.example/a"},
        {LoadFailure::HostNotFound, "https://learner:pw@learn.example/x@y",
         "Page not loaded (host not found): https://learn.example/x@y"},
        {LoadFailure::Other, "https://learn.example/\x01\xff",
         "Page not loaded (failed): https://learn.example/?\xEF\xBF\xBD"},
        {LoadFailure::TimedOut, "https://learn.example/" + long_path,
         "Page not loaded (timed out): https://learn.example/" + long_path.substr(0, 178) + "…"},
        {LoadFailure::Offline, "about:blank", "Page not loaded (offline): about:blank"},
    };
    for (const auto& [failure, uri, line] : cases) EXPECT_EQ(load_failure_line(failure, uri), line);
}

}  // namespace
}  // namespace sorvik::shell
