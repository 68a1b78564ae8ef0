// sorvik_local_platform PORT
//
// Serves the stand-in learning platform on http://127.0.0.1:PORT (0: any free port). The first
// line on standard output is the base URL, written once the server accepts connections; then one
// line per heartbeat and time update. SIGINT or SIGTERM stops it.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "local_platform.hpp"

namespace {

void print_line(std::string_view text) {
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int port = -1;
    if (argc == 2) {
        const std::string_view arg = argv[1];
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), port);
        if (error != std::errc() || end != arg.data() + arg.size()) port = -1;
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s PORT   (0 to 65535; 0 picks a free port)\n", argv[0]);
        return 2;
    }

    // The server threads inherit this mask, so the signals reach only the sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto platform = sorvik::local_platform::LocalPlatform::start({port, print_line});
    if (!platform) {
        std::fprintf(stderr, "local platform: %s\n", platform.error().c_str());
        return 1;
    }
    print_line((*platform)->base_url());

    int received = 0;
    sigwait(&stop_signals, &received);
    (*platform)->stop();
    return 0;
}
