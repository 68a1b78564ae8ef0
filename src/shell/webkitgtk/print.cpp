#include "shell/webkitgtk/print.hpp"

#include <gdk/gdkkeysyms.h>

#include "log.hpp"
#include "shell/print_rule.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {
namespace {

std::string page_to_print(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

// FALSE lets WebKit's own handler run the print dialog, parented to the window.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer data) {
    const std::string uri = page_to_print(view);
    if (page_prints(uri, *static_cast<std::string*>(data))) return FALSE;
    log_line(print_refused_line(uri));
    return TRUE;
}

// Runs after WebKit's handler, which hands every key to the page first and passes on here only
// what the page did not take (a page that uses Ctrl+P for itself keeps it).
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK || (event->keyval != GDK_KEY_p && event->keyval != GDK_KEY_P))
        return FALSE;
    auto* view = WEBKIT_WEB_VIEW(widget);
    if (!page_prints(page_to_print(view), *static_cast<std::string*>(data))) return FALSE;
    // Once the key's handling is over: the dialog runs a loop of its own until it closes.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* view = static_cast<WebKitWebView*>(data);
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
            auto operation = adopt(webkit_print_operation_new(view));
            webkit_print_operation_run_dialog(
                operation.get(), gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(view), g_object_unref);
    return TRUE;
}

}  // namespace

void print_platform_pages(WebKitWebView* view, std::string platform_origin) {
    const auto forget = [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); };
    g_signal_connect_data(view, "print", G_CALLBACK(on_print), new std::string(platform_origin),
                          forget, GConnectFlags{});
    g_signal_connect_data(view, "key-press-event", G_CALLBACK(on_key_press),
                          new std::string(std::move(platform_origin)), forget, G_CONNECT_AFTER);
}

}  // namespace sorvik::shell::gtk
