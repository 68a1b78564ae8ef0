#pragma once

#include "app_state.hpp"
#include "net/http_client.hpp"
#include "result.hpp"
#include "time/time_records.hpp"

namespace sorvik {

// The sync_time_data command: uploads the sessions to "{base_url}/tauri/bulk-time-update" with the
// device header set; true when the server accepted them (or there was nothing to send) and the
// store was cleared, false when the upload failed (the store is then untouched).
Result<bool> sync_time_data(AppState& state, const LocalTimeData& time_data,
                            const net::HttpLimits& limits = {});

}  // namespace sorvik
