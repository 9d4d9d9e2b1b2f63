/*
 * Finds the window around a widget by testing the widget itself first and then the root of its
 * widget tree, since a root need not be a window.
 */
#include "application/Helpers/WindowOf.hpp"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace Tavrin::Helpers {

Gtk::Window* window_of(Gtk::Widget* widget) {
    if (!widget) return nullptr;
    GtkWidget* w = widget->gobj();
    if (GTK_IS_WINDOW(w)) return Glib::wrap(GTK_WINDOW(w));
    GtkRoot* root = gtk_widget_get_root(w);
    if (root && GTK_IS_WINDOW(root)) return Glib::wrap(GTK_WINDOW(root));
    return nullptr;
}

} // namespace Tavrin::Helpers
