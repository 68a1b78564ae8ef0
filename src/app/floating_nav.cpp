/*
 * Makes a page-loaded handler that runs the bar's script only in pages of the platform's origin.
 * It holds the window weakly, so it does not keep it alive.
 */
#include "app/floating_nav.hpp"

#include "app/page_scripts.hpp"

namespace sorvik {

std::function<void(const std::string&)> floating_nav_listener(std::weak_ptr<shell::Window> window,
                                                              std::string platform_origin,
                                                              std::string script) {
    return [window = std::move(window), origin = page_origin(platform_origin),
            script = std::move(script)](const std::string& uri) {
        // Without the empty test, an empty platform origin would equal that of any address whose
        // origin also comes out empty.
        if (script.empty() || origin.empty() || origin_of(uri) != origin) return;
        if (auto target = window.lock()) (void)target->evaluate_script(script);
    };
}

}  // namespace sorvik
