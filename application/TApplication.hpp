#pragma once

#include <gtkmm/application.h>

#include <string>

namespace Gtk { class Window; }

namespace Tavrin {

// The one application object of the process (application id "org.gnome.Tavrin").
class TApplication : public Gtk::Application {
public:
    static constexpr const char* application_id = "org.gnome.Tavrin";

    // Creates the object on the first call; later calls return the same one (borrowed).
    static TApplication* get_singleton();

    const std::string& get_app_home() const { return app_home_; }
    void set_app_home(const std::string& app_home);

    // The main window, once activation has made it.
    Gtk::Window* get_workbench() const { return workbench_; }

    // The installation folder for an executable path: the folder that holds the executable's folder.
    static std::string home_from_executable(const std::string& executable_path);

protected:
    TApplication();
    void on_startup() override;
    void on_activate() override;

private:
    std::string app_home_;
    Gtk::Window* workbench_ = nullptr;
};

} // namespace Tavrin
