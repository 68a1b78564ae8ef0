#include "shell/webview2/single_instance.hpp"

namespace sorvik::shell::webview2 {

std::unique_ptr<InstanceLock> InstanceLock::take(const std::wstring& name) {
    // "Local\": this user's session only; other users on the machine run clients of their own.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (!mutex) return nullptr;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(mutex));
}

bool show_running_instance(const std::wstring& window_class) {
    HWND running = FindWindowW(window_class.c_str(), nullptr);
    if (!running) return false;
    if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
    // A process the learner just started may hand the foreground on.
    SetForegroundWindow(running);
    return true;
}

}  // namespace sorvik::shell::webview2
