#include "application/Widgets/RowLabel.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <vector>

struct TavrinRowLabel {
    GtkWidget parent_instance;
    char* text;
    const char* icon;        // interned
    PangoLayout* layout;     // made when first drawn or measured whole
    GdkPaintable* paintable; // looked up when first drawn
    int text_width;          // of the whole text in pixels; -1 until measured
    guint font;              // the hash of the font it was measured in
    gboolean natural_text;
};

struct TavrinRowLabelClass {
    GtkWidgetClass parent_class;
};

static GType tavrin_row_label_get_type();
G_DEFINE_TYPE(TavrinRowLabel, tavrin_row_label, GTK_TYPE_WIDGET)

namespace Tavrin::Widgets {

namespace {

constexpr int icon_size = 16;
constexpr int icon_spacing = 5; // as the boxes these rows replace
constexpr int least_chars = 3;

TavrinRowLabel* as_label(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_CAST(widget, tavrin_row_label_get_type(), TavrinRowLabel);
}

struct Metrics {
    int line_height;
    int char_width;
};

// Font metrics cost tens of microseconds; every row of a list has the same font.
Metrics metrics_of(GtkWidget* widget) {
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
    const int height = std::max(pango_font_metrics_get_height(fm),
                                pango_font_metrics_get_ascent(fm) + pango_font_metrics_get_descent(fm));
    const Metrics metrics{PANGO_PIXELS_CEIL(height), PANGO_PIXELS_CEIL(pango_font_metrics_get_approximate_char_width(fm))};
    pango_font_metrics_unref(fm);
    known.push_back({pango_font_description_copy(font), resolution, metrics});
    return metrics;
}

int icon_width(const TavrinRowLabel* self) { return self->icon ? icon_size + icon_spacing : 0; }

PangoLayout* layout_of(TavrinRowLabel* self) {
    if (!self->layout) {
        self->layout = gtk_widget_create_pango_layout(GTK_WIDGET(self), self->text ? self->text : "");
        pango_layout_set_ellipsize(self->layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_single_paragraph_mode(self->layout, TRUE);
    }
    return self->layout;
}

guint font_of(GtkWidget* widget) {
    return pango_font_description_hash(pango_context_get_font_description(gtk_widget_get_pango_context(widget)));
}

int text_width(TavrinRowLabel* self) {
    if (self->text_width < 0) {
        self->font = font_of(GTK_WIDGET(self));
        PangoLayout* layout = layout_of(self);
        pango_layout_set_width(layout, -1);
        int height = 0;
        pango_layout_get_pixel_size(layout, &self->text_width, &height);
    }
    return self->text_width;
}

// The layout as drawn: as wide as the room past the icon.
PangoLayout* placed_layout(TavrinRowLabel* self) {
    PangoLayout* layout = layout_of(self);
    const int room = std::max(0, gtk_widget_get_width(GTK_WIDGET(self)) - icon_width(self));
    pango_layout_set_width(layout, room * PANGO_SCALE);
    pango_layout_set_alignment(layout, gtk_widget_get_direction(GTK_WIDGET(self)) == GTK_TEXT_DIR_RTL ? PANGO_ALIGN_RIGHT
                                                                                                      : PANGO_ALIGN_LEFT);
    return layout;
}

void row_label_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*) {
    auto* self = as_label(widget);
    const Metrics metrics = metrics_of(widget);
    if (orientation == GTK_ORIENTATION_VERTICAL) {
        *minimum = *natural = std::max(self->icon ? icon_size : 0, metrics.line_height);
        return;
    }
    *minimum = icon_width(self) + least_chars * metrics.char_width;
    *natural = self->natural_text ? std::max(*minimum, icon_width(self) + text_width(self)) : *minimum;
}

GtkSizeRequestMode row_label_request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }

GdkRGBA named_color(GtkStyleContext* style, const char* name, const GdkRGBA& fallback) {
    GdkRGBA color;
    return gtk_style_context_lookup_color(style, name, &color) ? color : fallback;
}

void row_label_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto* self = as_label(widget);
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA color;
    gtk_style_context_get_color(style, &color);
    if (self->icon) {
        if (!self->paintable) {
            GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
            self->paintable = GDK_PAINTABLE(gtk_icon_theme_lookup_icon(
                theme, self->icon, nullptr, icon_size, gtk_widget_get_scale_factor(widget),
                rtl ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR, GTK_ICON_LOOKUP_FORCE_SYMBOLIC));
        }
        gtk_snapshot_save(snapshot);
        const graphene_point_t at{static_cast<float>(rtl ? width - icon_size : 0), static_cast<float>((height - icon_size) / 2)};
        gtk_snapshot_translate(snapshot, &at);
        if (GTK_IS_SYMBOLIC_PAINTABLE(self->paintable)) {
            // In the order symbolic icons name them: foreground, error, warning, success.
            const GdkRGBA colors[4] = {color, named_color(style, "error_color", color),
                                       named_color(style, "warning_color", color),
                                       named_color(style, "success_color", color)};
            gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(self->paintable), snapshot, icon_size,
                                                     icon_size, colors, G_N_ELEMENTS(colors));
        } else if (self->paintable) {
            gdk_paintable_snapshot(self->paintable, snapshot, icon_size, icon_size);
        }
        gtk_snapshot_restore(snapshot);
    }
    if (!self->text || !*self->text) return;
    PangoLayout* layout = placed_layout(self);
    int text_w = 0, text_h = 0;
    pango_layout_get_pixel_size(layout, &text_w, &text_h);
    gtk_snapshot_save(snapshot);
    const graphene_point_t at{static_cast<float>(rtl ? 0 : icon_width(self)), static_cast<float>((height - text_h) / 2)};
    gtk_snapshot_translate(snapshot, &at);
    gtk_snapshot_append_layout(snapshot, layout, &color);
    gtk_snapshot_restore(snapshot);
}

// A change of font or direction: the layout is made again when next needed.
void row_label_forget_layout(TavrinRowLabel* self) {
    g_clear_object(&self->layout);
    self->text_width = -1;
}

void row_label_direction_changed(GtkWidget* widget, GtkTextDirection previous) {
    auto* self = as_label(widget);
    g_clear_object(&self->paintable);
    row_label_forget_layout(self);
    GTK_WIDGET_CLASS(tavrin_row_label_parent_class)->direction_changed(widget, previous);
}

void row_label_css_changed(GtkWidget* widget, GtkCssStyleChange* change) {
    GTK_WIDGET_CLASS(tavrin_row_label_parent_class)->css_changed(widget, change);
    // A state (hover, selection) restyles the row too: only a new font is measured again.
    auto* self = as_label(widget);
    if (self->text_width >= 0 && font_of(widget) != self->font) {
        row_label_forget_layout(self);
        gtk_widget_queue_resize(widget);
    }
}

} // namespace

GtkWidget* row_label_new() { return GTK_WIDGET(g_object_new(tavrin_row_label_get_type(), nullptr)); }

GType row_label_type() { return tavrin_row_label_get_type(); }

bool is_row_label(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, tavrin_row_label_get_type()); }

void row_label_set(GtkWidget* label, const char* icon_name, const std::string& text) {
    auto* self = as_label(label);
    const char* icon = icon_name && *icon_name ? g_intern_string(icon_name) : nullptr;
    if (icon != self->icon) {
        const bool resize = (icon == nullptr) != (self->icon == nullptr);
        self->icon = icon;
        g_clear_object(&self->paintable);
        if (resize) gtk_widget_queue_resize(label);
        gtk_widget_queue_draw(label);
    }
    if (self->text && text == self->text) return;
    g_free(self->text);
    self->text = g_strdup(text.c_str());
    self->text_width = -1;
    if (self->layout) pango_layout_set_text(self->layout, self->text, -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_PROPERTY_LABEL, self->text, -1);
    if (self->natural_text) gtk_widget_queue_resize(label);
    gtk_widget_queue_draw(label);
}

const char* row_label_get_text(GtkWidget* label) {
    const char* text = as_label(label)->text;
    return text ? text : "";
}

const char* row_label_get_icon(GtkWidget* label) { return as_label(label)->icon; }

void row_label_set_natural_text(GtkWidget* label, bool whole) {
    auto* self = as_label(label);
    if (static_cast<bool>(self->natural_text) == whole) return;
    self->natural_text = whole;
    gtk_widget_queue_resize(label);
}

bool row_label_is_ellipsized(GtkWidget* label) {
    auto* self = as_label(label);
    return self->text && *self->text && pango_layout_is_ellipsized(placed_layout(self));
}

} // namespace Tavrin::Widgets

static void tavrin_row_label_init(TavrinRowLabel* self) {
    self->text_width = -1;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
    // The rest of the row is the text's, whatever holds the label (a box, an expander).
    gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
}

static void tavrin_row_label_finalize(GObject* object) {
    auto* self = reinterpret_cast<TavrinRowLabel*>(object);
    g_free(self->text);
    g_clear_object(&self->layout);
    g_clear_object(&self->paintable);
    G_OBJECT_CLASS(tavrin_row_label_parent_class)->finalize(object);
}

static void tavrin_row_label_class_init(TavrinRowLabelClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tavrin_row_label_finalize;
    auto* widget_class = GTK_WIDGET_CLASS(klass);
    widget_class->measure = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_measure>;
    widget_class->get_request_mode = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_request_mode>;
    widget_class->snapshot = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_snapshot>;
    widget_class->direction_changed = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_direction_changed>;
    widget_class->css_changed = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_css_changed>;
    gtk_widget_class_set_css_name(widget_class, "rowlabel");
    gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_LABEL);
}
