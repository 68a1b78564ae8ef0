// The device record of this run, and the clean-up of the data folder that must come before it.
#pragma once

#include "device/device_info.hpp"

namespace sorvik {

// Clears from the data folder what writes cut off by a crash left behind, then builds the device
// record: before anything of this run writes there.
DeviceInfo prepare_device_record();

}  // namespace sorvik
