#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Tavrin::Objects::EditorBackup {

// Backups of unsaved work in a connection's "AutoSave" folder (the query worksheet's and the view
// designer's text, the model worksheet's model), which the workspace layout names and deletes once
// superseded.

// "tavrin-<kind>-MMDDHHMMSS-N<extension>": a name no earlier backup of this process used and no
// file in `folder` has (the time alone repeats within a second).
std::string unique_name(const std::string& folder, const char* kind, const char* extension = ".sql");
// Whether `name` (a base name) is one unique_name makes for a query or a view (".sql") or a model
// (".tvm").
bool is_name(const std::string& name);

// Writes `bytes` whole to a unique_name in `folder` on a worker (beside it, then renamed; private
// to the user): a backup is complete or absent. The name looks into the folder, so it is chosen on
// the worker too. `done` runs on the main loop with the path written, or the failure; a failure is
// logged as "Failed to cache content: %s".
void write_async(const std::string& folder, const char* kind, std::shared_ptr<const std::string> bytes,
                 std::function<void(const std::string& path, std::exception_ptr)> done);

} // namespace Tavrin::Objects::EditorBackup
