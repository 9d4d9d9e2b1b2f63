#pragma once

#include <string>

namespace Gtk { class Window; }

namespace Tavrin::Dialogs {

// The about window: program name, version, web site, licence and the libraries of this build.
class AboutWindow {
public:
    // "Tavrin MariaDB" (with " (Development)" in a development build).
    static std::string program_name();
    // The program and its version, the platform, the compiler and the libraries this build was
    // made against, one heading per section and one tab-indented line per item.
    static std::string system_information();
    // Modal over `parent`, destroyed with it; the window frees itself when closed.
    static void present(Gtk::Window* parent);
};

} // namespace Tavrin::Dialogs
