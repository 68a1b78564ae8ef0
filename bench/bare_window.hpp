// The bare WebKitGTK window the benchmarks measure the client against: a top-level window around a
// web view, ending the main loop when destroyed and printing "loaded" on standard output when a
// page has finished loading (the benchmark waits for that line).
#pragma once

#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

inline GtkWidget* bare_window_around(GtkWidget* view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1000);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_FINISHED) {
                             std::puts("loaded");
                             std::fflush(stdout);
                         }
                     }),
                     nullptr);
    return window;
}
