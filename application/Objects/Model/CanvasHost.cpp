/*
 * Defaults for hosts that override nothing: a null icon, no background, no relative file names.
 */
#include "application/Objects/Model/CanvasHost.hpp"

#include <gdkmm/pixbuf.h>

namespace Tavrin::Model {

Glib::RefPtr<Gdk::Pixbuf> CanvasHost::get_icon(const std::string&, int) const { return {}; }

std::string CanvasHost::resolve_file(const std::string& name) const {
    // The empty check must come first, since front() on an empty string is undefined.
    return !name.empty() && name.front() == '/' ? name : std::string();
}

void CanvasHost::draw_background(cairo_t*, double, double, double, double) const {}

} // namespace Tavrin::Model
