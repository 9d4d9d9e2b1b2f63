/*
 * Small helpers shared by dialogs: self-deletion on closing, the window to place a dialog over,
 * text access for GtkEditable widgets, trimming and formatting.
 */
#include "application/Dialogs/DialogSupport.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Dialogs/SelfDeleting.hpp"

#include <glib.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace Tavrin::Dialogs {

void delete_on_close(Gtk::Window& window) {
    // The window owns it: it goes with the window's object, after the C++ window is deleted.
    g_object_set_data_full(G_OBJECT(window.gobj()), "tavrin-self-deleting", new SelfDeleting(window),
                           [](gpointer deleting) { delete static_cast<SelfDeleting*>(deleting); });
}

Gtk::Window* window_for(Gtk::Widget* widget) { return MessageBox::parent_of(widget); }

Gtk::Window* window_for(const Contracts::Ide::IApplication& application) {
    // Without a toolkit application or an active window this falls through to the main window.
    if (Gtk::Application* toolkit = application.get_application())
        if (Gtk::Window* active = toolkit->get_active_window()) return active;
    Contracts::Ide::IWorkbench* main = application.get_main_window();
    return main ? main->get_window() : nullptr;
}

std::string editable_text(GtkWidget* editable) {
    // Null, or a widget that is not editable, reads as an empty text.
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
    // Cannot be npos once first was found: "  ab " gives first 2 and last 3, so substr(2, 2) is
    // "ab".
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

std::string format_text(const char* format, const std::string& a, const std::string& b) {
    // Both texts are passed each time; printf ignores arguments the format does not use, so a
    // format with a single %s works too.
    char* text = g_strdup_printf(format, a.c_str(), b.c_str());
    std::string out(text);
    g_free(text);
    return out;
}

} // namespace Tavrin::Dialogs
