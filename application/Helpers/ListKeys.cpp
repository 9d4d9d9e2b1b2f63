/*
 * Puts a key controller on a widget that turns a plain Space or Enter, main or keypad, into a call
 * of the given function.
 */
#include "application/Helpers/ListKeys.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>

namespace Tavrin::Helpers {

void toggle_on_keys(Gtk::Widget& widget, std::function<void()> toggle) {
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase runs before the focused child sees the key, and returning true below stops
    // it there, so one press toggles once.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [toggle = std::move(toggle)](guint key, guint, Gdk::ModifierType state) {
            const auto modifiers = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SHIFT_MASK;
            if ((state & modifiers) != Gdk::ModifierType{}) return false;
            if (key != GDK_KEY_space && key != GDK_KEY_KP_Space && key != GDK_KEY_Return && key != GDK_KEY_KP_Enter)
                return false;
            toggle();
            return true;
        },
        false);
    widget.add_controller(keys);
}

} // namespace Tavrin::Helpers
