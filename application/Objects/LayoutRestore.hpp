#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <string>

namespace Tavrin::Contracts::Ide { class IWorkspace; }

namespace Tavrin::Objects {

// The workspace layout of a bound connection: "layout.json" and the "AutoSave" folder in the
// connection's folder below the documents folder.
//
// save_layout records the open worksheets in list order (the explorers left out), asking each
// query worksheet, each view designer with unsaved work and each model worksheet for a backup of
// its work first, one after the other, and writes the file on a worker. The file replaces the old one whole; only then are the backups the old file named and
// the new one does not deleted. A backup or the file that could not be written fails the call
// (Tavrin::Error saying which); the old backup stays named and the old file stays as it was.
// load_layout reads the file on a worker and reopens the records in order, each text restored
// (in the encoding recorded) before the next record; its result (value<int>) is the number of
// records in the file, 0 when the file could not be read. Only worksheet kinds the program
// registered (and never an explorer) are reopened; a text is read back only from a backup in
// AutoSave or from the record's own file. A backup read back stays until a newer layout no longer
// names it, so a crash after the restore loses nothing; nothing but such a backup is deleted,
// whatever the file says.
void save_layout(Contracts::Ide::IWorkspace& workspace, Verdane::AsyncCallback callback);
void load_layout(Contracts::Ide::IWorkspace& workspace, Verdane::AsyncCallback callback);

// Whether `path` names a backup file (a query's, a view's or a model's) directly inside `auto_save` (nothing
// else is ever read back as one or deleted).
bool is_backup_in(const std::string& path, const std::string& auto_save);

} // namespace Tavrin::Objects
