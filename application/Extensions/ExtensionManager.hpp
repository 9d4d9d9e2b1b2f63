#pragma once

#include <sigc++/signal.h>

#include <memory>

typedef struct _GtkPopoverMenu GtkPopoverMenu;
namespace Gtk { class Widget; class Window; class Box; }
namespace Gio { class Application; }

namespace Tavrin { class TApplication; }

namespace Tavrin::Extensions {

// Attachment points for code outside the application's core: the application emits these at fixed
// moments, and a handler connected to them may add widgets or menu entries. Nothing in the
// application connects to them itself.
class Graphical {
public:
    explicit Graphical(TApplication* application) : application_(application) {}
    TApplication* get_application() const { return application_; }

    // A workspace was created and its tab exists.
    sigc::signal<void(Gtk::Widget*)>& signal_hook_workspace() { return hook_workspace_; }
    // Declared; nothing emits it yet.
    sigc::signal<void(Gtk::Widget*)>& signal_hook_worksheet() { return hook_worksheet_; }
    // The object tree filled its context menu for the clicked object and is about to show it.
    sigc::signal<void(Gtk::Widget*, GtkPopoverMenu*)>& signal_hook_popup_menu() { return hook_popup_menu_; }
    // Declared; nothing emits it yet.
    sigc::signal<void(Gtk::Window*)>& signal_hook_setting() { return hook_setting_; }

private:
    TApplication* application_;
    sigc::signal<void(Gtk::Widget*)> hook_workspace_;
    sigc::signal<void(Gtk::Widget*)> hook_worksheet_;
    sigc::signal<void(Gtk::Widget*, GtkPopoverMenu*)> hook_popup_menu_;
    sigc::signal<void(Gtk::Window*)> hook_setting_;
};

// A hook object for a program without windows; nothing creates or emits it.
class Console {
public:
    sigc::signal<void(Gio::Application*)>& signal_hook_applicain() { return hook_applicain_; }

private:
    sigc::signal<void(Gio::Application*)> hook_applicain_;
};

class ExtensionManager {
public:
    explicit ExtensionManager(TApplication* application);
    // The hook object (borrowed).
    Graphical* get_ext_iface() const { return ext_iface_.get(); }
    // A new empty vertical box (spacing 5), owned by the caller.
    Gtk::Box* get_view() const;
    void shutdown() {}

private:
    std::unique_ptr<Graphical> ext_iface_;
};

// Credits. Each list ends with an empty entry; an entry is a display name and an address in
// angle brackets.
struct Attributes {
    static const char* const authors[];
    static const char* const artists[];
    static const char* const documenters[];
};

} // namespace Tavrin::Extensions
