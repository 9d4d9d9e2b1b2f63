#pragma once

#include <gtk/gtk.h>

#include <string>

namespace Gtk { class Widget; class Window; }
namespace Tavrin::Contracts::Ide { class IApplication; }

namespace Tavrin::Dialogs {

// A window of ours that deletes itself (SelfDeleting) and has nothing of its own to do on closing:
// closing it (its close button, Escape, or close()) hides it and deletes the C++ object from the
// main loop.
void delete_on_close(Gtk::Window& window);

// The window a dialog opened from `widget` is placed over: the one that holds it; null when it is
// in none.
Gtk::Window* window_for(Gtk::Widget* widget);
// The window a dialog opened by `application` (not from a widget) is placed over: its active window
// (the main window, as a rule), else its main window; null when there is neither.
Gtk::Window* window_for(const Contracts::Ide::IApplication& application);

// The text of an entry, entry row or any other GtkEditable, and setting it.
std::string editable_text(GtkWidget* editable);
void set_editable_text(GtkWidget* editable, const std::string& text);

// Without leading and trailing white space.
std::string stripped(const std::string& text);

// A printf-style text from a translated format with one or two text arguments.
std::string format_text(const char* format, const std::string& a, const std::string& b = {});

} // namespace Tavrin::Dialogs
