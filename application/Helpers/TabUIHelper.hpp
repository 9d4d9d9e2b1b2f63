#pragma once

#include <string>

namespace Gtk {
class Box;
class Notebook;
class Widget;
}

namespace Tavrin::Helpers {

class TabUIHelper {
public:
    // A horizontal box (spacing 5): the named icon, then a label with the title. Managed: the
    // container it is put into owns it.
    static Gtk::Box* create_tab_widget(const std::string& title, const std::string& icon_name);
    // Puts `page` into `book` at `position` (-1: last) under such a tab, whose accessible name is
    // the title (GTK names a tab that is no plain label "Tab"); gives the page's number.
    static int insert_page(Gtk::Notebook& book, Gtk::Widget& page, const std::string& title,
                           const std::string& icon_name, int position = -1);
};

} // namespace Tavrin::Helpers
