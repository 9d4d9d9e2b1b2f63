/*
 * Turns colours, text and pictures into values that cairo and Pango can take, measures a line and
 * looks up labels. The functions share no state and can be called in any order.
 */
#include "application/Objects/Model/ModelHelper.hpp"

#include "application/Objects/Model/Nodes/NodeTypes.hpp"
#include "application/Objects/Model/Styles/Style.hpp"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pango.h>

#include <algorithm>
#include <cmath>

namespace Tavrin::Model {

namespace {

// NaN is caught first because std::clamp would hand it back unchanged.
double unit(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

} // namespace

void ModelHelper::set_color(cairo_t* context, const Color& color, std::optional<double> factor) {
    double alpha = unit(color.alpha);
    // The factor can only lower the alpha: 0.5 with 0.4 gives 0.2, while a factor of 1.5 counts as
    // 1 and leaves 0.5.
    if (factor) alpha = unit(alpha * unit(*factor));
    cairo_set_source_rgba(context, unit(color.red), unit(color.green), unit(color.blue), alpha);
}

std::string ModelHelper::enum_line_edge_style(int value) { return get_enum_arrow_name(value); }

std::string ModelHelper::enum_notation_type(int value) { return get_enum_notation_name(value); }

double ModelHelper::get_line_height(PangoLayout* layout) {
    PangoRectangle logical{};
    if (PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0)) {
        pango_layout_line_get_extents(line, nullptr, &logical);
    } else {
        pango_layout_get_extents(layout, nullptr, &logical);
    }
    // An integer division, so a fraction is dropped: 17900 units at 1024 per pixel give 17.
    return logical.height / PANGO_SCALE;
}

std::string ModelHelper::valid_text(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    // The copy belongs to the caller and is freed once `out` has its own.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

std::shared_ptr<cairo_surface_t> ModelHelper::surface_from_pixbuf(GdkPixbuf* pixbuf) {
    if (!pixbuf) return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // The loop below reads one byte per sample and three or four samples per pixel; anything else
    // is refused.
    if (width <= 0 || height <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::shared_ptr<cairo_surface_t> owned(surface, cairo_surface_destroy);
    // A failed creation still returns a surface object, which `owned` releases.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface);
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    const int source_stride = gdk_pixbuf_get_rowstride(pixbuf);
    guint8* target = cairo_image_surface_get_data(surface);
    const int target_stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows may be padded, so each start is computed from the stride, not from the width.
        const guint8* in = source + static_cast<std::size_t>(y) * source_stride;
        auto* out = reinterpret_cast<guint32*>(target + static_cast<std::size_t>(y) * target_stride);
        for (int x = 0; x < width; ++x, in += channels) {
            const guint32 a = channels == 4 ? in[3] : 255;
            // Adding 127 rounds to nearest: 201 at alpha 128 gives 25855 / 255 = 101, where plain
            // division gives 100.
            const auto pre = [a](guint32 c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return owned;
}

} // namespace Tavrin::Model
