// One client per user session: the first start holds a named lock for its whole run; a second
// start finds the first one's window, brings it to the front and ends.
#pragma once

#include <memory>
#include <string>

#include <windows.h>

namespace sorvik::shell::webview2 {

class InstanceLock {
  public:
    // Takes the session's lock of that name; nothing when another process holds it.
    static std::unique_ptr<InstanceLock> take(const std::wstring& name);
    ~InstanceLock() { CloseHandle(mutex_); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

  private:
    explicit InstanceLock(HANDLE mutex) : mutex_(mutex) {}
    HANDLE mutex_;
};

// Brings the running client's window (of that class) to the front; false when it has none yet.
bool show_running_instance(const std::wstring& window_class);

}  // namespace sorvik::shell::webview2
