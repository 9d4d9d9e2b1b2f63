#pragma once

#include <glibmm/refptr.h>

#include <functional>
#include <string>
#include <vector>

namespace Gtk { class FileChooserNative; class FileFilter; class Window; }

namespace Tavrin::Dialogs {

// The filters of a chooser for SQL scripts: "SQL script file" (*.sql), then "All files".
std::vector<Glib::RefPtr<Gtk::FileFilter>> script_file_filters();

// Asks for a file over `parent` (an open or a save chooser), starting in the user's Documents
// folder with `filters` (none given: the script filters), the first one chosen; a save
// chooser proposes `proposed_name`. `chosen` runs with the path once the user accepted; cancelling
// calls nothing. The chooser lives in `keep` until it answered.
void choose_file(Gtk::Window& parent, bool save, const std::string& title, const std::string& accept,
                 const std::string& proposed_name, Glib::RefPtr<Gtk::FileChooserNative>& keep,
                 std::function<void(const std::string&)> chosen,
                 const std::vector<Glib::RefPtr<Gtk::FileFilter>>& filters = {});

} // namespace Tavrin::Dialogs
