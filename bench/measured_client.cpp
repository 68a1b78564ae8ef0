// The client itself, with additions for the benchmarks:
// - "loaded" on standard output when the dashboard has finished loading (start-up);
// - "--rendering=gpu" or "--rendering=software" sets the rendering path instead of the GL
//   renderer, so that the idle benchmark can compare both;
// - "--soak=<address>" makes <address>'s origin the platform's, and has the dashboard open
//   <address> "--dwell-ms=<n>" (default 300) after each of its loads, as a learner's click would
//   (the soak benchmark; its platform page comes back by itself).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/run_client.hpp"
#include "app/webkitgtk/client_shell.hpp"
#include <nlohmann/json.hpp>
#include "shell/origin.hpp"
#include "sorvik/build_config.hpp"

namespace {

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    sorvik::shell::gtk::ShellConfig config = sorvik::client_shell_config();
    std::string soak;
    int dwell_ms = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rendering=gpu") == 0) config.rendering_path = sorvik::shell::RenderingPath::gpu;
        if (std::strcmp(argv[i], "--rendering=software") == 0)
            config.rendering_path = sorvik::shell::RenderingPath::software;
        if (starts_with(argv[i], "--soak=")) soak = argv[i] + 7;
        if (starts_with(argv[i], "--dwell-ms=")) dwell_ms = std::atoi(argv[i] + 11);
    }
    sorvik::shell::gtk::GtkShell shell(std::move(config));
    const std::string local = std::string(sorvik::config::kLocalOrigin) + "/";
    sorvik::ClientOptions options{std::string(sorvik::floating_nav_script()), {}};
    options.platform_base_url = soak.empty() ? std::string() : sorvik::origin_of(soak);
    options.on_load_finished = [&shell, local, soak, dwell_ms](const std::string& uri) {
        if (uri.rfind(local, 0) != 0) return;
        std::puts("loaded");
        std::fflush(stdout);
        if (soak.empty()) return;
        if (auto window = shell.find_window(sorvik::config::kMainWindowLabel))
            (void)window->evaluate_script("setTimeout(() => { location.href = " +
                                          nlohmann::json(soak).dump() + "; }, " +
                                          std::to_string(dwell_ms) + ");");
    };
    return sorvik::run_client(shell, std::move(options));
}
