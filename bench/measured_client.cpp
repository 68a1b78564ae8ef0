// The client itself, with one addition for the start-up benchmark: "loaded" on standard output
// when the dashboard has finished loading.
#include <cstdio>

#include "app/client_main.hpp"

int main() {
    return sorvik::run_client([](const std::string& uri) {
        if (uri.rfind("sorvik://localhost/", 0) == 0) {
            std::puts("loaded");
            std::fflush(stdout);
        }
    });
}
