#include "app/device_record.hpp"

#include <cstddef>
#include <string>

#include "data_dir.hpp"
#include "log.hpp"

namespace sorvik {

DeviceInfo prepare_device_record() {
    // Nothing of this run has written to the data folder yet. This runs on the main thread, which
    // dispatches the page's commands, before the first of them (before the window opens, or in the
    // setup hook), and the platform-page recorder starts later. A second start that hands over to
    // the running client never gets here.
    if (const auto folder = app_data_dir()) {
        if (const std::size_t removed = remove_interrupted_writes(*folder); removed > 0)
            log_line("Files left by interrupted writes removed: " + std::to_string(removed));
    }
    return build_device_info();
}

}  // namespace sorvik
