/*
 * Describes the main window as plain values from build constants, fixed sizes and an embedded
 * icon, for a shell backend to carry out.
 */
#include "app/client_window.hpp"

#include <span>

#include "embedded_file.hpp"
#include "shell/local_origin.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> window_icons();
}

namespace sorvik {

shell::WindowSpec client_window_spec() {
    shell::WindowSpec spec;
    spec.label = std::string(config::kMainWindowLabel);
    spec.title = std::string(config::kWindowTitle);
    spec.width = 1600;
    spec.height = 1000;
    spec.min_width = 1400;
    spec.min_height = 800;
    // The width and height above therefore apply once the window is restored.
    spec.maximized = true;
    spec.decorated = true;
    const EmbeddedFile* icon = find_embedded(embedded::window_icons(), "/32x32.png");
    // The lookup gives null when the icon is not embedded.
    spec.icon_png = icon ? icon->bytes : std::string_view();
    spec.start_url = std::string(shell::kLocalOrigin) + "/";
    return spec;
}

}  // namespace sorvik
