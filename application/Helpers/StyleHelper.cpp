/*
 * Turns fonts, image paths and user-written declarations into CSS text, and puts style sheets and
 * cursors on widgets. Text that comes from outside is quoted or escaped before it is joined into a
 * rule, since a stray quote or line break would change how the rest is parsed. Font text goes
 * through Pango's parser, and what it leaves open is filled from the caller's defaults.
 * Declarations are tried out on a provider that is attached to no widget.
 */
#include "application/Helpers/StyleHelper.hpp"

#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Helpers/ImageCache.hpp"

#include <gdkmm/cursor.h>
#include <gdkmm/texture.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <pango/pango.h>

#include <algorithm>
#include <limits>

namespace Tavrin::Helpers {

// One provider is shared by the listed widgets, and null entries are skipped. The highest possible
// priority puts it above the theme and the application's own style sheets.
void StyleHelper::widget_style_apply_css(const std::vector<Gtk::Widget*>& widgets, const std::string& css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    for (auto* widget : widgets)
        if (widget) widget->get_style_context()->add_provider(provider, std::numeric_limits<unsigned>::max());
}

void StyleHelper::update_cursor_with_standard(Gtk::Widget* widget, const std::string& cursor_name) {
    if (!widget || cursor_name.empty()) {
        g_critical("update_cursor_with_standard: widget != NULL && cursor != NULL");
        return;
    }
    widget->set_cursor(Gdk::Cursor::create(cursor_name));
}

void StyleHelper::update_cursor_with_model(Gtk::Widget* widget, const std::string& icon_name) {
    if (!widget) {
        g_critical("update_cursor_with_model: widget != NULL");
        return;
    }
    auto pixbuf = ImageCache::for_widget(*widget).get_icon_pixbuf(icon_name, 16);
    // Without a picture the widget keeps the cursor it has. The hot spot below is the picture's
    // top left corner.
    if (!pixbuf) return;
    widget->set_cursor(Gdk::Cursor::create(Gdk::Texture::create_for_pixbuf(pixbuf), 0, 0));
}

namespace {

std::string css_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n' || c == '\r' || c == '\f') {
            // The space ends the hexadecimal escape: without it a following "b" would be read as
            // one more digit.
            out += "\\a "; // a line break cannot stand in a CSS string
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Quotes each name of a comma-separated list by itself: "Noto Sans, ,Arial" gives "Noto Sans",
// "Arial", with blank pieces dropped. The fallback must not be null; it also stands in, quoted
// whole, when the list holds nothing but blanks and commas.
std::string families_css(const char* families, const char* fallback) {
    std::string out;
    std::string list = families && *families ? families : fallback;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string family = list.substr(start, comma - start);
        const auto first = family.find_first_not_of(" \t");
        if (first != std::string::npos) {
            family = family.substr(first, family.find_last_not_of(" \t") - first + 1);
            out += (out.empty() ? "" : ", ") + css_string(family);
        }
        start = comma + 1;
    }
    return out.empty() ? css_string(fallback) : out;
}

// CSS needs a point in its numbers whatever the locale: printf would write 10.5 as "10,5" under a
// German one.
std::string number_text(double value) {
    char text[G_ASCII_DTOSTR_BUF_SIZE];
    return g_ascii_formatd(text, sizeof text, "%.6g", value);
}

// CSS takes numeric weights from 1 to 1000, so others are clamped to that range.
std::string weight_text(int weight) {
    if (weight == PANGO_WEIGHT_BOLD) return "bold";
    return std::to_string(std::clamp(weight, 1, 1000));
}

} // namespace

// With a space as separator, "Noto Sans Bold 11" gives font-family: "Noto Sans"; font-size: 11pt;
// font-weight: bold;. The family and the size are written in every case, weight and style only
// when there is something to say.
std::string StyleHelper::font_css(const std::string& font_with_size, const FontDefaults& defaults,
                                  const std::string& separator) {
    PangoFontDescription* font = pango_font_description_from_string(font_with_size.c_str());
    const auto fields = pango_font_description_get_set_fields(font);
    std::string css = "font-family: " + families_css(pango_font_description_get_family(font), defaults.family) + ";";
    const int size = pango_font_description_get_size(font);
    if ((fields & PANGO_FONT_MASK_SIZE) && size > 0) {
        // Pango counts sizes in units of 1/1024: 11 points arrive as 11264. A size given as "12px"
        // is absolute and stays in pixels.
        const bool pixels = pango_font_description_get_size_is_absolute(font);
        css += separator + "font-size: " + number_text(static_cast<double>(size) / PANGO_SCALE) + (pixels ? "px;" : "pt;");
    } else {
        css += separator + "font-size: " + number_text(defaults.size) + "pt;";
    }
    // The parser marks weight and style as set even when the text names neither: only what
    // differs from normal was named.
    const int weight = pango_font_description_get_weight(font);
    if ((fields & PANGO_FONT_MASK_WEIGHT) && weight != PANGO_WEIGHT_NORMAL)
        css += separator + "font-weight: " + weight_text(weight) + ";";
    else if (defaults.weight)
        css += separator + "font-weight: " + defaults.weight + ";";
    const PangoStyle style = pango_font_description_get_style(font);
    if ((fields & PANGO_FONT_MASK_STYLE) && style != PANGO_STYLE_NORMAL)
        css += separator + "font-style: " + (style == PANGO_STYLE_ITALIC ? "italic" : "oblique") + ";";
    // The family name read above belongs to the description, so this comes after its last use.
    pango_font_description_free(font);
    return css;
}

std::string StyleHelper::background_image_css(const std::string& path) {
    // A file URL needs an absolute path, so a relative one is taken from the current directory.
    // Escaping leaves the slashes but turns a space into %20 and an apostrophe into %27, which
    // would otherwise close the quoted URL.
    char* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    char* escaped = g_uri_escape_string(absolute, "/", FALSE);
    std::string css = std::string("background: url('file://") + escaped + "');";
    g_free(escaped);
    g_free(absolute);
    return css;
}

std::optional<std::string> StyleHelper::declarations_error(const std::string& declarations) {
    // A closing brace would end the probe rule below early, and what follows it would be parsed as
    // rules of their own.
    if (declarations.find_first_of("{}") != std::string::npos)
        return std::string(_("braces are not allowed"));
    std::optional<std::string> error;
    GtkCssProvider* provider = gtk_css_provider_new();
    const gulong id = g_signal_connect(provider, "parsing-error",
                                       G_CALLBACK(guarded<[](GtkCssProvider*, GtkCssSection*, const GError* e, gpointer data) {
                                           auto* out = static_cast<std::optional<std::string>*>(data);
                                           // The parser may report several errors; the first one
                                           // is kept.
                                           if (!*out) *out = e->message;
                                       }>),
                                       &error);
    const std::string css = ".probe { " + declarations + " }";
    // Parsing reports its errors during this call, so the handler's pointer to the local result is
    // valid whenever it runs.
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
    g_signal_handler_disconnect(provider, id);
    g_object_unref(provider);
    return error;
}

} // namespace Tavrin::Helpers
