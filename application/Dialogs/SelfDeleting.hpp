#pragma once

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>

#include <functional>
#include <vector>

namespace Tavrin::Dialogs {

// For a window that deletes itself when it is done: Escape and the title bar's close button both
// call `dismiss` instead of closing.
inline void dismiss_on_escape_and_close(Gtk::Window& window, std::vector<sigc::connection>& connections,
                                        const std::function<void()>& dismiss) {
    auto keys = Gtk::EventControllerKey::create();
    connections.push_back(keys->signal_key_pressed().connect(
        [dismiss](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            dismiss();
            return true;
        },
        false));
    window.add_controller(keys);
    connections.push_back(window.signal_close_request().connect(
        [dismiss] {
            dismiss();
            return true;
        },
        false));
}

// Hides the window and deletes it from the main loop, once the handler that asked has returned.
// `idle` is a member of the window: it keeps a second request from deleting twice.
template <class W>
void hide_and_delete_later(W* window, sigc::connection& idle) {
    window->hide();
    if (idle.connected()) return;
    idle = Glib::signal_idle().connect([window, &idle] {
        idle = sigc::connection();
        delete window;
        return false;
    });
}

} // namespace Tavrin::Dialogs
