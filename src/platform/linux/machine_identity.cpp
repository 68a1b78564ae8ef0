// /etc/machine-id is a secret of the machine: handing it to a web service would let every
// program that sees it correlate the machine. systemd derives an application-specific id from
// it with a keyed hash instead, stable per machine and per application.
#include <systemd/sd-id128.h>

#include "platform/platform.hpp"

namespace sorvik::platform {
namespace {

// This client's application id (a random UUID made once; never change it, or every device's id
// changes with it): 0323dc39-66d2-4f63-be3d-e24018ae46e3.
constexpr sd_id128_t kApplicationId = {.bytes = {0x03, 0x23, 0xdc, 0x39, 0x66, 0xd2, 0x4f, 0x63,
                                                 0xbe, 0x3d, 0xe2, 0x40, 0x18, 0xae, 0x46, 0xe3}};

}  // namespace

std::optional<std::string> machine_identity() {
    sd_id128_t id;
    if (sd_id128_get_machine_app_specific(kApplicationId, &id) < 0) return std::nullopt;
    char text[SD_ID128_UUID_STRING_MAX];
    return std::string(sd_id128_to_uuid_string(id, text));
}

}  // namespace sorvik::platform
