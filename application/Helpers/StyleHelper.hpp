#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Gtk { class Widget; }

namespace Tavrin::Helpers {

// Inline CSS for a few widgets and pointer cursors.
class StyleHelper {
public:
    // One provider loaded from `css` is added to every given widget (null entries skipped) at the
    // highest priority, so it wins over the theme and the application's stylesheet.
    static void widget_style_apply_css(const std::vector<Gtk::Widget*>& widgets, const std::string& css);
    // The named cursor ("wait", "default", ...), without fallback.
    static void update_cursor_with_standard(Gtk::Widget* widget, const std::string& cursor_name);
    // The 16-pixel icon from the image cache as the cursor, hot spot at 0,0; an icon the cache
    // cannot give leaves the cursor as it is.
    static void update_cursor_with_model(Gtk::Widget* widget, const std::string& icon_name);

    // What a font text leaves out: the family and size (in points) to write instead, and the
    // weight to write when the text names none (none: no weight declaration).
    struct FontDefaults {
        const char* family;
        double size;
        const char* weight = nullptr;
    };
    // CSS declarations for a font preference read as a Pango description ("DejaVu Sans Mono Bold
    // 12"): font-family (each family quoted), font-size in pt (px for an absolute size) written
    // the same in every locale, then font-weight and font-style when named. Declarations are
    // joined by `separator`; each ends in ';'.
    static std::string font_css(const std::string& font_with_size, const FontDefaults& defaults,
                                const std::string& separator = " ");
    // "background: url('file://…');" for a picture file: the path percent-encoded except
    // unreserved characters and "/", so no character of it ends the string or the declaration.
    static std::string background_image_css(const std::string& path);
    // Why GTK's CSS parser refuses the declarations inside a rule (the parser's message), or none
    // when it takes them. Text that opens or closes a block is refused too: it would style more
    // than the rule it is put in.
    static std::optional<std::string> declarations_error(const std::string& declarations);
};

} // namespace Tavrin::Helpers
