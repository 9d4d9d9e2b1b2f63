/* Renders an SVG icon to a PNG of SIZE x SIZE through the image loader the toolkit reads SVG icons
 * with, so the PNG holds the pixels the SVG gives at that size.
 *
 *   tavrin-icon-png [--symbolic] SVG SIZE PNG
 *
 * --symbolic writes the toolkit's own form of a symbolic icon (NAME.symbolic.png), which it recolours
 * without the SVG loader: the red, green and blue channels hold the shares of the success, warning
 * and error colours, the alpha channel the coverage. Only an icon drawn in the foreground colour alone
 * is taken (all three shares nought); an SVG that names one of the other colours is refused.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdlib.h>
#include <string.h>

static int fail(const char* what, const char* message) {
    g_printerr("%s: %s\n", what, message);
    return 1;
}

int main(int argc, char** argv) {
    const gboolean symbolic = argc == 5 && strcmp(argv[1], "--symbolic") == 0;
    if (argc != 4 && !symbolic) {
        g_printerr("usage: %s [--symbolic] SVG SIZE PNG\n", argv[0]);
        return 2;
    }
    const char* svg = argv[argc - 3];
    const int size = atoi(argv[argc - 2]);
    const char* png = argv[argc - 1];
    GError* error = NULL;
    if (symbolic) {
        char* text = NULL;
        if (!g_file_get_contents(svg, &text, NULL, &error)) return fail(svg, error->message);
        const gboolean coloured = strstr(text, "success") || strstr(text, "warning") || strstr(text, "error");
        g_free(text);
        if (coloured) return fail(svg, "draws in more than the foreground colour");
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(svg, size, size, TRUE, &error);
    if (!pixbuf) return fail(svg, error->message);
    if (symbolic) {
        if (!gdk_pixbuf_get_has_alpha(pixbuf)) return fail(svg, "rendered without an alpha channel");
        const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) memset(pixels + y * stride + x * 4, 0, 3);
    }
    if (!gdk_pixbuf_save(pixbuf, png, "png", &error, NULL)) return fail(png, error->message);
    g_object_unref(pixbuf);
    return 0;
}
