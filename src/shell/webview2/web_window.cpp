#include "shell/webview2/web_window.hpp"

#include <shobjidl.h>

#include <algorithm>
#include <utility>

#include "log.hpp"
#include "platform/windows/win_text.hpp"
#include "shell/local_origin.hpp"
#include "shell/webview2/handler.hpp"
#include "shell/webview2/load_failure_codes.hpp"

namespace sorvik::shell::webview2 {
namespace {

// The input poll's timer; one-shot timers take ids from 100 up.
constexpr UINT_PTR kInputTimer = 2;
// Input is looked for once a second while the window is active: the learning-time recorder
// counts whole seconds and takes at most one input a second anyway.
constexpr UINT kInputPollMs = 1000;

constexpr DWORD kDecorations = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

HICON icon_from_png(std::string_view png, int size) {
    if (png.empty()) return nullptr;
    // Icons may hold PNG data since Windows Vista; the bytes are read, not kept.
    return CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(png.data())),
                                    static_cast<DWORD>(png.size()), TRUE, 0x00030000, size, size,
                                    LR_DEFAULTCOLOR);
}

// The program's own icon resource when it has one (every size, sharp at any scale), else the
// window icon compiled into the program.
HICON class_icon(std::string_view png, int metric_x, int metric_y) {
    const int width = GetSystemMetrics(metric_x);
    const int height = GetSystemMetrics(metric_y);
    if (auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                                   IMAGE_ICON, width, height, LR_DEFAULTCOLOR)))
        return icon;
    return icon_from_png(png, width);
}

RECT frame_for_client(int width, int height, DWORD style, UINT dpi) {
    RECT frame{0, 0, MulDiv(width, static_cast<int>(dpi), 96), MulDiv(height, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
    return frame;
}

}  // namespace

Result<void> WebView2Window::register_class(const std::wstring& class_name, std::string_view icon_png) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &WebView2Window::window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.hIcon = class_icon(icon_png, SM_CXICON, SM_CYICON);
    window_class.hIconSm = class_icon(icon_png, SM_CXSMICON, SM_CYSMICON);
    window_class.lpszClassName = class_name.c_str();
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return make_error("Could not register the window class: " +
                          platform::windows::last_error_text());
    return {};
}

Result<std::shared_ptr<WebView2Window>> WebView2Window::create(const std::wstring& class_name,
                                                               const WindowSpec& spec,
                                                               std::shared_ptr<UiThread> ui) {
    const DWORD style = spec.decorated ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_THICKFRAME);
    const RECT frame = frame_for_client(spec.width, spec.height, style, GetDpiForSystem());
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centred on the work area of the primary monitor, as far as it fits.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + std::max(0, (static_cast<int>(work.right - work.left) - width) / 2);
    const int y = work.top + std::max(0, (static_cast<int>(work.bottom - work.top) - height) / 2);

    HWND hwnd = CreateWindowExW(0, class_name.c_str(), wide(spec.title).c_str(), style, x, y, width,
                                height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
        return make_error("Could not create the window: " + platform::windows::last_error_text());
    std::shared_ptr<WebView2Window> window(new WebView2Window(hwnd, std::move(ui)));
    window->self_ = window;
    window->min_size_ = {spec.min_width, spec.min_height};
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
    return window;
}

void WebView2Window::show(const WindowSpec& spec) {
    ShowWindow(hwnd_, spec.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

Result<void> WebView2Window::attach(ComPtr<ICoreWebView2Controller> controller) {
    if (!alive()) return make_error("the window is closed");
    ComPtr<ICoreWebView2> webview;
    if (const HRESULT got = controller->get_CoreWebView2(webview.GetAddressOf()); FAILED(got) || !webview)
        return make_error("The WebView2 controller has no webview: " + hresult_text(got));
    controller_ = std::move(controller);
    webview_ = std::move(webview);
    fit_webview();
    if (GetActiveWindow() == hwnd_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

    // The handlers hold the window weakly: the webview, which holds them, is closed with it.
    const std::weak_ptr<WebView2Window> weak = weak_from_this();
    EventRegistrationToken token{};
    webview_->add_ContentLoading(
        make_handler<ICoreWebView2ContentLoadingEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
                auto self = weak.lock();
                if (!self || !self->alive()) return;
                ++self->document_;
                UINT64 navigation = 0;
                args->get_NavigationId(&navigation);
                self->committed_navigation_ = navigation;
                self->has_committed_navigation_ = true;
                self->deliver_page_committed(self->current_address());
            })
            .Get(),
        &token);
    webview_->add_NavigationCompleted(
        make_handler<ICoreWebView2NavigationCompletedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                auto self = weak.lock();
                if (!self || !self->alive()) return;
                // Whatever the outcome, the first page is up, or will not come.
                self->first_paint_reached();
                UINT64 navigation = 0;
                args->get_NavigationId(&navigation);
                self->navigation_completed(navigation, args);
                // A load finished: the navigation whose document committed (a page, or the
                // runtime's error page). A cancelled navigation or a download showed nothing.
                if (!self->has_committed_navigation_ || navigation != self->committed_navigation_)
                    return;
                self->has_committed_navigation_ = false;
                self->deliver_page_loaded(self->current_address());
            })
            .Get(),
        &token);
    // Every navigation of the top frame, the program's own loads and redirects included.
    webview_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                auto self = weak.lock();
                RuntimeText uri;
                if (!self || !self->alive() || FAILED(args->get_Uri(uri.put()))) return;
                // Where it goes now, redirects included: what a failure names.
                args->get_NavigationId(&self->started_navigation_);
                self->started_address_ = uri.utf8();
                if (!self->top_frame_may_show(self->started_address_)) args->put_Cancel(TRUE);
            })
            .Get(),
        &token);
    // window.close() in the page is a close request like any other.
    webview_->add_WindowCloseRequested(
        make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
            [hwnd = hwnd_](ICoreWebView2*, IUnknown*) { PostMessageW(hwnd, WM_CLOSE, 0, 0); })
            .Get(),
        &token);
    webview_->add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                auto self = weak.lock();
                if (self && self->alive() && args) self->process_failed(args);
            })
            .Get(),
        &token);
    if (auto audible = query<ICoreWebView2_8>(webview_.Get())) {
        audible->add_IsDocumentPlayingAudioChanged(
            make_handler<ICoreWebView2IsDocumentPlayingAudioChangedEventHandler>(
                [weak](ICoreWebView2* sender, IUnknown*) {
                    auto self = weak.lock();
                    auto view = query<ICoreWebView2_8>(sender);
                    if (!self || !self->alive() || !view) return;
                    BOOL playing = FALSE;
                    view->get_IsDocumentPlayingAudio(&playing);
                    self->deliver_audio_playing(playing != FALSE);
                })
                .Get(),
            &token);
    }
    return {};
}

std::string WebView2Window::current_address() const {
    if (!webview_) return {};
    RuntimeText source;
    if (FAILED(webview_->get_Source(source.put()))) return {};
    return source.utf8();
}

Result<void> WebView2Window::evaluate_script(std::string script) {
    return on_main([script = std::move(script)](WebView2Window& self) {
        if (self.webview_) self.webview_->ExecuteScript(wide(script).c_str(), nullptr);
    });
}

Result<void> WebView2Window::load(std::string uri) {
    return on_main([uri = std::move(uri)](WebView2Window& self) {
        if (self.webview_) self.webview_->Navigate(wide(uri).c_str());
    });
}

Result<void> WebView2Window::set_always_on_top(bool on) {
    return on_main([on](WebView2Window& self) {
        SetWindowPos(self.hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    });
}

Result<void> WebView2Window::set_decorations(bool on) {
    return on_main([on](WebView2Window& self) {
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(self.hwnd_, GWL_STYLE));
        const DWORD wanted = on ? ((style & ~WS_POPUP) | kDecorations)
                                : ((style & ~kDecorations) | WS_POPUP | WS_THICKFRAME);
        if (wanted == style) return;
        SetWindowLongPtrW(self.hwnd_, GWL_STYLE, static_cast<LONG_PTR>(wanted));
        SetWindowPos(self.hwnd_, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

Result<void> WebView2Window::set_skip_taskbar(bool skip) {
    return on_main([skip](WebView2Window& self) {
        if (skip == self.skipping_taskbar_) return;
        ComPtr<ITaskbarList> taskbar;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList,
                                    reinterpret_cast<void**>(taskbar.GetAddressOf()))) ||
            FAILED(taskbar->HrInit()))
            return;
        if (SUCCEEDED(skip ? taskbar->DeleteTab(self.hwnd_) : taskbar->AddTab(self.hwnd_)))
            self.skipping_taskbar_ = skip;
    });
}

void WebView2Window::after(std::chrono::milliseconds delay, std::function<void()> then) {
    const UINT_PTR timer = next_timer_++;
    timers_.emplace(timer, std::move(then));
    // The message loop runs on meanwhile.
    SetTimer(hwnd_, timer, static_cast<UINT>(delay.count()), nullptr);
}

void WebView2Window::after_first_paint(std::chrono::milliseconds at_most, std::function<void()> then) {
    post([self = shared_from_this(), at_most, then = std::move(then)]() mutable {
        if (!self->alive()) return;
        // Whichever comes first, the first finished navigation or the time limit, runs it.
        auto once = std::make_shared<std::function<void()>>(std::move(then));
        const UINT_PTR timer = self->next_timer_;
        self->after(at_most, [once] {
            if (*once) std::exchange(*once, nullptr)();
        });
        self->first_paint_waits_.push_back({timer, std::move(once)});
        if (self->painted_) self->first_paint_reached();
    });
}

void WebView2Window::first_paint_reached() {
    painted_ = true;
    auto waits = std::move(first_paint_waits_);
    first_paint_waits_.clear();
    for (auto& wait : waits) {
        KillTimer(hwnd_, wait.timer);
        timers_.erase(wait.timer);
        // From the queue, once the event that ended the wait is off the stack.
        ui_->post([self = shared_from_this(), once = std::move(wait.then)] {
            if (self->alive() && *once) std::exchange(*once, nullptr)();
        });
    }
}

void WebView2Window::navigation_completed(UINT64 navigation,
                                          ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = TRUE;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (FAILED(args->get_IsSuccess(&success)) || success) return;
    args->get_WebErrorStatus(&status);
    // The runtime's own error page is off (application.cpp): where the program shows no notice,
    // the page stays as the runtime left it.
    (void)deliver_load_failed(
        navigation == started_navigation_ ? started_address_ : current_address(),
        load_failure_of(status));
}

void WebView2Window::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) return;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        // The runtime has closed this webview for good; only a new environment and controller
        // would show pages again (not done: see docs/windows-shell.md).
        log_line("WebView2 browser process ended: the window shows no pages any more");
        return;
    }
    // Only the top document's process takes the page with it. The others (a frame's, the GPU's,
    // a utility's) the runtime starts again by itself; an unresponsive page is not an ended one.
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return;
    WindowEvent event{WindowEventKind::PageProcessEnded};
    COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
    if (auto detailed = query<ICoreWebView2ProcessFailedEventArgs2>(args)) detailed->get_Reason(&reason);
    switch (reason) {
        case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY:
            event.process_end = PageProcessEnd::MemoryLimit;
            break;
        case COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED:
            event.process_end = PageProcessEnd::Ended;
            break;
        default:
            event.process_end = PageProcessEnd::Crashed;
            break;
    }
    event.address = current_address();
    deliver_window_event(event);
}

void WebView2Window::fit_webview() {
    if (!controller_) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    controller_->put_Bounds(client);
}

void WebView2Window::poll_input() {
    LASTINPUTINFO input{};
    input.cbSize = sizeof input;
    if (!GetLastInputInfo(&input) || input.dwTime == last_input_tick_) return;
    last_input_tick_ = input.dwTime;
    // The system's last input is the session's; it was the learner's in this window only if
    // this window is the one in front. Input a program makes is input too, but no page can make
    // any: page scripts reach only the page.
    if (GetForegroundWindow() != hwnd_) return;
    deliver_user_input();
}

void WebView2Window::destroyed() {
    KillTimer(hwnd_, kInputTimer);
    window_destroyed();
    // The runtime's objects go here, on the UI thread, whoever holds this object last.
    if (controller_) controller_->Close();
    webview_.Reset();
    controller_.Reset();
    first_paint_waits_.clear();
    timers_.clear();
}

LRESULT CALLBACK WebView2Window::window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<WebView2Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, w, l);
    // A handler may let go of the last other owner.
    const auto keep = self->shared_from_this();
    return self->handle(message, w, l);
}

LRESULT WebView2Window::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_ACTIVATE: {
            const LRESULT result = DefWindowProcW(hwnd_, message, w, l);
            if (LOWORD(w) != WA_INACTIVE) {
                if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
                // Input from here on: what came before went to another window (the activation
                // itself is reported as the focus event below).
                LASTINPUTINFO input{};
                input.cbSize = sizeof input;
                if (GetLastInputInfo(&input)) last_input_tick_ = input.dwTime;
                SetTimer(hwnd_, kInputTimer, kInputPollMs, nullptr);
                deliver_window_event({WindowEventKind::Focused});
            } else {
                KillTimer(hwnd_, kInputTimer);
                deliver_window_event({WindowEventKind::Blurred});
            }
            return result;
        }
        case WM_SETFOCUS:
            // The page takes the keyboard, not the frame around it.
            if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            return 0;
        case WM_SIZE: {
            const bool minimized = w == SIZE_MINIMIZED;
            // A minimised page needs no drawing; the runtime then spends nothing on it.
            if (controller_) controller_->put_IsVisible(minimized ? FALSE : TRUE);
            if (minimized) return 0;
            fit_webview();
            const int width = LOWORD(l), height = HIWORD(l);
            if (width != last_rect_.right || height != last_rect_.bottom) {
                last_rect_.right = width;
                last_rect_.bottom = height;
                deliver_window_event({WindowEventKind::Resized});
            }
            return 0;
        }
        case WM_MOVE: {
            if (IsIconic(hwnd_)) return 0;
            if (controller_) controller_->NotifyParentWindowPositionChanged();
            const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
            if (x != last_rect_.left || y != last_rect_.top) {
                last_rect_.left = x;
                last_rect_.top = y;
                deliver_window_event({WindowEventKind::Moved});
            }
            return 0;
        }
        case WM_GETMINMAXINFO: {
            const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
            const RECT frame = frame_for_client(min_size_.cx, min_size_.cy, style, GetDpiForWindow(hwnd_));
            auto* limits = reinterpret_cast<MINMAXINFO*>(l);
            limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(l);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            if (hold_close_request()) return 0;
            break;
        case WM_TIMER: {
            if (w == kInputTimer) {
                poll_input();
                return 0;
            }
            KillTimer(hwnd_, w);
            if (auto timer = timers_.find(w); timer != timers_.end()) {
                auto then = std::move(timer->second);
                timers_.erase(timer);
                then();
            }
            return 0;
        }
        case WM_DESTROY:
            destroyed();
            return 0;
        case WM_NCDESTROY: {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            // The caller (window_proc) still holds a reference for the rest of this message.
            self_.reset();
            break;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, w, l);
}

}  // namespace sorvik::shell::webview2
