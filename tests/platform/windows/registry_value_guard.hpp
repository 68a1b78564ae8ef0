// Sets a registry value for one test and puts back what was there before (or removes it).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/registry.hpp"

namespace sorvik::test {

// Reads the old value once, in the constructor, and puts it back in the destructor, so a guard has
// to live as long as the code under test uses the value. Copying is deleted because two copies
// would each restore on their own.
class RegistryValueGuard {
  public:
    RegistryValueGuard(HKEY root, std::wstring key, std::wstring name)
        : root_(root), key_(std::move(key)), name_(std::move(name)) {
        HKEY handle = nullptr;
        // Every open in this class asks for the 64-bit view, so a 32-bit build saves, sets and
        // restores the same value.
        if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) ==
            ERROR_SUCCESS) {
            platform::windows::RegistryKey owner(handle);
            // If the key cannot be opened, saved_ stays empty and the destructor removes the value
            // instead of writing one.
            saved_ = platform::windows::read_value(owner, name_.c_str());
        }
    }
    ~RegistryValueGuard() {
        if (saved_) {
            set_raw(saved_->type, saved_->data.data(), saved_->data.size());
        } else {
            // Deletes the value alone; a key that set_raw created stays behind.
            remove();
        }
    }
    RegistryValueGuard(const RegistryValueGuard&) = delete;
    RegistryValueGuard& operator=(const RegistryValueGuard&) = delete;

    // UTF-16 units as given, embedded NULs and lone surrogates included; no terminator is added.
    bool set_units(DWORD type, std::wstring_view units) {
        // The registry counts bytes, not characters: three UTF-16 units are passed as 6.
        return set_raw(type, units.data(), units.size() * sizeof(wchar_t));
    }
    bool set_dword(DWORD value) { return set_raw(REG_DWORD, &value, sizeof value); }
    void remove() {
        HKEY handle = nullptr;
        if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &handle) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(handle, name_.c_str());
            RegCloseKey(handle);
        }
    }

  private:
    bool set_raw(DWORD type, const void* data, std::size_t size) {
        HKEY handle = nullptr;
        // Opens the key or creates it, missing parents included, so a test can set a value under a
        // key that did not exist.
        if (RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            nullptr, &handle, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        // The result is kept in a variable so that the handle is closed on failure too.
        const bool ok =
            RegSetValueExW(handle, name_.c_str(), 0, type, static_cast<const BYTE*>(data),
                           static_cast<DWORD>(size)) == ERROR_SUCCESS;
        RegCloseKey(handle);
        return ok;
    }

    HKEY root_;
    std::wstring key_;
    std::wstring name_;
    std::optional<platform::windows::RegistryValue> saved_;
};

}  // namespace sorvik::test
