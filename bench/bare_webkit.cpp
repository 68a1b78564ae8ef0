// The floor the client is compared with: a bare WebKitGTK window loading a tiny page, nothing
// else.
#include "bare_window.hpp"

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* view = webkit_web_view_new();
    GtkWidget* window = bare_window_around(view);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><title>tiny</title><p>tiny page</p>", "about:blank");
    gtk_main();
    return 0;
}
