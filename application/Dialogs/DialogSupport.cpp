#include "application/Dialogs/DialogSupport.hpp"

#include "application/Dialogs/SelfDeleting.hpp"

#include <gtkmm/window.h>

#include <memory>
#include <vector>

namespace Tavrin::Dialogs {

void delete_on_close(Gtk::Window& window) {
    Gtk::Window* self = &window;
    // The one way windows delete themselves (SelfDeleting.hpp); the handlers that hold the
    // pending deletion live as long as the window.
    auto idle = std::make_shared<sigc::connection>();
    std::vector<sigc::connection> handlers; // on the window's own signals: they go with it
    dismiss_on_escape_and_close(window, handlers, [self, idle] { hide_and_delete_later(self, *idle); });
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
