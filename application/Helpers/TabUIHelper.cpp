/*
 * Builds notebook tabs that show an icon beside a title and puts pages under them. The tab box is
 * made first and handed to the notebook, and only then can the notebook's own tab widget be
 * reached to name it.
 */
#include "application/Helpers/TabUIHelper.hpp"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>

namespace Tavrin::Helpers {

Gtk::Box* TabUIHelper::create_tab_widget(const std::string& title, const std::string& icon_name) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon_name);
    box->append(*image);
    box->append(*Gtk::make_managed<Gtk::Label>(title));
    return box;
}

int TabUIHelper::insert_page(Gtk::Notebook& book, Gtk::Widget& page, const std::string& title,
                             const std::string& icon_name, int position) {
    auto* tab = create_tab_widget(title, icon_name);
    // The tab box has no parent before this call, so the accessible name can be set only after it.
    const int at = book.insert_page(page, *tab, position);
    // The notebook's own tab holds the box; it is what screen readers and the keyboard reach.
    if (auto* holder = tab->get_parent())
        gtk_accessible_update_property(GTK_ACCESSIBLE(holder->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    return at;
}

} // namespace Tavrin::Helpers
