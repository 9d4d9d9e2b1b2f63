/*
 * Draws a cell's text and builds an entry for it only when editing starts. What the entry offers
 * is settled as it is made: an opener gives it a dialog icon, otherwise a choice store gives it an
 * arrow and a completion. So both have to be set before the first edit for the icon to appear,
 * while the keys look at them on each press. Keys and icons end in the same two methods, one for
 * the dialog and one for the choices.
 */
#include "application/Objects/Table/ListCell.hpp"

#include "application/Helpers/AccessibleNames.hpp"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>

namespace Tavrin::Objects::Table {

namespace {

void list_cell_class_init(void* klass, void*) { gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "listcell"); }

} // namespace

ListCell::ListCell(const Glib::ustring& name)
    : Glib::ObjectBase("TavrinObjectsTableListCell"), Glib::ExtraClassInit(list_cell_class_init),
      DataGrid::GridCell(true), name_(name) {
    set_editable(true);
    Helpers::name_widget(GTK_WIDGET(gobj()), name_.c_str());
}

Gtk::Entry* ListCell::get_entry() const { return dynamic_cast<Gtk::Entry*>(get_field()); }

Gtk::Widget* ListCell::make_field() {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_has_frame(false);
    // The column's width, however narrow.
    entry->set_width_chars(1);
    Helpers::name_widget(GTK_WIDGET(entry->gobj()), name_.c_str());
    const auto icon = Gtk::Entry::IconPosition::SECONDARY;
    if (open_) {
        entry->set_icon_from_icon_name("document-edit-symbolic", icon);
        entry->set_icon_tooltip_text(_("Edit (Ctrl+Return)"), icon);
        entry->signal_icon_press().connect([this](Gtk::Entry::IconPosition) { open(); });
    } else if (choices_) {
        entry->set_icon_from_icon_name("pan-down-symbolic", icon);
        entry->set_icon_tooltip_text(_("Show the choices (Alt+Down)"), icon);
        entry->signal_icon_press().connect([this](Gtk::Entry::IconPosition) { show_choices(); });
        auto completion = Gtk::EntryCompletion::create();
        completion->set_model(choices_);
        completion->set_text_column(0);
        // With a least length of 0, an empty entry can pop up the whole list.
        completion->set_minimum_key_length(0);
        completion->set_popup_single_match(false);
        entry->set_completion(completion);
    }
    return entry;
}

void ListCell::show_choices() {
    if (!choices_) return;
    // Editing comes first because it makes the entry; the check after it covers an edit that did
    // not start.
    start_editing();
    if (auto* entry = get_entry(); entry && get_editing()) entry->get_completion()->complete();
}

void ListCell::open() {
    if (!open_) return;
    // What was typed is the row's before the dialog reads it.
    stop_editing(true);
    open_();
}

bool ListCell::on_key(guint keyval, Gdk::ModifierType state) {
    using Mod = Gdk::ModifierType;
    const bool control = (state & Mod::CONTROL_MASK) == Mod::CONTROL_MASK;
    const bool alt = (state & Mod::ALT_MASK) == Mod::ALT_MASK;
    // Shift and the locks are left out, so Shift+A still types a capital.
    const bool plain = (state & (Mod::CONTROL_MASK | Mod::ALT_MASK | Mod::SUPER_MASK | Mod::META_MASK)) == Mod{};
    const bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
    if (control && enter && open_) {
        open();
        return true;
    }
    if (alt && keyval == GDK_KEY_Down && choices_) {
        show_choices();
        return true;
    }
    if (!get_editing() && get_editable() && plain) {
        if (keyval == GDK_KEY_F2) {
            start_editing();
            return true;
        }
        // A space stays the list's (it selects the row).
        const gunichar typed = gdk_keyval_to_unicode(keyval);
        // A key without a character gives 0, and control characters fail the print test; both go
        // on to the base class.
        if (typed != 0 && typed != ' ' && g_unichar_isprint(typed)) {
            start_editing();
            if (auto* field = get_field(); field && get_editing()) {
                // The conversion writes at most six bytes and no terminator, so the zeros end the
                // string.
                char text[8] = {};
                g_unichar_to_utf8(typed, text);
                field->set_text(text);
                // The cursor goes to the end, so typing "a" then "b" gives "ab".
                field->set_position(-1);
            }
            return true;
        }
    }
    return GridCell::on_key(keyval, state);
}

} // namespace Tavrin::Objects::Table
