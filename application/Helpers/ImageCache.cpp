#include "application/Helpers/ImageCache.hpp"

#include <gdkmm/display.h>
#include <gdkmm/texture.h>
#include <giomm/file.h>
#include <giomm/themedicon.h>
#include <glibmm/error.h>
#include <gtkmm/iconpaintable.h>
#include <gtkmm/object.h>
#include <gtkmm/picture.h>
#include <gtkmm/widget.h>

namespace Tavrin::Helpers {

const char* const AppIcons::dbobjects[AppIcons::dbobject_count + 1] = {
    "image-missing-symbolic",       "tavrin-object-aggregate",  "tavrin-object-backup",
    "tavrin-object-check",          "tavrin-object-cast",       "tavrin-object-class",
    "CLASSIFIER",                   "tavrin-object-column",     "tavrin-object-contraint",
    "tavrin-object-conversion",     "tavrin-object-database",   "tavrin-object-domain",
    "tavrin-object-event",          "tavrin-object-exclude",    "tavrin-object-foreign",
    "tavrin-object-function",       "tavrin-object-index",      "tavrin-object-job",
    "tavrin-object-language",       "tavrin-object-materialized", "tavrin-object-operator",
    "tavrin-object-package",        "tavrin-object-primary",    "tavrin-object-procedure",
    "tavrin-object-query",          "tavrin-object-report",     "tavrin-object-role",
    "tavrin-object-routine",        "tavrin-object-rule",       "tavrin-object-schema",
    "tavrin-object-sequence",       "tavrin-object-server",     "tavrin-object-table",
    "tavrin-object-tablespace",     "tavrin-object-trigger",    "tavrin-object-type",
    "tavrin-object-unique",         "tavrin-object-user",       "tavrin-object-view",
    nullptr,
};

namespace {

void log_load_failure(const Glib::ustring& what) { g_critical("load icon failed: %s", what.c_str()); }

Gtk::Picture* picture_of(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
    if (!pixbuf) return nullptr;
    auto* picture = Gtk::make_managed<Gtk::Picture>();
    picture->set_paintable(Gdk::Texture::create_for_pixbuf(pixbuf));
    return picture;
}

} // namespace

ImageCache& ImageCache::for_display(const Glib::RefPtr<Gdk::Display>& display) {
    static constexpr const char* key = "tavrin-image-cache";
    GObject* owner = G_OBJECT(display->gobj());
    if (auto* cache = static_cast<ImageCache*>(g_object_get_data(owner, key))) return *cache;
    auto* cache = new ImageCache(display);
    g_object_set_data_full(owner, key, cache, [](gpointer data) { delete static_cast<ImageCache*>(data); });
    return *cache;
}

ImageCache& ImageCache::for_widget(Gtk::Widget& widget) { return for_display(widget.get_display()); }

ImageCache::ImageCache(const Glib::RefPtr<Gdk::Display>& display)
    // Sharing the display's theme object means search paths added to it later still count.
    : icon_theme_(Gtk::IconTheme::get_for_display(display)) {}

ImageCache::~ImageCache() = default;

Glib::RefPtr<Gdk::Pixbuf> ImageCache::get_resource_pixbuf(const std::string& path) {
    if (path.empty()) {
        g_critical("ImageCache: path != NULL");
        return {};
    }
    if (auto found = pictures_.find(path); found != pictures_.end()) return found->second;
    try {
        auto pixbuf = Gdk::Pixbuf::create_from_resource(path);
        pictures_[path] = pixbuf;
        return pixbuf;
    } catch (const Glib::Error& e) {
        log_load_failure(e.what());
        return {};
    }
}

Glib::RefPtr<Gdk::Pixbuf> ImageCache::get_icon_pixbuf(const std::string& name, int size) {
    if (name.empty()) {
        g_critical("ImageCache: name != NULL");
        return {};
    }
    if (auto found = pictures_.find(name); found != pictures_.end()) return found->second;
    if (missing_icons_.count({name, size})) return {};
    // The bundle's own icons are symbolic ones ("<name>-symbolic"); a themed icon finds either.
    if (icon_theme_->has_icon(name) || icon_theme_->has_icon(name + "-symbolic")) {
        try {
            auto icon = icon_theme_->lookup_icon(Gio::ThemedIcon::create(name), size, 1);
            auto file = icon ? icon->get_file() : Glib::RefPtr<Gio::File>();
            if (!file) throw Glib::Error(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no file for icon " + name);
            auto pixbuf = Gdk::Pixbuf::create_from_stream_at_scale(file->read(), size, size, false);
            pictures_[name] = pixbuf;
            return pixbuf;
        } catch (const Glib::Error& e) {
            log_load_failure(e.what());
        }
    }
    const std::string resource =
        "/icons/assets/icons/" + std::to_string(size) + "x" + std::to_string(size) + "/" + name + ".svg";
    auto pixbuf = get_resource_pixbuf(resource);
    if (pixbuf) pictures_[name] = pixbuf;
    else missing_icons_.emplace(name, size);
    return pixbuf;
}

Glib::RefPtr<Gdk::Pixbuf> ImageCache::get_file_pixbuf(const std::string& path) {
    if (path.empty()) {
        g_critical("ImageCache: path != NULL");
        return {};
    }
    if (auto found = pictures_.find(path); found != pictures_.end()) return found->second;
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    try {
        pixbuf = Gdk::Pixbuf::create_from_file(path);
    } catch (const Glib::Error& e) {
        log_load_failure(e.what());
    }
    pictures_[path] = pixbuf;
    return pixbuf;
}

Gtk::Picture* ImageCache::get_resource_image(const std::string& path) { return picture_of(get_resource_pixbuf(path)); }

Gtk::Picture* ImageCache::get_icon_image(const std::string& name, int size) {
    return picture_of(get_icon_pixbuf(name, size));
}

Gtk::Picture* ImageCache::get_file_image(const std::string& path) { return picture_of(get_file_pixbuf(path)); }

} // namespace Tavrin::Helpers
