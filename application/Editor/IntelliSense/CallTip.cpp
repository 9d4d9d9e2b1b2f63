/*
 * Keeps a signature hint next to the text cursor while a call is being typed. Showing stores the
 * signature, and a shared refresh step rebuilds the label's markup from it and the text before the
 * cursor, then moves the anchor. Later updates repeat that step with the stored signature, but
 * only while the popover is visible.
 */
#include "application/Editor/IntelliSense/CallTip.hpp"

#include "application/Editor/IntelliSense/Words.hpp"

namespace Tavrin::Editor::IntelliSense {

CallTip::CallTip(GtkSourceView* editor) : editor_(editor) {
    // Sinking the floating reference gives this object its own hold, so popover_ outlives an early
    // unparent by the editor; the destructor releases it.
    popover_ = GTK_WIDGET(g_object_ref_sink(gtk_popover_new()));
    gtk_widget_set_parent(popover_, GTK_WIDGET(editor_));
    gtk_popover_set_autohide(GTK_POPOVER(popover_), FALSE);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover_), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_TOP);
    gtk_widget_set_can_focus(popover_, FALSE);
    // Pointer events pass through to the text underneath.
    gtk_widget_set_can_target(popover_, FALSE);
    gtk_widget_add_css_class(popover_, "calltip-popover");
    label_ = gtk_label_new(nullptr);
    gtk_widget_add_css_class(label_, "calltip");
    gtk_label_set_justify(GTK_LABEL(label_), GTK_JUSTIFY_LEFT);
    gtk_label_set_xalign(GTK_LABEL(label_), 0.05f);
    gtk_popover_set_child(GTK_POPOVER(popover_), label_);
}

CallTip::~CallTip() {
    // The editor may have let go of its children already when its view is torn down.
    if (gtk_widget_get_parent(popover_)) gtk_widget_unparent(popover_);
    g_object_unref(popover_);
}

bool CallTip::get_visible() const { return gtk_widget_get_visible(popover_); }

std::string CallTip::get_markup() const {
    const char* markup = gtk_label_get_label(GTK_LABEL(label_));
    return markup ? markup : "";
}

void CallTip::refresh() {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor_));
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    gtk_label_set_markup(GTK_LABEL(label_),
                         Words::call_tip_markup(signature_, Words::argument_text_before(&cursor, nullptr)).c_str());
    GdkRectangle at;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(editor_), &cursor, &at);
    // The location ignores scrolling, but the popover points in widget coordinates: scrolled down
    // 300 pixels, y 340 becomes 40, margins aside.
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(editor_), GTK_TEXT_WINDOW_WIDGET, at.x, at.y, &at.x, &at.y);
    // A zero width becomes 1, so the anchor is never empty.
    at.width = std::max(at.width, 1);
    gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &at);
}

void CallTip::show_calltip(const std::string& signature) {
    // Stored first, because refresh() reads it.
    signature_ = signature;
    refresh();
    gtk_popover_popup(GTK_POPOVER(popover_));
}

void CallTip::update_calltip() {
    if (!get_visible()) return;
    refresh();
    gtk_popover_present(GTK_POPOVER(popover_));
}

void CallTip::hide_calltip() { gtk_popover_popdown(GTK_POPOVER(popover_)); }

} // namespace Tavrin::Editor::IntelliSense
