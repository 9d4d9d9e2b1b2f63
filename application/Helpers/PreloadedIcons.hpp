#pragma once

#include <gdkmm/paintable.h>

#include <initializer_list>
#include <map>
#include <string>

namespace Gtk { class Image; class Widget; }

namespace Tavrin::Helpers {

// Icons a view shows all at once when it first appears, looked up ahead with GTK's preload: their
// pictures are read and decoded on GTK's own loading threads (the first SVG of a process also sets
// up its image loader, tens of milliseconds), so the frame that first shows them decodes nothing.
// A preloaded icon is an entry of its own in the theme's cache: the view's images take the
// paintables kept here (`set`). Main thread only.
class PreloadedIcons {
public:
    // `names` at `size` pixels, for the scale and text direction of `owner`.
    PreloadedIcons(Gtk::Widget& owner, std::initializer_list<const char*> names, int size = 16);

    // The preloaded icon; null for a name not given above.
    Glib::RefPtr<Gdk::Paintable> get(const std::string& name) const;
    // Shows the icon in the image: the preloaded paintable, else the name (looked up when drawn).
    void set(Gtk::Image& image, const std::string& name) const;

private:
    std::map<std::string, Glib::RefPtr<Gdk::Paintable>> icons_;
};

} // namespace Tavrin::Helpers
