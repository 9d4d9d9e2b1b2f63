#include "application/Helpers/StyleHelper.hpp"

#include "application/ImageCache.hpp"
#include "application/TApplication.hpp"

#include <gdkmm/cursor.h>
#include <gdkmm/texture.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <limits>

namespace Tavrin::Helpers {

void StyleHelper::widget_style_apply_css(const std::vector<Gtk::Widget*>& widgets, const std::string& css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    for (auto* widget : widgets)
        if (widget) widget->get_style_context()->add_provider(provider, std::numeric_limits<unsigned>::max());
}

void StyleHelper::update_cursor_with_standard(Gtk::Widget* widget, const std::string& cursor_name) {
    TApplication::update_cursor(widget, cursor_name);
}

void StyleHelper::update_cursor_with_model(Gtk::Widget* widget, const std::string& icon_name) {
    if (!widget) {
        g_critical("update_cursor_with_model: widget != NULL");
        return;
    }
    auto pixbuf = ImageCache::get_singleton().get_icon_pixbuf(icon_name, 16);
    if (!pixbuf) return;
    widget->set_cursor(Gdk::Cursor::create(Gdk::Texture::create_for_pixbuf(pixbuf), 0, 0));
}

} // namespace Tavrin::Helpers
