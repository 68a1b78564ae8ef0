#include "shell/webkitgtk/gl_renderer.hpp"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

namespace sorvik::shell::gtk {
namespace {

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
    return EglProbe().renderer();
}

}  // namespace sorvik::shell::gtk
