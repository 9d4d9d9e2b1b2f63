#pragma once

#include "Providers/Contract/DBObject.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <functional>
#include <string>
#include <vector>

namespace Gtk { class Widget; }

namespace Tavrin::Dialogs {

// An object as the user reads it in a question or an alert: a database by its name, an account as
// it is, anything else qualified by its database (`database`: its schema where it has one).
std::string shown_name(Providers::Contract::DBObject kind, const std::string& database, const std::string& name);

// The questions asked before objects are dropped or emptied, shared by the object tree and the
// explorer: one question for all the objects, naming each (`names` as the user should read them,
// qualified by their database). The answer is MessageBox::ask_confirm_finish's: 1 goes on.
void ask_delete_objects(Gtk::Widget* widget, const std::vector<std::string>& names, Verdane::AsyncCallback callback);
void ask_truncate_tables(Gtk::Widget* widget, const std::vector<std::string>& names, Verdane::AsyncCallback callback);

// Asks for a new name of one object (`shown` as the user reads it, `current` its name now), shared
// by the object tree and the explorer. `chosen` gets the name typed, trimmed, only when the user
// renames to a name that is neither empty nor the current one; cancelling hands on nothing.
void ask_new_name(Gtk::Widget* widget, const std::string& shown, const std::string& current,
                  std::function<void(const std::string&)> chosen);
// The alert after a rename the server refused: which object, then the server's reason.
void show_rename_failure(Gtk::Widget* widget, const std::string& shown, const std::string& reason);

// The one alert after a command on several objects: a line per failure, none left out.
void show_failures(Gtk::Widget* widget, const std::string& heading, const std::vector<std::string>& failures);

} // namespace Tavrin::Dialogs
