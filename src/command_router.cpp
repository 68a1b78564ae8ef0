#include "command_router.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <utility>

#include "device/device_info.hpp"
#include "log.hpp"
#include "storage_clearing.hpp"
#include "time/uploads.hpp"

namespace sorvik {
namespace {

using nlohmann::json;

struct CommandContext {
    AppState& state;
    shell::WindowFinder& windows;
    std::string_view name;
    const json& args;
};

Error invalid_args(std::string_view command, std::string_view key, std::string_view why) {
    return make_error("invalid args `" + std::string(key) + "` for command `" +
                      std::string(command) + "`: " + std::string(why));
}

Result<std::string> string_arg(const CommandContext& ctx, std::string_view key) {
    if (!ctx.args.is_object())
        return invalid_args(ctx.name, key, "command arguments must be a JSON object");
    auto it = ctx.args.find(key);
    if (it == ctx.args.end())
        return invalid_args(ctx.name, key, "missing required key " + std::string(key));
    if (!it->is_string())
        return invalid_args(ctx.name, key,
                            std::string("invalid type: ") + it->type_name() + ", expected a string");
    return it->get<std::string>();
}

Result<LocalTimeData> time_data_arg(const CommandContext& ctx, std::string_view key) {
    if (!ctx.args.is_object())
        return invalid_args(ctx.name, key, "command arguments must be a JSON object");
    auto it = ctx.args.find(key);
    if (it == ctx.args.end())
        return invalid_args(ctx.name, key, "missing required key " + std::string(key));
    // The strict reader of the store file, so the number and shape rules are the file's own. It
    // walks the parsed value as it is: serialising it again would recurse once per level of a
    // depth the page chooses.
    auto parsed = read_local_time_data(*it);
    if (!parsed) return invalid_args(ctx.name, key, parsed.error());
    return std::move(parsed).value();
}

// Uploads as the device the setup hook recorded; before that there is no one to upload as.
Result<bool> sync_time_data(AppState& state, const LocalTimeData& time_data) {
    const auto device = state.device_info();
    if (!device) return make_error("No device info available");
    return state.uploads->sync({state.base_url, *device, state.http_limits}, time_data);
}

Result<std::string> to_json_result(Result<void> done) {
    if (!done) return make_error(done.error());
    return std::string("null");
}

Result<std::string> run_get_device_info(const CommandContext&) {
    return to_json(build_device_info());
}

Result<std::string> run_validate_device(const CommandContext& ctx) {
    for (std::string_view key : {"deviceId", "userToken", "drupalUrl"}) {
        auto value = string_arg(ctx, key);
        if (!value) return make_error(value.error());
    }
    return std::string("true");
}

Result<std::string> run_get_time_tracking_status(const CommandContext& ctx) {
    return json(get_time_tracking_status(*ctx.state.time_tracker)).dump();
}

Result<std::string> run_save_local_time_data(const CommandContext& ctx) {
    auto data = time_data_arg(ctx, "timeData");
    if (!data) return make_error(data.error());
    return to_json_result(ctx.state.time_store->save(*data));
}

Result<std::string> run_load_local_time_data(const CommandContext& ctx) {
    auto loaded = ctx.state.uploads->load_settled(
        std::chrono::duration_cast<std::chrono::milliseconds>(ctx.state.http_limits.total));
    if (!loaded) return make_error(loaded.error());
    if (!loaded->has_value()) return std::string("null");
    return to_compact_json(**loaded);
}

Result<std::string> run_sync_time_data(const CommandContext& ctx) {
    auto data = time_data_arg(ctx, "timeData");
    if (!data) return make_error(data.error());
    auto synced = sync_time_data(ctx.state, *data);
    if (!synced) return make_error(synced.error());
    return std::string(*synced ? "true" : "false");
}

Result<std::string> run_clear_app_cache(const CommandContext& ctx) {
    return to_json_result(clear_app_cache(ctx.windows));
}

Result<std::string> run_clear_local_storage(const CommandContext& ctx) {
    return to_json_result(clear_local_storage(*ctx.state.time_store, ctx.windows));
}

Result<std::string> run_get_learning_history(const CommandContext& ctx) {
    auto view = ctx.state.uploads->learning_history();
    if (!view) return make_error(view.error());
    return to_json(*view);
}

Result<std::string> run_clear_learning_history(const CommandContext& ctx) {
    return to_json_result(ctx.state.time_store->clear_learning_history());
}

Result<std::string> run_show_log_file(const CommandContext& ctx) {
    const auto file = current_log_file();
    if (!file) return make_error("Failed to show the log file: the log file is off");
    if (auto shown = ctx.state.show_in_file_manager(*file); !shown)
        return make_error("Failed to show the log file: " + shown.error());
    return std::string("null");
}

enum class Lane { quick, sync, load };

struct Command {
    std::string_view name;
    Result<std::string> (*run)(const CommandContext&);
    Lane lane;
};

// Names are compared in this order.
constexpr std::array<Command, 11> kCommands{{
    {"get_device_info", run_get_device_info, Lane::quick},
    {"validate_device", run_validate_device, Lane::quick},
    {"get_time_tracking_status", run_get_time_tracking_status, Lane::quick},
    {"save_local_time_data", run_save_local_time_data, Lane::quick},
    {"load_local_time_data", run_load_local_time_data, Lane::load},
    {"sync_time_data", run_sync_time_data, Lane::sync},
    {"clear_app_cache", run_clear_app_cache, Lane::quick},
    {"clear_local_storage", run_clear_local_storage, Lane::quick},
    // Beyond the eight: what the platform accepted, per day, for the dashboard's "Your learning
    // time", and the learner's "Clear history".
    {"get_learning_history", run_get_learning_history, Lane::quick},
    {"clear_learning_history", run_clear_learning_history, Lane::quick},
    // The device panel's "Show log file": the file in the learner's file manager, to send.
    {"show_log_file", run_show_log_file, Lane::quick},
}};

}  // namespace

std::string lane_full_error(std::string_view name) {
    return "command " + std::string(name) +
           " refused: too many calls are already waiting for the server";
}

CommandRouter::CommandRouter(AppState& state, shell::WindowFinder& windows, CommandLanes lanes)
    : state_(state),
      windows_(windows),
      quick_(lanes.quick_threads),
      syncs_(lanes.sync_threads, lanes.max_waiting_per_network_lane),
      loads_(lanes.load_threads, lanes.max_waiting_per_network_lane) {}

CommandRouter::~CommandRouter() {
    shut_down();
}

void CommandRouter::shut_down() {
    ended_ = true;
    // No call starts from here; then those waiting for the upload lane give up.
    quick_.close();
    syncs_.close();
    loads_.close();
    Uploads& uploads = *state_.uploads;
    uploads.close();
    quick_.stop();
    syncs_.stop();
    loads_.stop();
    // The turn in progress may be the program's own recorder's rather than a command's: it too
    // ends within the request limit.
    (void)uploads.drain(state_.http_limits.total + std::chrono::seconds(1));
}

bool CommandRouter::route(std::string_view name, json args, CommandReply reply) {
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        WorkerPool& lane = command.lane == Lane::sync   ? syncs_
                           : command.lane == Lane::load ? loads_
                                                        : quick_;
        // Shared between the task and a refusal: exactly one of them answers.
        auto answer = std::make_shared<CommandReply>(std::move(reply));
        const bool queued = lane.post([this, &command, args = std::move(args), answer] {
            const CommandContext ctx{state_, windows_, command.name, args};
            (*answer)(command.run(ctx));
        });
        if (!queued) {
            (*answer)(make_error(ended_ ? "command " + std::string(command.name) +
                                              " refused: the program is closing"
                                        : lane_full_error(command.name)));
        }
        return true;
    }
    return false;
}

}  // namespace sorvik
