/*
 * Pure interface of get and set pairs for a panel's icon, title, visibility, auto-hide flag and
 * child widget. It holds no state, and the Gio and Gtk types are only forward-declared, so code
 * that calls into them needs their headers.
 */
#pragma once

#include <glibmm/refptr.h>

#include <string>

namespace Gio { class Icon; }
namespace Gtk { class Widget; }

namespace Tavrin::Contracts::Ide {

// A dockable side panel. Declared for extensions; nothing in the application implements it.
class IWorkPanel {
public:
    virtual ~IWorkPanel() = default;
    virtual Glib::RefPtr<Gio::Icon> get_icon() const = 0;
    virtual void set_icon(const Glib::RefPtr<Gio::Icon>& icon) = 0;
    virtual std::string get_title() const = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual bool get_visible() const = 0;
    virtual void set_visible(bool visible) = 0;
    virtual bool get_auto_hide() const = 0;
    virtual void set_auto_hide(bool auto_hide) = 0;
    virtual Gtk::Widget* get_child() const = 0;
    virtual void set_child(Gtk::Widget* child) = 0;
};

} // namespace Tavrin::Contracts::Ide
