// The UI thread of the WebView2 backend: the single-threaded COM apartment in which every
// WebView2 object lives and every window message is handled. Other threads hand their work over
// here, the one way they reach it. The queue is a message-only window, so work still runs while a
// modal loop (a window being dragged, a message box) pumps messages, where thread messages would
// be lost.
//
// Thread-safety: post() and run() from any thread; the rest on the UI thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <windows.h>

#include "result.hpp"

namespace sorvik::shell::webview2 {

class UiThread : public std::enable_shared_from_this<UiThread> {
  public:
    // On the thread that will run the message loop.
    static Result<std::shared_ptr<UiThread>> create();
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    bool is_current() const { return GetCurrentThreadId() == thread_; }

    // Runs `work` on the UI thread: at once when called there, else from the message loop.
    void run(std::function<void()> work);
    // Always from the message loop, even from the UI thread: for work that must not run inside a
    // handler that is still on the stack.
    void post(std::function<void()> work);
    // UI thread. Drops what is queued; later work is dropped as it comes. The work must not hold
    // WebView2 objects: it is destroyed where it is dropped.
    void close();

  private:
    explicit UiThread(HWND queue_window) : window_(queue_window), thread_(GetCurrentThreadId()) {}
    static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
    void drain();

    HWND window_;
    const DWORD thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;  // under mutex_
    bool woken_ = false;                       // under mutex_: a wake-up message is on its way
    bool closed_ = false;                      // under mutex_
};

}  // namespace sorvik::shell::webview2
