// The client's entry on Win32 and WebView2. The runtime is asked for before anything else, so that
// a computer without it gets a clear word and no file is written. The log file comes next, so
// that it holds every line of the run, and closes last.
#include "app/run_client.hpp"
#include "app/webview2/cannot_start.hpp"
#include "app/webview2/client_shell.hpp"
#include "log.hpp"
#include "log_file.hpp"

int main() {
    auto engine = sorvik::shell::webview2::load_engine();
    if (!engine) return sorvik::cannot_start(sorvik::missing_loader(engine.error()));
    const auto runtime = engine->runtime_version();
    if (!runtime) return sorvik::cannot_start(sorvik::missing_runtime(runtime.error()));
    const sorvik::LogToFile log_file(sorvik::platform::log_folder());
    sorvik::log_line("WebView2 Runtime " + *runtime);
    sorvik::shell::webview2::WebView2Shell shell(sorvik::client_shell_config(std::move(*engine)));
    return sorvik::run_client(shell, {std::string(sorvik::floating_nav_script()), {}});
}
