/*
 * Runs an entry and a button as one cell editor. Keys pressed in the entry are caught first by
 * on_entry_key_pressed(), which ends the editing through finish_editing(); other keys go on to the
 * entry. Whether the edit was cancelled is kept in the GObject property "editing-canceled", not in
 * a C++ member, so GTK and this class read the same flag.
 */
#include "application/Widgets/EntryButtonBox.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>

namespace Tavrin::Widgets {

EntryButtonBox::EntryButtonBox(const std::optional<Gdk::Rectangle>& area)
    : Glib::ObjectBase("TavrinWidgetsEntryButtonBox"), Gtk::CellEditable(), Gtk::Box(Gtk::Orientation::HORIZONTAL) {
    // -1 leaves that dimension at its natural size; the height is also requested for the entry and
    // the button.
    const int width = area ? area->get_width() : -1;
    const int height = area ? area->get_height() : -1;
    set_size_request(width, height);

    // One character wide, so the entry shrinks to whatever width the cell gives.
    entry_.set_width_chars(1);
    entry_.set_size_request(-1, height);
    entry_.signal_changed().connect([this] { signal_changed_.emit(); });
    auto keys = Gtk::EventControllerKey::create();
    // Seen before the entry's own text handles Return or the window moves the focus on Tab.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &EntryButtonBox::on_entry_key_pressed), false);
    entry_.add_controller(keys);

    button_.set_icon_name("mail-attachment-symbolic");
    button_.set_size_request(-1, height);
    button_.signal_clicked().connect([this] { signal_option_called_.emit(*this); });

    append(entry_);
    append(button_);
    set_focus_child(entry_);
    entry_.grab_focus();
}

EntryButtonBox::~EntryButtonBox() = default;

bool EntryButtonBox::get_editing_canceled() const {
    gboolean canceled = FALSE;
    // g_object_get() takes a non-const pointer, hence the cast; the read changes nothing.
    g_object_get(const_cast<GtkBox*>(gobj()), "editing-canceled", &canceled, nullptr);
    return canceled;
}

void EntryButtonBox::set_editing_canceled(bool canceled) {
    if (get_editing_canceled() == canceled) return;
    g_object_set(gobj(), "editing-canceled", gboolean(canceled), nullptr);
}

std::string EntryButtonBox::get_text() const { return entry_.get_text(); }

void EntryButtonBox::set_text(const std::string& text) {
    entry_.set_text(text);
    // Sent on each call, even for the same text, whereas typing by the user is reported through
    // signal_changed_ alone.
    signal_property_notify_.emit("text");
}

bool EntryButtonBox::get_editable() const { return entry_.get_editable(); }

void EntryButtonBox::set_editable(bool editable) {
    entry_.set_editable(editable);
    signal_property_notify_.emit("editable");
}

// Clears a cancellation left from an earlier Escape, so a new edit starts as one to be committed.
void EntryButtonBox::start_editing_vfunc(const Glib::RefPtr<const Gdk::Event>&) { set_editing_canceled(false); }

bool EntryButtonBox::on_entry_key_pressed(guint keyval, guint, Gdk::ModifierType) {
    switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_Return:
        finish_editing(false);
        return true;
    case GDK_KEY_Escape:
        finish_editing(true);
        return true;
    default:
        return false;
    }
}

void EntryButtonBox::finish_editing(bool canceled) {
    // The flag has to be set before editing_done(), whose listeners read it to decide between
    // keeping and dropping the text.
    set_editing_canceled(canceled);
    editing_done();
}

} // namespace Tavrin::Widgets
