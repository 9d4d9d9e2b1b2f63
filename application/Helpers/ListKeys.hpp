#pragma once

#include <functional>

namespace Gtk { class Widget; }

namespace Tavrin::Helpers {

// Inside a list row GTK 4.8 leaves Space and Return on a focused switch or check button
// unanswered: the keyboard could reach the control but not turn it. Those keys (without
// modifiers) call `toggle` instead.
void toggle_on_keys(Gtk::Widget& widget, std::function<void()> toggle);

} // namespace Tavrin::Helpers
