#pragma once

#include <string>

#include "app_state.hpp"
#include "device/device_info.hpp"
#include "net/http_client.hpp"
#include "result.hpp"
#include "time/time_records.hpp"
#include "time/time_store.hpp"

namespace sorvik {

// Where and as whom uploads go.
struct UploadTarget {
    std::string base_url;
    DeviceInfo device;
    net::HttpLimits limits;
};

// The sync_time_data command: uploads to "{base_url}/tauri/bulk-time-update", with the device
// header set and an Idempotency-Key, what of `time_data` the server does not have yet. True when
// the server accepted it (or there was nothing to send) and the store no longer holds it; false
// when the upload failed, with the reason on standard output.
//
// Exactly once: uploads take turns; each is written down before it is sent; one whose answer never
// came (the request limit, a lost connection) is sent again unchanged, under its key, before any
// newer time; a 2xx is success as soon as its status arrives.
Result<bool> sync_time_data(AppState& state, const LocalTimeData& time_data);
Result<bool> sync_time_data(TimeStore& store, const UploadTarget& target,
                            const LocalTimeData& time_data);

}  // namespace sorvik
