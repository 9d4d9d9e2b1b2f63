#pragma once

#include <functional>
#include <memory>

namespace Gtk { class Widget; }
namespace Tavrin::Verdane::Contracts::Setting { class ILinkSetting; }

namespace Tavrin::Dialogs {

// Writes the saved-connections store `link` without the main loop waiting on the disk. When the
// file could not be written the user is told over `widget`'s window; `done` learns whether it was.
void save_connections(const std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting>& link, Gtk::Widget* widget,
                      std::function<void(bool saved)> done = {});

} // namespace Tavrin::Dialogs
