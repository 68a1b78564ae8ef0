/*
 * Returns the registry's MachineGuid as UTF-8 text, or nothing as soon as the key, the value or
 * its text type fails.
 */
#include "platform/platform.hpp"
#include "platform/windows/registry.hpp"

namespace sorvik::platform {

std::optional<std::string> machine_identity() {
    const auto key = windows::open_machine_key(L"SOFTWARE\\Microsoft\\Cryptography");
    if (!key) return std::nullopt;
    const auto value = windows::read_value(*key, L"MachineGuid");
    if (!value) return std::nullopt;
    return windows::registry_text(*value);
}

}  // namespace sorvik::platform
