#include "application/TApplication.hpp"

#include <adwaita.h>
#include <gtksourceview/gtksource.h>
#include <libpanel.h>

#include <glibmm/miscutils.h>
#include <gtkmm/window.h>

namespace Tavrin {

TApplication::TApplication() : Gtk::Application(application_id, Gio::Application::Flags::NONE) {}

TApplication* TApplication::get_singleton() {
    // Owned by the process and never released: the program entry only borrows it.
    static TApplication* instance = [] {
        auto* app = new TApplication();
        app->reference();
        return app;
    }();
    return instance;
}

void TApplication::set_app_home(const std::string& app_home) {
    if (app_home_ == app_home) return;
    app_home_ = app_home;
}

std::string TApplication::home_from_executable(const std::string& executable_path) {
    if (executable_path.empty()) return {};
    return Glib::path_get_dirname(Glib::path_get_dirname(executable_path));
}

void TApplication::on_startup() {
    Gtk::Application::on_startup();
    adw_init();
    panel_init();
    gtk_source_init();
}

void TApplication::on_activate() {
    if (!workbench_) {
        GtkWidget* window = adw_application_window_new(gobj());
        gtk_window_set_title(GTK_WINDOW(window), "Tavrin");
        gtk_window_set_default_size(GTK_WINDOW(window), 960, 600);
        workbench_ = Glib::wrap(GTK_WINDOW(window));
    }
    workbench_->present();
}

} // namespace Tavrin
