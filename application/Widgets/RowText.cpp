/*
 * Measures and draws one line of text for a widget that has no label child. Line height and
 * character width come from a table shared by all instances, while the whole text's width and the
 * drawing use one Pango layout per instance, made on demand. layout() is the way to that Pango
 * layout: it replaces it when the widget's font or direction has changed. Width measuring, drawing
 * and the ellipsis test share it, so each sets the layout width it needs first.
 */
#include "application/Widgets/RowText.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <vector>

namespace Tavrin::Widgets {

namespace {

struct Metrics {
    int line_height;
    int char_width;
};

// Font metrics cost tens of microseconds; every row of a list has the same font.
Metrics metrics_of(GtkWidget* widget) {
    // One entry per font and resolution, kept for the life of the process. The resolution is part
    // of the key because a font sized in points takes more pixels at a higher one.
    struct Known {
        PangoFontDescription* font;
        double resolution;
        Metrics metrics;
    };
    static std::vector<Known> known; // the main loop only
    PangoContext* context = gtk_widget_get_pango_context(widget);
    const PangoFontDescription* font = pango_context_get_font_description(context);
    const double resolution = pango_cairo_context_get_resolution(context);
    for (const auto& k : known)
        if (k.resolution == resolution && pango_font_description_equal(k.font, font)) return k.metrics;
    PangoFontMetrics* fm = pango_context_get_metrics(context, font, nullptr);
    // Pango reports a height of 0 when the font gives none; ascent plus descent then stands in.
    const int height = std::max(pango_font_metrics_get_height(fm),
                                pango_font_metrics_get_ascent(fm) + pango_font_metrics_get_descent(fm));
    // Pango units are 1/1024 pixel and are rounded up: 17500 units become 18 pixels.
    const Metrics metrics{PANGO_PIXELS_CEIL(height), PANGO_PIXELS_CEIL(pango_font_metrics_get_approximate_char_width(fm))};
    pango_font_metrics_unref(fm);
    // The description belongs to the Pango context, so the table keeps its own copy.
    known.push_back({pango_font_description_copy(font), resolution, metrics});
    return metrics;
}

guint font_of(GtkWidget* widget) {
    return pango_font_description_hash(pango_context_get_font_description(gtk_widget_get_pango_context(widget)));
}

} // namespace

RowText::~RowText() { g_clear_object(&layout_); }

// An existing layout is kept and given the new text; only the measured width is forgotten.
bool RowText::set(const std::string& text) {
    if (text == text_) return false;
    text_ = text;
    width_ = -1;
    if (layout_) pango_layout_set_text(layout_, text_.c_str(), -1);
    return true;
}

int RowText::line_height(GtkWidget* widget) { return metrics_of(widget).line_height; }

int RowText::char_width(GtkWidget* widget) { return metrics_of(widget).char_width; }

// The layout stays owned by this object; callers must not release it.
PangoLayout* RowText::layout(GtkWidget* widget) {
    // A new font or direction: the layout is made again, in the widget's context of now.
    const GtkTextDirection direction = gtk_widget_get_direction(widget);
    if (layout_ && (font_of(widget) != font_ || direction != direction_)) {
        g_clear_object(&layout_);
        width_ = -1;
    }
    if (!layout_) {
        layout_ = gtk_widget_create_pango_layout(widget, text_.c_str());
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
        // Line breaks in the text do not start a new line, which keeps the row one line high.
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
        font_ = font_of(widget);
        direction_ = direction;
    }
    return layout_;
}

int RowText::width(GtkWidget* widget) {
    // Called before width_ is tested, since it resets width_ when the font or direction has
    // changed.
    PangoLayout* whole = layout(widget);
    if (width_ < 0) {
        // Drawing may have left a limited width on the layout, which would measure the shortened
        // text.
        pango_layout_set_width(whole, -1);
        int height = 0;
        pango_layout_get_pixel_size(whole, &width_, &height);
    }
    return width_;
}

void RowText::snapshot(GtkWidget* widget, GtkSnapshot* snapshot, int x, int room, int height) {
    if (text_.empty()) return;
    PangoLayout* placed = layout(widget);
    // A width of -1 means no limit to Pango, so negative room is raised to 0.
    pango_layout_set_width(placed, std::max(0, room) * PANGO_SCALE);
    pango_layout_set_alignment(placed, direction_ == GTK_TEXT_DIR_RTL ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    int text_w = 0, text_h = 0;
    pango_layout_get_pixel_size(placed, &text_w, &text_h);
    GdkRGBA color;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &color);
    gtk_snapshot_save(snapshot);
    // Whole-number division keeps the text on a full pixel: a 17-pixel text in a height of 20
    // starts at 1.
    const graphene_point_t at{static_cast<float>(x), static_cast<float>((height - text_h) / 2)};
    gtk_snapshot_translate(snapshot, &at);
    gtk_snapshot_append_layout(snapshot, placed, &color);
    gtk_snapshot_restore(snapshot);
}

bool RowText::is_ellipsized(GtkWidget* widget, int room) {
    if (text_.empty()) return false;
    PangoLayout* placed = layout(widget);
    pango_layout_set_width(placed, std::max(0, room) * PANGO_SCALE);
    return pango_layout_is_ellipsized(placed);
}

} // namespace Tavrin::Widgets
