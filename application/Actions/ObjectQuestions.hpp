#pragma once

#include "core/Foundation/Async.hpp"

#include <string>
#include <vector>

namespace Gtk { class Widget; }

namespace Tavrin::Actions {

// The questions asked before objects are dropped or emptied, shared by the object tree and the
// explorer: one question for all the objects, naming each (`names` as the user should read them,
// qualified by their database). The answer is Dialogs::MessageBox::ask_confirm_finish's: 1 goes on.
void ask_delete_objects(Gtk::Widget* widget, const std::vector<std::string>& names, Verdane::AsyncCallback callback);
void ask_truncate_tables(Gtk::Widget* widget, const std::vector<std::string>& names, Verdane::AsyncCallback callback);

// The one alert after a command on several objects: a line per failure, none left out.
void show_failures(Gtk::Widget* widget, const std::string& heading, const std::vector<std::string>& failures);

} // namespace Tavrin::Actions
