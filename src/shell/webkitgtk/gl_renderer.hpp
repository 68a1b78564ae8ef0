// The name of the GL renderer a process on this display gets (GL_RENDERER of an OpenGL ES context
// made through EGL, as WebKit makes its own), or empty when no context can be made; or
// kOnlySoftwareDevices, without asking, when EGL lists no device but Mesa's software one.
#pragma once

#include <string>

namespace sorvik::shell::gtk {

// Any thread. Without a GPU a few milliseconds; with one, asking loads the driver (a few hundred
// milliseconds for some), so it runs beside the rest of the start-up.
std::string gl_renderer();

}  // namespace sorvik::shell::gtk
