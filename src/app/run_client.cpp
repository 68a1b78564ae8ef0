#include "app/run_client.hpp"

#include <algorithm>
#include <optional>
#include <thread>

#include "app/device_record.hpp"
#include "app/page_identity.hpp"
#include "app/setup_hook.hpp"
#include "app_state.hpp"
#include "command_router.hpp"
#include "fatal.hpp"
#include "log.hpp"
#include "shell/local_origin.hpp"
#include "sorvik/build_config.hpp"
#include "worker_pool.hpp"

namespace sorvik {

int run_client(shell::Application& shell, ClientOptions options) {
    RunFlag running = make_run_flag();
    std::string base_url = options.platform_base_url.empty() ? std::string(config::kPlatformBaseUrl)
                                                             : options.platform_base_url;
    AppState state{base_url};

    // Lifetimes: the router's workers use the state and the shell (the clearing commands find the
    // window through it), so the router comes after both and is destroyed first, its workers
    // stopped. The threads the setup hook starts hold copies and shared handles only (tracker,
    // store, window, run flag), never a reference into this frame, so they may outlive it until
    // the process ends.
    // Commands run on the router's workers, one task per call, so a slow sync delays no other call.
    CommandLanes lanes;
    lanes.quick_threads = std::max(4u, std::thread::hardware_concurrency());
    CommandRouter router(state, shell, lanes);

    shell.set_page_call_handler(
        [&router](std::string_view command, nlohmann::json args, shell::PageReply reply) {
            return router.route(command, std::move(args), std::move(reply));
        });
    // The device record comes before the window loads anything, so that the engine has the
    // identity from the first request on; the setup hook takes it over.
    std::optional<DeviceInfo> device;
    shell.set_before_window([&device, &base_url](shell::Application& opening) {
        device = prepare_device_record();
        auto identity = page_identity({*device, base_url}, std::string(shell::kLocalOrigin));
        if (identity)
            opening.set_page_identity(std::move(*identity));
        else
            log_line("Request identity not handed to the engine: " + identity.error());
    });
    SetupHook hook{base_url, std::move(running)};
    hook.floating_nav_script = std::move(options.floating_nav_script);
    shell.set_setup_hook(
        [hook = std::move(hook), &state, &device](shell::Application& windows) mutable {
            hook.device = device;
            run_setup_hook(std::move(hook), windows, state);
        });
    if (options.on_load_finished) shell.on_load_finished(std::move(options.on_load_finished));

    Result<int> status = shell.run();
    // The window is gone: commands not yet started are dropped, and the process lives on only for
    // an upload already sent, within the request limit.
    router.shut_down();
    if (!status) fatal("error while running sorvik application: " + status.error());
    return *status;
}

}  // namespace sorvik
