/*
 * Creates the hook object together with the manager, which owns it, and defines the credit lists.
 */
#include "application/Extensions/ExtensionManager.hpp"

#include <gtkmm/box.h>

namespace Tavrin::Extensions {

ExtensionManager::ExtensionManager(TApplication* application)
    : ext_iface_(std::make_unique<Graphical>(application)) {}

Gtk::Box* ExtensionManager::get_view() const { return new Gtk::Box(Gtk::Orientation::VERTICAL, 5); }

// Nothing stores the length: readers stop at the empty string, so new names go before it.
const char* const Attributes::authors[] = {"Tavrin developers <developers@tavrin.invalid>", ""};
const char* const Attributes::artists[] = {"Tavrin developers <developers@tavrin.invalid>", ""};
const char* const Attributes::documenters[] = {"Tavrin developers <developers@tavrin.invalid>", ""};

} // namespace Tavrin::Extensions
