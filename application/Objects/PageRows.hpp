#pragma once

#include <gtk/gtk.h>

namespace Gtk {
class ComboBoxText;
class Widget;
}

namespace Tavrin::Objects::PageRows {

// Rows of a designer page's preferences group, built in code.

// A text combo box (id column 0) named `label` for assistive technologies.
Gtk::ComboBoxText* combo(const char* label);

// A row titled `title` (plain text) with `suffix` at its end and `prefix` before the title (a
// radio button); the prefix, else the suffix, is what activating the row activates. Added to a
// preferences group, or to an expander row when `in_expander`.
GtkWidget* add_row(GtkWidget* parent, const char* title, Gtk::Widget* suffix, Gtk::Widget* prefix = nullptr,
                   bool in_expander = false);

} // namespace Tavrin::Objects::PageRows
