/*
 * Chooses the drawing path by looking for known software renderers in the GL renderer's name, and
 * words the line that reports the choice.
 */
#include "shell/rendering_path.hpp"

#include <algorithm>
#include <cctype>

namespace sorvik::shell {
namespace {

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    // The casts matter: std::tolower is undefined for a negative char other than EOF.
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

}  // namespace

RenderingPath rendering_path_for(std::string_view gl_renderer) {
    // Mesa's software rasterisers: llvmpipe, softpipe, and swrast, which names itself "Software
    // Rasterizer".
    constexpr std::string_view kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
    // kOnlySoftwareDevices needs its own comparison, as it contains none of the names in the list.
    if (gl_renderer.empty() || gl_renderer == kOnlySoftwareDevices) return RenderingPath::software;
    // A substring is enough, so a name with version details after "llvmpipe" still matches. An
    // unlisted name counts as a GPU.
    for (std::string_view name : kSoftware)
        if (contains_ignoring_case(gl_renderer, name)) return RenderingPath::software;
    return RenderingPath::gpu;
}

std::string rendering_path_line(RenderingPath path, std::string_view gl_renderer) {
    const std::string renderer = gl_renderer.empty() ? "no usable GL" : std::string(gl_renderer);
    return path == RenderingPath::software
               ? "Rendering: " + renderer + " draws in software: WebKit without accelerated compositing"
               : "Rendering: " + renderer + ": WebKit's default (accelerated compositing as WebKit decides)";
}

}  // namespace sorvik::shell
