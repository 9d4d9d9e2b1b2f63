/*
 * Looks up a set of icons once, in the constructor, and keeps their paintables by name for images
 * to take later.
 */
#include "application/Helpers/PreloadedIcons.hpp"

#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/widget.h>

namespace Tavrin::Helpers {

PreloadedIcons::PreloadedIcons(Gtk::Widget& owner, std::initializer_list<const char*> names, int size) {
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(owner.gobj()));
    // Scale and direction are read once here: a later change on the owner does not reach the icons
    // already kept.
    const int scale = owner.get_scale_factor();
    const auto direction = gtk_widget_get_direction(owner.gobj());
    for (const char* name : names) {
        // Null entries are skipped, and a name given twice is looked up once.
        if (!name || icons_.count(name)) continue;
        GtkIconPaintable* icon =
            gtk_icon_theme_lookup_icon(theme, name, nullptr, size, scale, direction, GTK_ICON_LOOKUP_PRELOAD);
        if (icon) icons_[name] = Glib::wrap(GDK_PAINTABLE(icon)); // takes the lookup's reference
    }
}

Glib::RefPtr<Gdk::Paintable> PreloadedIcons::get(const std::string& name) const {
    const auto found = icons_.find(name);
    return found == icons_.end() ? nullptr : found->second;
}

void PreloadedIcons::set(Gtk::Image& image, const std::string& name) const {
    if (auto icon = get(name)) image.set(icon);
    else image.set_from_icon_name(name);
}

} // namespace Tavrin::Helpers
