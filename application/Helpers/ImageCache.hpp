#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/icontheme.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace Gdk { class Display; }
namespace Gtk { class Picture; class Widget; }

namespace Tavrin::Helpers {

// The icon names of the database object kinds, indexed by the kind's code
// (Providers::Contract::DBObject), followed by a null entry.
struct AppIcons {
    static constexpr int dbobject_count = 39;
    static const char* const dbobjects[dbobject_count + 1];
};

// Pictures the interface draws by hand: icons by name, pictures from the resource bundle and from
// files. Each is loaded once and kept for the life of the process; resource paths, icon names and
// file paths share one key space, and an icon's size is not part of its key (the first size asked
// for is the one kept). Each display has its own, with that display's icon theme. Main thread only.
class ImageCache {
public:
    // The cache of `display`, made on its first use and kept with the display (borrowed).
    static ImageCache& for_display(const Glib::RefPtr<Gdk::Display>& display);
    // The cache of the display `widget` is shown on (the default display until it is in a window).
    static ImageCache& for_widget(Gtk::Widget& widget);
    ~ImageCache();

    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Null when it cannot be loaded; a failed resource is tried again on the next call.
    Glib::RefPtr<Gdk::Pixbuf> get_resource_pixbuf(const std::string& path);
    // The named icon (or its symbolic form), square, from the icon theme, else from the bundle's
    // "/icons/assets/icons/<size>x<size>/<name>.svg". A name not found at a size is looked up (and
    // logged) once: the answer stays null for this run.
    Glib::RefPtr<Gdk::Pixbuf> get_icon_pixbuf(const std::string& name, int size);
    // The file's picture at its own size. A file that failed once stays failed for this run.
    Glib::RefPtr<Gdk::Pixbuf> get_file_pixbuf(const std::string& path);

    // New picture widgets showing the pixbufs above (managed; null when there is no picture).
    Gtk::Picture* get_resource_image(const std::string& path);
    Gtk::Picture* get_icon_image(const std::string& name, int size);
    Gtk::Picture* get_file_image(const std::string& path);

    // The theme the cache looks icons up in.
    const Glib::RefPtr<Gtk::IconTheme>& get_icon_theme() const { return icon_theme_; }

private:
    explicit ImageCache(const Glib::RefPtr<Gdk::Display>& display);

    Glib::RefPtr<Gtk::IconTheme> icon_theme_;
    // A key may map to no picture: a file that failed to load.
    std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>> pictures_;
    // Icons (name, size) that were not found: a drawing asks for them on every frame.
    std::set<std::pair<std::string, int>> missing_icons_;
};

} // namespace Tavrin::Helpers
