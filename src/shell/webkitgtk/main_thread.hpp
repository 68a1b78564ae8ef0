// The GTK main thread: WebKit and GTK may only be called there.
#pragma once

#include <functional>
#include <thread>

namespace sorvik::shell::gtk {

class MainThread {
  public:
    // Constructed on the thread that runs the GTK event loop.
    MainThread() : id_(std::this_thread::get_id()) {}

    bool is_current() const { return std::this_thread::get_id() == id_; }

    // On the main thread the work runs at once. From any other thread it is queued on the default
    // main context and runs in the event loop: g_main_context_invoke alone would run it on the
    // calling thread whenever the loop happens not to own the context at that instant.
    void run(std::function<void()> work) const;

    // Always queued, even from the main thread: for work that must not run inside a signal
    // handler that is still on the stack.
    static void post(std::function<void()> work);

  private:
    std::thread::id id_;
};

}  // namespace sorvik::shell::gtk
