/*
 * Runs a closure on the GTK main thread: directly when already there, otherwise through a one-shot
 * source on the default main context, which owns a heap copy of the closure and frees it
 * afterwards.
 */
#include "shell/webkitgtk/main_thread.hpp"

#include <glib.h>

namespace sorvik::shell::gtk {
namespace {

gboolean run_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void MainThread::run(std::function<void()> work) const {
    if (is_current()) {
        work();
        return;
    }
    post(std::move(work));
}

void MainThread::post(std::function<void()> work) {
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority, behind input and redraws.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)),
                          destroy_work);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace sorvik::shell::gtk
