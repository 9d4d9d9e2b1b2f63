#include "application/Dialogs/DialogSupport.hpp"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>

#include <memory>

namespace Tavrin::Dialogs {

void delete_on_close(Gtk::Window& window) {
    Gtk::Window* self = &window;
    // A second close before the idle ran (Escape then the close button) must not delete twice.
    auto pending = std::make_shared<bool>(false);
    self->signal_close_request().connect(
        [self, pending] {
            self->set_visible(false);
            if (*pending) return true;
            *pending = true;
            Glib::signal_idle().connect_once([self] { delete self; });
            return true;
        },
        false);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [self](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            self->close();
            return true;
        },
        false);
    self->add_controller(keys);
}

std::string editable_text(GtkWidget* editable) {
    if (!editable || !GTK_IS_EDITABLE(editable)) return {};
    const char* text = gtk_editable_get_text(GTK_EDITABLE(editable));
    return text ? text : "";
}

void set_editable_text(GtkWidget* editable, const std::string& text) {
    if (editable && GTK_IS_EDITABLE(editable)) gtk_editable_set_text(GTK_EDITABLE(editable), text.c_str());
}

std::string stripped(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

} // namespace Tavrin::Dialogs
