#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <string>

namespace Tavrin::Contracts {

// A worksheet whose unsaved content outlives the program: the workspace asks it for a backup in
// the connection's auto-save folder when it saves its layout, and hands the answer back to the
// recreated worksheet when it reopens the layout.
class IRecoverable {
public:
    virtual ~IRecoverable() = default;

    // Keeps the content in a new file inside `auto_save_path` (or names the worksheet's own file
    // when that already holds it). backup_finish gives the path to hand to restore later; it
    // rethrows why nothing could be kept.
    virtual void backup(const std::string& auto_save_path, Verdane::AsyncCallback callback) = 0;
    virtual std::string backup_finish(const Verdane::AsyncResultPtr& result) = 0;
    // Loads the content from `filename` and takes `dirty` as the unsaved-changes state; a file that
    // cannot be read is logged and leaves the worksheet as it was. Never fails.
    virtual void restore(const std::string& filename, bool dirty, Verdane::AsyncCallback callback) = 0;
    virtual void restore_finish(const Verdane::AsyncResultPtr& result) = 0;
};

} // namespace Tavrin::Contracts
