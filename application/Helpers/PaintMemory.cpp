#include "application/Helpers/PaintMemory.hpp"

#include <gtk/gtk.h>
// After GTK: these bring Xlib's macros.
#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>

namespace Tavrin::Helpers {

void keep_paint_memory(GtkWidget* window) {
    if (!window || !GTK_IS_NATIVE(window)) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    if (!surface || !GSK_IS_CAIRO_RENDERER(renderer) || !GDK_IS_X11_DISPLAY(gdk_surface_get_display(surface))) return;
    if (g_object_get_data(G_OBJECT(window), "tavrin-paint-memory")) return;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const int scale = gdk_surface_get_scale_factor(surface);
    const int width = gdk_surface_get_width(surface) * scale, height = gdk_surface_get_height(surface) * scale;
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* target = cairo_xlib_surface_create(display, gdk_x11_surface_get_xid(surface),
                                                        DefaultVisual(display, DefaultScreen(display)), width, height);
    // cairo makes the images it draws frames through in the same pools as this one.
    cairo_surface_t* kept = cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_destroy(target);
    if (cairo_surface_status(kept) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(kept);
        return;
    }
    // Given back with the window, before its display closes.
    g_object_set_data_full(G_OBJECT(window), "tavrin-paint-memory", kept,
                           [](gpointer image) { cairo_surface_destroy(static_cast<cairo_surface_t*>(image)); });
}

} // namespace Tavrin::Helpers
