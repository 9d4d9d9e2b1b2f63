#pragma once

#include <functional>

namespace Gtk { class Widget; }

namespace Tavrin::Dialogs {

// Writes the saved-connections store without the main loop waiting on the disk. When the file
// could not be written the user is told over `widget`'s window; `done` learns whether it was.
void save_connections(Gtk::Widget* widget, std::function<void(bool saved)> done = {});

} // namespace Tavrin::Dialogs
