// Routes page calls to the commands. It depends on no webview: a shell hands it a name, the
// JSON argument object and a reply callback, and relays the one answer back to the page.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "result.hpp"
#include "shell/page_bridge_protocol.hpp"
#include "shell/shell.hpp"
#include "worker_pool.hpp"

namespace sorvik {

// Exactly one call per page call: the success value as JSON text (members in the records' own
// order), or the error text.
using CommandReply = std::function<void(Result<std::string>)>;

// What the page bridge answers for a name that no command has (route() gives such a call back).
using shell::unknown_command_error;

// Where commands run. A stuck server can hold a sync for twice the request limit and a load for
// the limit, and a page may start any number of them; so they run in lanes of their own, away
// from the workers the other commands need. A network lane's queue is bounded: a call that finds
// it full is answered at once with an error, so no call waits unseen and none goes unanswered.
struct CommandLanes {
    std::size_t quick_threads = 4;
    // Uploads take turns (time/uploads.hpp); a second thread lets the next sync wait for its turn,
    // and give up after its bound, while the first one waits for the server.
    std::size_t sync_threads = 2;
    // Loads wait for an upload in flight; a lane apart from the syncs', so a load never queues
    // behind syncs that wait for their turn.
    std::size_t load_threads = 2;
    std::size_t max_waiting_per_network_lane = 8;
};

// The error a call gets when its lane is full.
std::string lane_full_error(std::string_view name);

class CommandRouter {
public:
    CommandRouter(AppState& state, shell::WindowFinder& windows, CommandLanes lanes = {});
    ~CommandRouter();  // shut_down()
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    // Compares the name byte for byte with the command names; on a match starts the command
    // as a task (or answers at once when its lane is full) and returns true at once. Unknown
    // names are given back (false), the reply unused.
    bool route(std::string_view name, nlohmann::json args, CommandReply reply);

    // The end of the run, once the window is gone. The upload lane closes, so syncs and loads
    // waiting for it give up and no new upload begins; calls not yet started are dropped, their
    // replies unsent (their page is gone); the running ones end. An upload already sent may
    // finish within the request limit, so the store records its outcome: this returns within
    // about that limit. Calls routed afterwards are refused. Idempotent.
    void shut_down();

private:
    AppState& state_;
    shell::WindowFinder& windows_;
    std::atomic<bool> ended_{false};
    // Last, so destroyed first: their threads end while everything their tasks use still exists.
    WorkerPool quick_;
    WorkerPool syncs_;
    WorkerPool loads_;
};

}  // namespace sorvik
