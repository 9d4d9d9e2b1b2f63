#pragma once

namespace Gtk { class Widget; class Window; }

namespace Tavrin::Helpers {

// The window that holds `widget` (the widget itself when it is a window); null for none and for a
// widget in no window.
Gtk::Window* window_of(Gtk::Widget* widget);

} // namespace Tavrin::Helpers
