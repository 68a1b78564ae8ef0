// The client itself, with one addition for the start-up benchmark: "loaded" on standard output
// when the dashboard has finished loading.
#include <cstdio>

#include "app/client_main.hpp"
#include "sorvik/build_config.hpp"

int main() {
    return sorvik::run_client([](const std::string& uri) {
        if (uri.rfind(std::string(sorvik::config::kLocalOrigin) + "/", 0) == 0) {
            std::puts("loaded");
            std::fflush(stdout);
        }
    });
}
