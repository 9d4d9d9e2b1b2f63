#include "application/DataGrid/GridCell.hpp"

#include "services/Helpers/ErrorBoundary.hpp"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/text.h>

#include <algorithm>

namespace Tavrin::DataGrid {

GridCell::GridCell(bool sized_by_column)
    : Glib::ObjectBase("TavrinDataGridCell"), Gtk::Box(Gtk::Orientation::HORIZONTAL), sized_by_column_(sized_by_column) {
    set_focusable(true);
    add_css_class("datagrid-cell");
    // The parts are made through the C interface: a list makes hundreds of cells at once, and a
    // C++ wrapper and signal proxy per part cost about what the part costs (one is wrapped later if
    // asked for).
    // A long value is cut to the column's width, as in an editable label.
    if (sized_by_column_) {
        // The cell lays itself out: its text, or its field once edited.
        gtk_widget_set_layout_manager(GTK_WIDGET(gobj()), nullptr);
        set_hexpand(true);
    } else {
        label_ = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(label_), 0.0F);
        gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
        gtk_widget_set_hexpand(label_, TRUE);
        gtk_box_append(gobj(), label_);
    }

    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    g_signal_connect(click, "pressed",
                     G_CALLBACK(Helpers::guarded<[](GtkGestureClick* c, int, double, double, GridCell* self) {
                         self->signal_pressed_.emit(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(c)));
                     }>),
                     this);
    g_signal_connect(click, "released",
                     G_CALLBACK(Helpers::guarded<[](GtkGestureClick* c, int, double, double, GridCell* self) {
                         if (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(c)) == GDK_BUTTON_PRIMARY &&
                             self->editable_ && !self->cut_ && !self->editing_)
                             self->start_editing();
                     }>),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(gobj()), GTK_EVENT_CONTROLLER(click));
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(Helpers::guarded<[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                                    GridCell* self) -> gboolean {
                         return self->on_key(keyval, static_cast<Gdk::ModifierType>(state)) ? TRUE : FALSE;
                     }>),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(gobj()), keys);
}

const char* GridCell::shown_text() const {
    if (sized_by_column_) return row_text_.get().c_str();
    const char* text = gtk_label_get_text(GTK_LABEL(label_));
    return text ? text : "";
}

void GridCell::show_text(const char* text) {
    if (!sized_by_column_) {
        gtk_label_set_text(GTK_LABEL(label_), text);
        return;
    }
    if (!row_text_.set(text)) return;
    // What a screen reader reads after the cell's name, as it read the label that showed it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text, -1);
    if (!editing_) queue_draw();
}

Gtk::SizeRequestMode GridCell::get_request_mode_vfunc() const {
    return sized_by_column_ ? Gtk::SizeRequestMode::CONSTANT_SIZE : Gtk::Box::get_request_mode_vfunc();
}

void GridCell::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                             int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (field_widget_ && field_widget_->get_visible()) {
        field_widget_->measure(orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
        return;
    }
    auto* self = const_cast<GtkWidget*>(GTK_WIDGET(gobj()));
    // As a label cut to its column: about three characters wide at least, one line high.
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? Widgets::RowText::line_height(self)
                                                                  : 3 * Widgets::RowText::char_width(self);
}

void GridCell::size_allocate_vfunc(int width, int height, int baseline) {
    if (field_widget_ && field_widget_->get_visible()) field_widget_->size_allocate({0, 0, width, height}, baseline);
}

void GridCell::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (sized_by_column_ && !editing_)
        row_text_.snapshot(GTK_WIDGET(gobj()), snapshot->gobj(), 0, get_width(), get_height());
    Gtk::Box::snapshot_vfunc(snapshot);
}

Glib::ustring GridCell::get_text() const { return editing_ ? field_->get_text() : Glib::ustring(shown_text()); }

void GridCell::set_text(const Glib::ustring& text) {
    if (editing_) {
        field_->set_text(text); // its own change signal tells
        return;
    }
    show_text(text.c_str());
    signal_changed_.emit();
}

void GridCell::set_kind_class(const char* css_class) {
    const std::string wanted = css_class ? css_class : "";
    if (wanted == kind_class_) return;
    if (!kind_class_.empty()) remove_css_class(kind_class_);
    if (!wanted.empty()) add_css_class(wanted);
    kind_class_ = wanted;
}

void GridCell::set_editable(bool editable) {
    editable_ = editable;
    if (!editable_ && editing_) stop_editing(false);
}

void GridCell::set_cut(bool cut) {
    if (cut == cut_) return;
    cut_ = cut;
    if (cut_ && editing_) stop_editing(false);
    // Set only on a change: a tooltip set on a shown widget asks the display where the pointer is.
    set_tooltip_text(cut_ ? _("The value is longer than the cell shows: edit it in the cell viewer") : "");
}

Gtk::Widget* GridCell::make_field() { return Gtk::make_managed<Gtk::Text>(); }

void GridCell::start_editing() {
    if (editing_ || !editable_ || cut_) return;
    if (!field_) {
        field_widget_ = make_field();
        field_ = dynamic_cast<Gtk::Editable*>(field_widget_);
        g_return_if_fail(field_ != nullptr);
        field_widget_->set_hexpand(true);
        append(*field_widget_);
        field_->signal_changed().connect([this] {
            if (editing_) signal_changed_.emit();
        });
        // A text's and an entry's Return alike.
        g_signal_connect(field_widget_->gobj(), "activate",
                         G_CALLBACK(Helpers::guarded<[](GtkWidget*, GridCell* self) { self->stop_editing(true); }>),
                         this);
        // Leaving the field takes what was typed, as soon as the focus has gone.
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_leave().connect([this, f = focus.get()] {
            if (editing_ && !f->contains_focus()) stop_editing(true);
        });
        field_widget_->add_controller(focus);
    }
    field_->set_text(shown_text());
    editing_ = true;
    if (label_) gtk_widget_set_visible(label_, FALSE);
    field_widget_->set_visible(true);
    field_widget_->grab_focus();
    signal_editing_.emit();
}

void GridCell::stop_editing(bool commit) {
    if (!editing_) return;
    // An entry's focus is on the text inside it.
    GtkWidget* focus = get_root() ? gtk_root_get_focus(get_root()->gobj()) : nullptr;
    const bool focused = focus && (focus == field_widget_->gobj() || gtk_widget_is_ancestor(focus, field_widget_->gobj()));
    if (commit) show_text(field_->get_text().c_str());
    editing_ = false;
    field_widget_->set_visible(false);
    if (label_) gtk_widget_set_visible(label_, TRUE);
    else queue_draw();
    if (focused) grab_focus();
    signal_editing_.emit();
}

bool GridCell::on_key(guint keyval, Gdk::ModifierType) {
    if (editing_) {
        if (keyval != GDK_KEY_Escape) return false;
        stop_editing(false);
        return true;
    }
    if (editable_ && !cut_ && (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter)) {
        start_editing();
        return true;
    }
    return false;
}

} // namespace Tavrin::DataGrid
