// A private X display for the window tests: Xvfb on a free display number, optionally with the
// openbox window manager (a real maximise, and focus that moves between windows).
#pragma once

#include <sys/types.h>
#include <string>

namespace sorvik::test {

class XDisplay {
  public:
    explicit XDisplay(bool window_manager);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N"
    pid_t server_pid() const { return server_; }  // Xvfb, whose work counts in benchmarks

  private:
    std::string name_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
};

}  // namespace sorvik::test
