#pragma once

#include <glibmm/objectbase.h>

#include <functional>
#include <memory>
#include <string>

namespace Gtk { class Widget; class Window; }
namespace Tavrin { class PropertyObject; }

namespace Tavrin::Helpers {

// Where a chooser dialog writes its answer: a named string property of a GObject (a widget's
// "text", say) or of one of our property objects, and the window the dialog is placed over. The
// target is held until the dialog has answered.
struct PropertyTarget {
    std::function<void(const std::string&)> assign;
    Gtk::Window* parent = nullptr;

    // Placed over the target's own window when the target is a widget inside one.
    static PropertyTarget of(Glib::ObjectBase* target, const std::string& property);
    static PropertyTarget of(const std::shared_ptr<PropertyObject>& target, const std::string& property,
                             Gtk::Widget* parent);
};

} // namespace Tavrin::Helpers
