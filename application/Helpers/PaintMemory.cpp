#include "application/Helpers/PaintMemory.hpp"

#include "services/Helpers/ErrorBoundary.hpp"

#include <gtk/gtk.h>
// After GTK: these bring Xlib's macros.
#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>

namespace Tavrin::Helpers {

namespace {

constexpr const char* kept_key = "tavrin-paint-memory";
constexpr const char* waiting_key = "tavrin-paint-memory-waiting";

// The image, when the surface has its size; false when it has none yet.
bool keep_image(GtkWidget* window, GdkSurface* surface) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const int scale = gdk_surface_get_scale_factor(surface);
    const int width = gdk_surface_get_width(surface) * scale, height = gdk_surface_get_height(surface) * scale;
    // A window just presented has a surface of one pixel until the server has placed it.
    if (width <= 1 || height <= 1) return false;
    cairo_surface_t* target = cairo_xlib_surface_create(display, gdk_x11_surface_get_xid(surface),
                                                        DefaultVisual(display, DefaultScreen(display)), width, height);
    // cairo makes the images it draws frames through in the same pools as this one.
    cairo_surface_t* kept = cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_destroy(target);
    if (cairo_surface_status(kept) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(kept);
        return true;
    }
    // Given back with the window, before its display closes.
    g_object_set_data_full(G_OBJECT(window), kept_key, kept,
                           [](gpointer image) { cairo_surface_destroy(static_cast<cairo_surface_t*>(image)); });
    return true;
}

} // namespace

void keep_paint_memory(GtkWidget* window) {
    if (!window || !GTK_IS_NATIVE(window)) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    if (!surface || !GSK_IS_CAIRO_RENDERER(renderer) || !GDK_IS_X11_DISPLAY(gdk_surface_get_display(surface))) return;
    if (g_object_get_data(G_OBJECT(window), kept_key) || g_object_get_data(G_OBJECT(window), waiting_key)) return;
    if (keep_image(window, surface)) return;
    // Made when the surface gets its size, in the layout of the window's first frame: that frame
    // is then drawn in the pool kept, and the frames after it on the pages it touched.
    // The window waits with its handler's id: only that handler goes once the image is made (the
    // window has handlers of its own on its surface).
    const gulong handler =
        g_signal_connect(surface, "layout", G_CALLBACK(guarded<[](GdkSurface* laid_out, int, int, GtkWidget* owner) {
                             if (!keep_image(owner, laid_out)) return;
                             const auto id = GPOINTER_TO_SIZE(g_object_steal_data(G_OBJECT(owner), waiting_key));
                             g_signal_handler_disconnect(laid_out, id);
                         }>),
                         window);
    g_object_set_data(G_OBJECT(window), waiting_key, GSIZE_TO_POINTER(handler));
}

} // namespace Tavrin::Helpers
