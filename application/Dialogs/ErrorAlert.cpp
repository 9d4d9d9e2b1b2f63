#include "application/Dialogs/ErrorAlert.hpp"

#include "application/Dialogs/MessageBox.hpp"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace Tavrin::Dialogs {

namespace {

// The application the alerts are shown for, handed to install (main loop only).
Gtk::Application* alerted = nullptr;

// The window an error is shown over: the application's active window, else any visible one.
GtkWindow* window_for_alert(Gtk::Application* application) {
    if (application)
        if (GtkWindow* active = gtk_application_get_active_window(application->gobj())) return active;
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = all; l && !found; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WINDOW(l->data);
    g_list_free(all);
    return found;
}

void show(const std::string& text) {
    GtkWindow* parent = window_for_alert(alerted);
    if (!parent) return;
    MessageBox::ask_confirm(
        Glib::wrap(GTK_WIDGET(parent)), _("The last action did not finish"),
        text + "\n\n" + _("You can go on working. If this happens again, please report it with this text."),
        {_("_Close")}, nullptr);
}

} // namespace

void ErrorAlert::install(Gtk::Application* application) {
    alerted = application;
    Helpers::ErrorBoundary::set_presenter(show);
    Helpers::ErrorBoundary::install();
}

} // namespace Tavrin::Dialogs
