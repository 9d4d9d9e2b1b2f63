#pragma once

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
};

} // namespace Tavrin::Helpers
