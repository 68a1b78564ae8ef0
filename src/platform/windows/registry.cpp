/*
 * Opens a machine-wide key, copies a value's raw bytes out of it and turns those bytes into text
 * or a number. A step that fails gives an empty result, so callers chain the steps and stop at the
 * first gap. The converters read only the copied bytes and no longer need the key.
 */
#include "platform/windows/registry.hpp"

#include <cstring>
#include <string_view>

#include "platform/windows/win_text.hpp"

namespace sorvik::platform::windows {

std::unique_ptr<RegistryKey> open_machine_key(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<RegistryKey>(key);
}

std::optional<RegistryValue> read_value(const RegistryKey& key, const wchar_t* name) {
    RegistryValue value;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size);
    // The value may grow between the size query and the read; ask again until it fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        // After ERROR_MORE_DATA `size` holds the length the value needs now, so the next round
        // allocates that much.
        value.data.resize(size);
        status = RegQueryValueExW(key.get(), name, nullptr, &value.type,
                                  reinterpret_cast<BYTE*>(value.data.data()), &size);
        if (status == ERROR_SUCCESS) {
            value.data.resize(size);
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> registry_text(const RegistryValue& value) {
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_MULTI_SZ) {
        return std::nullopt;
    }
    // The division drops an odd last byte, leaving whole UTF-16 units.
    std::wstring units(value.data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(units.data(), value.data.data(), units.size() * sizeof(wchar_t));
    std::string text = narrow_lossy(units);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // The trailing NULs are gone by now, so a list stored as a, NUL, b, NUL, NUL becomes two lines
    // with no empty one after them.
    if (value.type == REG_MULTI_SZ) {
        for (char& c : text) {
            if (c == '\0') c = '\n';
        }
    }
    return text;
}

std::optional<DWORD> registry_dword(const RegistryValue& value) {
    if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD)) return std::nullopt;
    DWORD number = 0;
    std::memcpy(&number, value.data.data(), sizeof number);
    return number;
}

}  // namespace sorvik::platform::windows
