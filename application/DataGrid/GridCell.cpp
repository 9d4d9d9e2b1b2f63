#include "application/DataGrid/GridCell.hpp"

#include "services/Helpers/ErrorBoundary.hpp"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/text.h>

namespace Tavrin::DataGrid {

GridCell::GridCell() : Glib::ObjectBase("TavrinDataGridCell"), Gtk::Box(Gtk::Orientation::HORIZONTAL) {
    set_focusable(true);
    add_css_class("datagrid-cell");
    label_ = Gtk::make_managed<Gtk::Label>();
    label_->set_xalign(0.0);
    // A long value is cut to the column's width, as in an editable label.
    label_->set_ellipsize(Pango::EllipsizeMode::END);
    label_->set_hexpand(true);
    append(*label_);

    auto click = Gtk::GestureClick::create();
    click->set_button(0);
    click->signal_pressed().connect([this, c = click.get()](int, double, double) {
        signal_pressed_.emit(c->get_current_button());
    });
    click->signal_released().connect([this, c = click.get()](int, double, double) {
        if (c->get_current_button() == GDK_BUTTON_PRIMARY && editable_ && !cut_ && !editing_) start_editing();
    });
    add_controller(click);
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType state) { return on_key(keyval, state); },
                                       false);
    add_controller(keys);
}

Glib::ustring GridCell::get_text() const { return editing_ ? field_->get_text() : label_->get_text(); }

void GridCell::set_text(const Glib::ustring& text) {
    if (editing_) {
        field_->set_text(text); // its own change signal tells
        return;
    }
    label_->set_text(text);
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
    field_->set_text(label_->get_text());
    editing_ = true;
    label_->set_visible(false);
    field_widget_->set_visible(true);
    field_widget_->grab_focus();
    signal_editing_.emit();
}

void GridCell::stop_editing(bool commit) {
    if (!editing_) return;
    // An entry's focus is on the text inside it.
    GtkWidget* focus = get_root() ? gtk_root_get_focus(get_root()->gobj()) : nullptr;
    const bool focused = focus && (focus == field_widget_->gobj() || gtk_widget_is_ancestor(focus, field_widget_->gobj()));
    if (commit) label_->set_text(field_->get_text());
    editing_ = false;
    field_widget_->set_visible(false);
    label_->set_visible(true);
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
