/*
 * Does throwaway work so that its one-off costs are paid before the user waits for them.
 * make_page() builds and measures a sample preferences page, and draw_text() renders a string into
 * an image that is dropped at once. draw_interface_glyphs() feeds draw_text() with printable ASCII
 * in a label's context. Nothing is returned or shown; what remains is what GTK and Pango keep
 * loaded. As it uses widgets, it needs GTK and libadwaita initialised and belongs on the GTK
 * thread.
 */
#include "application/Widgets/PageWarmUp.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace Tavrin::Widgets::PageWarmUp {

namespace {

// The row takes over the floating `suffix` and the group takes over the row, so neither is
// released here.
void add_row(GtkWidget* group, GtkWidget* suffix) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), "Row");
    adw_action_row_set_icon_name(ADW_ACTION_ROW(row), "avatar-default-symbolic");
    gtk_widget_set_valign(suffix, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), suffix);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
}

} // namespace

void make_page() {
    GtkWidget* group = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(group), "Group");
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Text");
    gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_PRIMARY, "dialog-password-symbolic");
    gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, "changes-prevent-symbolic");
    add_row(group, entry);
    GtkWidget* combo = gtk_combo_box_text_new();
    gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(combo), "item", "Item");
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    add_row(group, combo);
    add_row(group, gtk_spin_button_new_with_range(0, 100, 1));
    add_row(group, gtk_switch_new());
    add_row(group, gtk_check_button_new_with_label("Check"));
    add_row(group, gtk_search_entry_new());
    GtkWidget* expander = adw_expander_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander), "List");
    adw_expander_row_add_action(ADW_EXPANDER_ROW(expander), gtk_switch_new());
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), expander);
    GtkWidget* page = adw_preferences_page_new();
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(group));
    // In a window, so the page is styled as a shown one is; measured as a window lays it out.
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), page);
    int minimum = 0, natural = 0;
    gtk_widget_measure(window, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    // The natural width just measured goes in as the width to measure the height for, and is then
    // overwritten by the natural height.
    gtk_widget_measure(window, GTK_ORIENTATION_VERTICAL, natural, &minimum, &natural, nullptr, nullptr);
    // GTK holds its own reference to a toplevel window, so only an explicit destroy lets go of it
    // and the page inside.
    gtk_window_destroy(GTK_WINDOW(window));
}

void draw_text(PangoContext* context, const std::string& text) {
    PangoLayout* layout = pango_layout_new(context);
    const std::string both = text + "\n" + text;
    pango_layout_set_text(layout, both.c_str(), -1);
    PangoAttrList* attributes = pango_attr_list_new();
    PangoAttribute* bold = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
    // Pango counts bytes, not characters, and the end is exclusive. For "abc" the whole is
    // "abc\nabc", 7 bytes, and bold covers 4 to 7, the second line.
    bold->start_index = static_cast<guint>(text.size() + 1);
    bold->end_index = static_cast<guint>(both.size());
    // The list takes ownership of the attribute, and the layout takes its own reference to the
    // list, so one unref of the list is enough.
    pango_attr_list_insert(attributes, bold);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // At least one pixel each way, so that text without width still gets a usable surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    cairo_t* cr = cairo_create(surface);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(layout);
}

void draw_interface_glyphs() {
    // A label's own context: the interface font and the font options the toolkit draws with.
    GtkWidget* label = gtk_label_new(nullptr);
    // A new widget has a floating reference and no parent here; sinking it makes it ours, to be
    // released at the end.
    g_object_ref_sink(label);
    PangoContext* context = gtk_widget_create_pango_context(label);
    std::string text;
    for (char c = ' '; c <= '~'; ++c) text += c;
    draw_text(context, text);
    g_object_unref(context);
    g_object_unref(label);
}

} // namespace Tavrin::Widgets::PageWarmUp
