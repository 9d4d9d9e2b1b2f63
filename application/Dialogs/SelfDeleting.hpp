#pragma once

#include "application/Helpers/AccessibleNames.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>

#include <functional>
#include <utility>
#include <vector>

namespace Tavrin::Dialogs {

// The one way a window of ours deletes itself when it is done: a member of the window (or, for a
// window with nothing of its own to do on closing, Dialogs::delete_on_close). Escape without
// modifiers (unless `escape` is false) and the title bar's close button run `closing`, when given,
// and then dismiss(). Its buttons with a mnemonic are named by their text alone (GTK 4.8 names them
// twice, "_Ok Ok"). Keep no pointer to such a window.
class SelfDeleting {
public:
    explicit SelfDeleting(Gtk::Window& window, std::function<void()> closing = {}, bool escape = true)
        : window_(window), closing_(std::move(closing)) {
        if (escape) {
            auto keys = Gtk::EventControllerKey::create();
            connections_.push_back(keys->signal_key_pressed().connect(
                [this](guint keyval, guint, Gdk::ModifierType state) {
                    if (keyval != GDK_KEY_Escape ||
                        (static_cast<guint>(state) & static_cast<guint>(gtk_accelerator_get_default_mod_mask())))
                        return false;
                    close();
                    return true;
                },
                false));
            window.add_controller(keys);
        }
        // Each time it shows, as its buttons are there by then: read once, without the mark.
        connections_.push_back(
            window.signal_map().connect([this] { Helpers::name_mnemonic_buttons(GTK_WIDGET(window_.gobj())); }));
        connections_.push_back(window.signal_close_request().connect(
            [this] {
                close();
                return true;
            },
            false));
    }
    SelfDeleting(const SelfDeleting&) = delete;
    SelfDeleting& operator=(const SelfDeleting&) = delete;
    // A deletion still pending is called off (the window went some other way).
    ~SelfDeleting() {
        for (auto& c : connections_) c.disconnect();
        idle_.disconnect();
        // Let go once the window's C++ side is gone, as the pending deletion would have.
        if (held_) Glib::signal_idle().connect_once([held = held_] { g_object_unref(held); });
    }

    // Hides the window and deletes it from the main loop, once the handler that asked has returned.
    // Later calls do nothing. The window leaves GTK's list of windows at once: GTK 4.8 answers an
    // assistive tool that asks for a window past the visible ones (one closed between its count and
    // its request) with the last one listed, and a hidden one there has no accessible path, which
    // ends the program. The list held the window's object; it is held here until the deletion.
    void dismiss() {
        window_.hide();
        if (dismissed_) return;
        dismissed_ = true;
        held_ = GTK_WINDOW(g_object_ref(window_.gobj()));
        gtk_window_destroy(held_);
        // Tracked: a C++ window deleted some other way meanwhile is not deleted again.
        idle_ = Glib::signal_idle().connect(sigc::track_obj(
            [this] {
                idle_ = sigc::connection();
                GtkWindow* held = std::exchange(held_, nullptr);
                delete &window_;
                g_object_unref(held);
                return false;
            },
            window_));
    }
    // True once dismiss() was called: what the window answers then is not answered twice.
    bool dismissed() const { return dismissed_; }

private:
    void close() {
        if (closing_ && !dismissed_) closing_();
        dismiss();
    }

    Gtk::Window& window_;
    std::function<void()> closing_;
    std::vector<sigc::connection> connections_;
    sigc::connection idle_;
    GtkWindow* held_ = nullptr;
    bool dismissed_ = false;
};

} // namespace Tavrin::Dialogs
