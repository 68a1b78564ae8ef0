// The name of the GL renderer a process on this display gets (GL_RENDERER of an OpenGL ES context
// made through EGL, as WebKit makes its own), or empty when no context can be made.
#pragma once

#include <string>

namespace sorvik::shell::gtk {

// Any thread; takes a few milliseconds (the driver loads), so it can run beside the rest of the
// start-up.
std::string gl_renderer();

}  // namespace sorvik::shell::gtk
