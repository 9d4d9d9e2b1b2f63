/*
 * Defines a GTK widget class in C style that draws a row's icon and text itself, with no child
 * widgets. row_label_set() compares the new values with the stored ones and queues a resize or a
 * redraw. GTK then calls the measure and snapshot functions, which leave the text's size and
 * drawing to the RowText inside the instance. The icon's paintable is a cache that drawing fills
 * and a new icon name or text direction empties.
 */
#include "application/Widgets/RowLabel.hpp"

#include "application/Widgets/RowText.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <algorithm>
#include <new>

// GObject allocates this struct as zeroed memory and runs no C++ constructor, so icon, paintable
// and natural_text start as null or false, while text has to be constructed by hand. The parent
// instance must stay first, since the casts between the types rely on it.
struct TavrinRowLabel {
    GtkWidget parent_instance;
    Tavrin::Widgets::RowText text; // made in init, destroyed in finalize
    // Interned strings are unique and last as long as the process, so names are compared by
    // pointer and nothing frees them.
    const char* icon;              // interned
    GdkPaintable* paintable;       // looked up when first drawn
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

// The spacing counts only beside an icon: 16 + 5 = 21 pixels with one, 0 without.
int icon_width(const TavrinRowLabel* self) { return self->icon ? icon_size + icon_spacing : 0; }

// Clamped, because a widget can be narrower than its icon part: at 10 pixels wide with an icon, 10
// - 21 gives 0.
int text_room(TavrinRowLabel* self) { return std::max(0, gtk_widget_get_width(GTK_WIDGET(self)) - icon_width(self)); }

// The minimum width is the icon part and three characters: with an icon and characters 8 pixels
// wide, 21 + 24 = 45. The text is shaped here only when natural_text is set.
void row_label_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*) {
    auto* self = as_label(widget);
    if (orientation == GTK_ORIENTATION_VERTICAL) {
        *minimum = *natural = std::max(self->icon ? icon_size : 0, RowText::line_height(widget));
        return;
    }
    *minimum = icon_width(self) + least_chars * RowText::char_width(widget);
    *natural = self->natural_text ? std::max(*minimum, icon_width(self) + self->text.width(widget)) : *minimum;
}

// The text stays on one line, so the height does not depend on the width and GTK need not measure
// one for the other.
GtkSizeRequestMode row_label_request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }

GdkRGBA named_color(GtkStyleContext* style, const char* name, const GdkRGBA& fallback) {
    GdkRGBA color;
    return gtk_style_context_lookup_color(style, name, &color) ? color : fallback;
}

// The icon stands at the start edge and the text takes the rest. At 200 pixels wide, left to right
// puts the icon at 0 and the text at 21; right to left puts the icon at 184 and the text at 0. The
// text has 179 pixels either way.
void row_label_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto* self = as_label(widget);
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA color;
    gtk_style_context_get_color(style, &color);
    if (self->icon) {
        // The lookup returns a reference that this widget owns until the cache is cleared.
        if (!self->paintable) {
            GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
            self->paintable = GDK_PAINTABLE(gtk_icon_theme_lookup_icon(
                theme, self->icon, nullptr, icon_size, gtk_widget_get_scale_factor(widget),
                rtl ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR, GTK_ICON_LOOKUP_FORCE_SYMBOLIC));
        }
        // Saved and restored around the icon, or its translation would shift the text as well.
        gtk_snapshot_save(snapshot);
        const graphene_point_t at{static_cast<float>(rtl ? width - icon_size : 0), static_cast<float>((height - icon_size) / 2)};
        gtk_snapshot_translate(snapshot, &at);
        // The type check is false for null too, so the next branch needs its own null test.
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
    self->text.snapshot(widget, snapshot, rtl ? 0 : icon_width(self), text_room(self), height);
}

// The icon was looked up for the old direction, so it is dropped here and looked up again at the
// next draw.
void row_label_direction_changed(GtkWidget* widget, GtkTextDirection previous) {
    g_clear_object(&as_label(widget)->paintable);
    GTK_WIDGET_CLASS(tavrin_row_label_parent_class)->direction_changed(widget, previous);
}

} // namespace

// The new widget has a floating reference, which the container it is put into takes over.
GtkWidget* row_label_new() { return GTK_WIDGET(g_object_new(tavrin_row_label_get_type(), nullptr)); }

GType row_label_type() { return tavrin_row_label_get_type(); }

bool is_row_label(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, tavrin_row_label_get_type()); }

void row_label_set(GtkWidget* label, const char* icon_name, const std::string& text) {
    auto* self = as_label(label);
    const char* icon = icon_name && *icon_name ? g_intern_string(icon_name) : nullptr;
    if (icon != self->icon) {
        // Going from one icon to another keeps the width; only gaining or losing the icon changes
        // it.
        const bool resize = (icon == nullptr) != (self->icon == nullptr);
        self->icon = icon;
        g_clear_object(&self->paintable);
        if (resize) gtk_widget_queue_resize(label);
        gtk_widget_queue_draw(label);
    }
    // The icon is already dealt with here, so an unchanged text may end the call.
    if (!self->text.set(text)) return;
    gtk_accessible_update_property(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
    // Without natural_text the measured width does not depend on the text, and a redraw is enough.
    if (self->natural_text) gtk_widget_queue_resize(label);
    gtk_widget_queue_draw(label);
}

// The pointer leads into the stored string: it holds until the text is next changed or the label
// is finalized.
const char* row_label_get_text(GtkWidget* label) { return as_label(label)->text.get().c_str(); }

const char* row_label_get_icon(GtkWidget* label) { return as_label(label)->icon; }

void row_label_set_natural_text(GtkWidget* label, bool whole) {
    auto* self = as_label(label);
    if (static_cast<bool>(self->natural_text) == whole) return;
    self->natural_text = whole;
    gtk_widget_queue_resize(label);
}

bool row_label_is_ellipsized(GtkWidget* label) {
    auto* self = as_label(label);
    return self->text.is_ellipsized(label, text_room(self));
}

} // namespace Tavrin::Widgets

static void tavrin_row_label_init(TavrinRowLabel* self) {
    // Constructs the text in the memory GObject allocated; finalize makes the matching destructor
    // call.
    new (&self->text) Tavrin::Widgets::RowText();
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
    // The rest of the row is the text's, whatever holds the label (a box, an expander).
    gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
}

static void tavrin_row_label_finalize(GObject* object) {
    auto* self = reinterpret_cast<TavrinRowLabel*>(object);
    self->text.~RowText();
    g_clear_object(&self->paintable);
    // The parent's finalize comes last, as it tears down the part of the instance that the lines
    // above still need.
    G_OBJECT_CLASS(tavrin_row_label_parent_class)->finalize(object);
}

static void tavrin_row_label_class_init(TavrinRowLabelClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tavrin_row_label_finalize;
    auto* widget_class = GTK_WIDGET_CLASS(klass);
    widget_class->measure = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_measure>;
    widget_class->get_request_mode = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_request_mode>;
    widget_class->snapshot = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_snapshot>;
    widget_class->direction_changed = Tavrin::Helpers::guarded<Tavrin::Widgets::row_label_direction_changed>;
    gtk_widget_class_set_css_name(widget_class, "rowlabel");
    gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_LABEL);
}
