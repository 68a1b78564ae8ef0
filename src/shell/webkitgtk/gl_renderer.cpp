#include "shell/webkitgtk/gl_renderer.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "shell/rendering_path.hpp"

namespace sorvik::shell::gtk {
namespace {

// EGL's extension lists are names separated by spaces; a name matches only as a whole word.
bool has_extension(const char* list, std::string_view name) {
    std::string_view rest(list ? list : "");
    while (!rest.empty()) {
        const auto end = std::min(rest.find(' '), rest.size());
        if (rest.substr(0, end) == name) return true;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

// True when EGL lists its devices and each one is Mesa's software device: no GPU anywhere, so the
// renderer can only be a software rasteriser. Listing the devices loads no driver; initialising a
// display to ask for the renderer's name loads Mesa's, which took 260-330 ms here. Unknown (no
// device enumeration, no device at all) counts as false, and the renderer is asked.
bool only_software_devices() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_EXT_device_enumeration") ||
        !has_extension(client, "EGL_EXT_device_query"))
        return false;
    const auto query_devices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    const auto device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!query_devices || !device_string) return false;
    std::array<EGLDeviceEXT, 16> devices{};
    EGLint count = 0;
    // A full list may have left a device out: ask the renderer then.
    if (!query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count) || count < 1 ||
        count >= static_cast<EGLint>(devices.size()))
        return false;
    for (EGLint i = 0; i < count; ++i)
        if (!has_extension(device_string(devices[static_cast<std::size_t>(i)], EGL_EXTENSIONS),
                           "EGL_MESA_device_software"))
            return false;
    return true;
}

// What eglInitialize opened, and the context and surface made on it, released in reverse order.
class EglProbe {
  public:
    EglProbe() : display_(eglGetDisplay(EGL_DEFAULT_DISPLAY)) {
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
            display_ = EGL_NO_DISPLAY;
            return;
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return;
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        if (!eglChooseConfig(display_, wanted, &config, 1, &found) || found < 1) return;
        const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, version);
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config, size);
        current_ = context_ != EGL_NO_CONTEXT && surface_ != EGL_NO_SURFACE &&
                   eglMakeCurrent(display_, surface_, surface_, context_);
    }
    ~EglProbe() {
        if (display_ == EGL_NO_DISPLAY) return;
        if (current_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        eglTerminate(display_);
        eglReleaseThread();
    }
    EglProbe(const EglProbe&) = delete;
    EglProbe& operator=(const EglProbe&) = delete;

    std::string renderer() const {
        if (!current_) return {};
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return name ? name : "";
    }

  private:
    EGLDisplay display_;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
    bool current_ = false;
};

}  // namespace

std::string gl_renderer() {
    if (only_software_devices()) return std::string(kOnlySoftwareDevices);
    return EglProbe().renderer();
}

}  // namespace sorvik::shell::gtk
