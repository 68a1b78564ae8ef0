// Reading values from the registry, with the key closed on every path.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvik::platform::windows {

class RegistryKey {
  public:
    explicit RegistryKey(HKEY key) : key_(key) {}
    ~RegistryKey() { RegCloseKey(key_); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY get() const { return key_; }

  private:
    HKEY key_;
};

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<std::byte> data;
};

// A key under HKEY_LOCAL_MACHINE opened for KEY_READ in the 64-bit view (also from a 32-bit
// process); null when it cannot be opened.
std::unique_ptr<RegistryKey> open_machine_key(const wchar_t* path);

// The raw value; nothing when it is missing or cannot be read.
std::optional<RegistryValue> read_value(const RegistryKey& key, const wchar_t* name);

// The text of a REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ value: UTF-16 decoded with U+FFFD for
// ill-formed units, trailing NULs removed, and in REG_MULTI_SZ every remaining NUL turned into a
// line feed. Nothing for any other type.
std::optional<std::string> registry_text(const RegistryValue& value);

// The number of a REG_DWORD value; nothing for any other type or size.
std::optional<DWORD> registry_dword(const RegistryValue& value);

}  // namespace sorvik::platform::windows
