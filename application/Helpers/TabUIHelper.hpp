#pragma once

#include <string>

namespace Gtk { class Box; }

namespace Tavrin::Helpers {

class TabUIHelper {
public:
    // A horizontal box (spacing 5): the named icon, then a label with the title. Managed: the
    // container it is put into owns it.
    static Gtk::Box* create_tab_widget(const std::string& title, const std::string& icon_name);
};

} // namespace Tavrin::Helpers
