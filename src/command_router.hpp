// Routes page calls to the eight commands. It depends on no webview: a shell hands it a name, the
// JSON argument object and a reply callback, and relays the one answer back to the page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "result.hpp"
#include "shell/shell.hpp"
#include "worker_pool.hpp"

namespace sorvik {

// Exactly one call per page call: the success value as JSON text (members in the records' own
// order), or the error text.
using CommandReply = std::function<void(Result<std::string>)>;

// What the shell answers for a name that no command has.
std::string unknown_command_error(std::string_view name);

class CommandRouter {
public:
    CommandRouter(AppState& state, shell::WindowFinder& windows, WorkerPool& workers)
        : state_(state), windows_(windows), workers_(workers) {}

    // Compares the name byte for byte with the eight command names; on a match starts the command
    // as a task and returns true at once. Unknown names are given back (false), the reply unused.
    bool route(std::string_view name, nlohmann::json args, CommandReply reply);

private:
    AppState& state_;
    shell::WindowFinder& windows_;
    WorkerPool& workers_;
};

}  // namespace sorvik
