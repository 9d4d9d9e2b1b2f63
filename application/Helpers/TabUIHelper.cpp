#include "application/Helpers/TabUIHelper.hpp"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace Tavrin::Helpers {

Gtk::Box* TabUIHelper::create_tab_widget(const std::string& title, const std::string& icon_name) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon_name);
    box->append(*image);
    box->append(*Gtk::make_managed<Gtk::Label>(title));
    return box;
}

} // namespace Tavrin::Helpers
