// The shared memory a window's frames are drawn through, kept mapped: an image of the window's size
// held with the window and given back with it, and frames that redraw the whole window drawn in the
// pool it keeps rather than in one mapped afresh for each.
#include "application/Helpers/PaintMemory.hpp"

#include "tests/support/Gtk.hpp"
#include "tests/support/PageFaults.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>

using Tavrin::Helpers::keep_paint_memory;
using namespace Tavrin::TestSupport;

namespace {

cairo_surface_t* kept_of(GtkWidget* window) {
    return static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(window), "tavrin-paint-memory"));
}

// Where the helper acts: X11 and GTK's software renderer (how the window tests run).
bool software_x11(GtkWidget* window) {
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    GdkDisplay* display = gtk_widget_get_display(window);
    return GSK_IS_CAIRO_RENDERER(renderer) && std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkX11Display") == 0;
}

// `keep` is called right after the window is presented, as the application does, before its
// surface has a size.
GtkWidget* shown_window(bool keep = false) {
    init_gtk();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
    // Content that paints every pixel in a colour of its own each frame.
    GtkWidget* content = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(content),
        [](GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
            static int frame = 0;
            ++frame;
            cairo_set_source_rgb(cr, (frame % 7) / 7.0, (frame % 5) / 5.0, (frame % 3) / 3.0);
            cairo_paint(cr);
        },
        nullptr, nullptr);
    gtk_window_set_child(GTK_WINDOW(window), content);
    gtk_window_present(GTK_WINDOW(window));
    if (keep) keep_paint_memory(window);
    EXPECT_TRUE(wait_for_frames(window));
    return window;
}

// The pages faulted in over `frames` frames that each redraw the whole window (as a page switched
// to does).
long pages_of_frames(GtkWidget* window, int frames) {
    GtkWidget* content = gtk_window_get_child(GTK_WINDOW(window));
    const long before = faulted_pages();
    for (int n = 1; n <= frames; ++n) {
        gtk_widget_queue_draw(content);
        EXPECT_TRUE(wait_for_frames(window, 1));
    }
    return faulted_pages() - before;
}

} // namespace

TEST(PaintMemory, KeepsAnImageOfTheWindowsSizeUntilTheWindowGoes) {
    init_gtk();
    GtkWidget* unrealized = gtk_window_new();
    keep_paint_memory(unrealized);
    EXPECT_EQ(kept_of(unrealized), nullptr) << "a window without a surface has no size to keep";
    gtk_window_destroy(GTK_WINDOW(unrealized));

    GtkWidget* window = shown_window();
    if (!software_x11(window)) {
        gtk_window_destroy(GTK_WINDOW(window));
        GTEST_SKIP() << "not X11 with the software renderer";
    }
    keep_paint_memory(window);
    cairo_surface_t* kept = kept_of(window);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(cairo_surface_get_type(kept), CAIRO_SURFACE_TYPE_IMAGE);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    const int scale = gdk_surface_get_scale_factor(surface);
    EXPECT_EQ(cairo_image_surface_get_width(kept), gdk_surface_get_width(surface) * scale);
    EXPECT_EQ(cairo_image_surface_get_height(kept), gdk_surface_get_height(surface) * scale);
    keep_paint_memory(window);
    EXPECT_EQ(kept_of(window), kept) << "a second call keeps the first image";

    cairo_surface_reference(kept);
    gtk_window_destroy(GTK_WINDOW(window));
    EXPECT_EQ(cairo_surface_get_reference_count(kept), 1U) << "the window gives its image back as it goes";
    cairo_surface_destroy(kept);

    // Called as soon as the window is presented: the image comes with the surface's size, by the
    // first frame.
    GtkWidget* presented = shown_window(true);
    cairo_surface_t* early = kept_of(presented);
    ASSERT_NE(early, nullptr);
    GdkSurface* placed = gtk_native_get_surface(GTK_NATIVE(presented));
    EXPECT_EQ(cairo_image_surface_get_width(early), gdk_surface_get_width(placed) * scale);
    EXPECT_EQ(cairo_image_surface_get_height(early), gdk_surface_get_height(placed) * scale);
    EXPECT_GT(cairo_image_surface_get_width(early), 1);
    gtk_window_destroy(GTK_WINDOW(presented));
}

TEST(PaintMemory, FramesThatRedrawTheWholeWindowDrawOnPagesAlreadyInMemory) {
    GtkWidget* window = shown_window();
    if (!software_x11(window)) {
        gtk_window_destroy(GTK_WINDOW(window));
        GTEST_SKIP() << "not X11 with the software renderer";
    }
    // A frame of the whole window moves this many pages to the X server.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    const int scale = gdk_surface_get_scale_factor(surface);
    const long window_pages = static_cast<long>(gdk_surface_get_width(surface)) * scale *
                              gdk_surface_get_height(surface) * scale * 4 / 4096;
    pages_of_frames(window, 2);
    // Without it, each such frame draws on memory mapped afresh.
    const long unkept = pages_of_frames(window, 4);
    if (unkept < window_pages * 2) {
        gtk_window_destroy(GTK_WINDOW(window));
        GTEST_SKIP() << "frames here fault in no fresh pages (" << unkept << ")";
    }
    keep_paint_memory(window);
    pages_of_frames(window, 1); // the pool kept is drawn on once
    // What stays is the frames' own images, which the C library maps afresh too.
    const long kept = pages_of_frames(window, 4);
    EXPECT_LE(kept, unkept - 4 * window_pages / 2) << "without: " << unkept << " pages over the same frames";
    gtk_window_destroy(GTK_WINDOW(window));
}
