// The rendering path as a function of the GL renderer's name.
#include "shell/rendering_path.hpp"

#include <gtest/gtest.h>

namespace sorvik::shell {
namespace {

TEST(RenderingPath, SoftwareRasterisersAndNoGlTakeTheNonAcceleratedPath) {
    struct Case {
        // A bare pointer carries no length, so whatever the table puts here,
        // kOnlySoftwareDevices.data() included, has to end in a NUL.
        const char* renderer;
        RenderingPath path;
    };
    // Software names match in any letter case and inside a longer name, as "LLVMPIPE" and "Mesa
    // X11 swrast" show. "LLVM" alone must not decide it: the radeonsi name also contains "LLVM
    // 15.0.6" and still takes the gpu path.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", RenderingPath::software},
        {"softpipe", RenderingPath::software},
        {"Software Rasterizer", RenderingPath::software},
        {"Mesa X11 swrast", RenderingPath::software},
        {"LLVMPIPE", RenderingPath::software},
        {"", RenderingPath::software},  // no usable GL at all
        {kOnlySoftwareDevices.data(), RenderingPath::software},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RenderingPath::gpu},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)",
         RenderingPath::gpu},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", RenderingPath::gpu},
        {"virgl (Intel(R) UHD Graphics 630)", RenderingPath::gpu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        EXPECT_EQ(rendering_path_for(c.renderer), c.path);
    }
    // An empty name would leave a gap in the sentence, so the line says "no usable GL" in its
    // place.
    EXPECT_EQ(rendering_path_line(RenderingPath::software, ""),
              "Rendering: no usable GL draws in software: WebKit without accelerated compositing");
    EXPECT_EQ(rendering_path_line(RenderingPath::software, kOnlySoftwareDevices),
              "Rendering: Mesa's software device (EGL lists no GPU) draws in software: WebKit "
              "without accelerated compositing");
}

}  // namespace
}  // namespace sorvik::shell
