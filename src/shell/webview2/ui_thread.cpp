/*
 * Runs tasks posted from any thread on the thread that called create, in posting order, by way of
 * a message-only window. Posting appends to a queue under the mutex and sends a wake message; the
 * window procedure receives it and drains the queue, so that thread must keep pumping messages.
 * Closing discards tasks that have not started and destroys the window, which Windows permits only
 * on the thread that created it.
 */
#include "shell/webview2/ui_thread.hpp"

#include "platform/windows/win_text.hpp"

namespace sorvik::shell::webview2 {
namespace {

constexpr UINT kWake = WM_APP + 1;
constexpr const wchar_t* kQueueClass = L"SorvikUiQueue";

}  // namespace

Result<std::shared_ptr<UiThread>> UiThread::create() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &UiThread::window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kQueueClass;
    // The class belongs to the process, so a later queue finds it registered already and uses it
    // as it is.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return make_error("Could not register the UI queue: " + platform::windows::last_error_text());
    HWND window = CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return make_error("Could not create the UI queue: " + platform::windows::last_error_text());
    std::shared_ptr<UiThread> ui(new UiThread(window));
    // The window keeps a bare pointer and no ownership; close() clears it.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ui.get()));
    return ui;
}

UiThread::~UiThread() {
    close();
}

// On the UI thread the work runs before this returns, ahead of tasks already queued. The mutex is
// released first, so the work may itself post or close.
void UiThread::run(std::function<void()> work) {
    if (is_current()) {
        bool closed;
        {
            std::lock_guard lock(mutex_);
            closed = closed_;
        }
        if (!closed) work();
        return;
    }
    post(std::move(work));
}

void UiThread::post(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(work));
    // One wake-up serves the whole queue: of three posts before a drain, the first sends the
    // message and the other two return here.
    if (woken_) return;
    woken_ = true;
    // The window lives until close(), which takes this lock first.
    PostMessageW(window_, kWake, 0, 0);
}

void UiThread::close() {
    // Declared outside the locked block so that discarded tasks are destroyed after the mutex is
    // released; a destructor among their captures could call back into this object.
    std::deque<std::function<void()>> dropped;
    HWND window = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        dropped.swap(queue_);
        window = window_;
        window_ = nullptr;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void UiThread::drain() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole queue and clearing the flag under one lock means a post arriving later
        // sends a fresh wake-up.
        work.swap(queue_);
        woken_ = false;
    }
    // Work queued while this runs waits for the next wake-up, so a task that posts itself again
    // never starves the window's own messages.
    while (!work.empty()) {
        {
            // Checked before each task because an earlier one may have closed the queue; the rest
            // of the batch is then dropped.
            std::lock_guard lock(mutex_);
            if (closed_) return;
        }
        auto next = std::move(work.front());
        work.pop_front();
        next();
    }
}

LRESULT CALLBACK UiThread::window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kWake) {
        if (auto* self = reinterpret_cast<UiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            // The work may let go of the last other owner.
            const auto keep = self->shared_from_this();
            self->drain();
        }
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace sorvik::shell::webview2
