#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

#include "platform/platform.hpp"

namespace sorvik::platform {
namespace {

using ProcessPrngFn = BOOL(WINAPI*)(PBYTE data, SIZE_T size);

// ProcessPrng is the source the system's own libraries use and cannot fail, but it is exported
// only by bcryptprimitives.dll on Windows 10 and later; loaded from System32 only, so a DLL planted
// next to the program is never picked up. Resolved once: the DLL stays loaded for the process.
ProcessPrngFn process_prng() {
    static const ProcessPrngFn fn = [] {
        HMODULE dll =
            LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (dll == nullptr) return ProcessPrngFn{};
        return reinterpret_cast<ProcessPrngFn>(
            reinterpret_cast<void*>(GetProcAddress(dll, "ProcessPrng")));
    }();
    return fn;
}

}  // namespace

bool fill_random(std::span<std::byte> out) {
    auto* data = reinterpret_cast<PUCHAR>(out.data());
    if (const auto prng = process_prng()) return prng(data, out.size()) != FALSE;
    // BCryptGenRandom takes a 32-bit length.
    for (std::size_t done = 0; done < out.size();) {
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
        if (!BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, data + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return false;
        }
        done += chunk;
    }
    return true;
}

}  // namespace sorvik::platform
