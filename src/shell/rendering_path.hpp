// Which way the webview draws. Where GL is a software rasteriser, WebKit's GL compositor costs about
// twice what WebKit's own CPU drawing costs, holds some 150 MB more, and every frame it makes passes
// through the X server, which then works as hard again: there the client asks for the
// non-accelerated path. With a real GPU, WebKit's default stays.
#pragma once

#include <string>
#include <string_view>

namespace sorvik::shell {

enum class RenderingPath { gpu, software };

// Stands for the renderer's name where EGL lists no device but Mesa's software one: no GPU at all.
inline constexpr std::string_view kOnlySoftwareDevices = "Mesa's software device (EGL lists no GPU)";

// From the GL renderer's name (GL_RENDERER); empty when no GL context could be made at all.
RenderingPath rendering_path_for(std::string_view gl_renderer);

// The line printed once at start-up: the decision and the renderer's name.
std::string rendering_path_line(RenderingPath path, std::string_view gl_renderer);

}  // namespace sorvik::shell
