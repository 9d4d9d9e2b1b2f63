#pragma once

#include <string>

namespace Gtk { class Window; }

namespace Tavrin::Dialogs {

// The about window: program name, version, web site, licence and the libraries of this build.
class AboutWindow {
public:
    // "Tavrin MariaDB" (with " (Development)" in a development build).
    static std::string program_name();
    // The program and its `version`, the platform, the compiler and the libraries this build was
    // made against, one heading per section and one tab-indented line per item.
    static std::string system_information(const std::string& version);
    // Whether the user's languages ask for the Chinese pages of the web site.
    static bool prefers_chinese();
    // Modal over `parent`, destroyed with it; the window frees itself when closed. `version` is
    // this build's, `website` the site's start page that holds the licences ("": the build names
    // none).
    static void present(Gtk::Window* parent, const std::string& version, const std::string& website);
};

} // namespace Tavrin::Dialogs
