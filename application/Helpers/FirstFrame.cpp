#include "application/Helpers/FirstFrame.hpp"

#include "services/Helpers/ErrorBoundary.hpp"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace Tavrin::Helpers {

namespace {

using Work = std::function<void()>;

void free_work(gpointer work, GClosure*) { delete static_cast<Work*>(work); }

// The work leaves its holder before the handler goes, which frees the holder.
Work take(gpointer instance, gpointer work) {
    Work todo = std::move(*static_cast<Work*>(work));
    g_signal_handlers_disconnect_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, work);
    return todo;
}

void painted(GdkFrameClock* clock, gpointer work) {
    // A turn of its own, right after the frame's: in the frame's turn the work and that frame's
    // layout and drawing stalled the loop for as long as all of them together.
    if (Work todo = take(clock, work)) Glib::signal_idle().connect_once(std::move(todo), Glib::PRIORITY_DEFAULT);
}

void after_next_paint(GtkWidget* widget, Work work) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock) return work();
    // Until the frame is painted the handler is watched by the widget, as g_signal_connect_object
    // does: gone with it; from then to its turn a weak reference tells.
    std::shared_ptr<GWeakRef> ref(new GWeakRef, [](GWeakRef* r) {
        g_weak_ref_clear(r);
        delete r;
    });
    g_weak_ref_init(ref.get(), widget);
    work = [ref, work = std::move(work)] {
        const std::unique_ptr<GObject, void (*)(gpointer)> alive(G_OBJECT(g_weak_ref_get(ref.get())), g_object_unref);
        if (alive) work();
    };
    GClosure* closure = g_cclosure_new(G_CALLBACK(guarded<painted>), new Work(std::move(work)), free_work);
    g_object_watch_closure(G_OBJECT(widget), closure);
    g_signal_connect_closure(clock, "after-paint", closure, FALSE);
    gtk_widget_queue_draw(widget);
}

void realized(GtkWidget* widget, gpointer work) { after_next_paint(widget, take(widget, work)); }

} // namespace

void after_first_frame(GtkWidget* widget, std::function<void()> work) {
    if (gtk_widget_get_realized(widget)) return after_next_paint(widget, std::move(work));
    g_signal_connect_data(widget, "realize", G_CALLBACK(guarded<realized>), new Work(std::move(work)), free_work,
                          GConnectFlags(0));
}

} // namespace Tavrin::Helpers
