#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <memory>
#include <string>

typedef struct _AdwTabPage AdwTabPage;
typedef struct _AdwTabView AdwTabView;

namespace Tavrin {

namespace Objects { class Worksheet; }
class Workspace;
class WorkspaceSheets;

// How a workspace saves its worksheets and closes: saving every dirty worksheet one after the
// other, and closing the tab, which asks about unsaved worksheets, saves what the user chose and
// the layout (with the unsaved text), and only then closes the connection and lets the tab go.
// A refused or failed step keeps the tab open.
class WorkspaceClosing {
public:
    WorkspaceClosing(Workspace& workspace, WorkspaceSheets& sheets) : workspace_(workspace), sheets_(sheets) {}
    ~WorkspaceClosing() { alive_.reset(); }
    WorkspaceClosing(const WorkspaceClosing&) = delete;
    WorkspaceClosing& operator=(const WorkspaceClosing&) = delete;

    // Saves every dirty worksheet in list order; fails with the first failure (the later ones are
    // still saved).
    void save(Verdane::AsyncCallback callback);
    // Answers the tab view's close request for `page`.
    void try_close(AdwTabView* view, AdwTabPage* page);
    // While a close asks or saves.
    bool is_closing() const { return closing_; }

    // Closing a modified page through the dock asks, and its "Save" saves the worksheet.
    static void attach_save_delegate(Objects::Worksheet* sheet, const std::string& icon);

private:
    struct SaveRun;
    struct Request;

    void save_next(const std::shared_ptr<SaveRun>& run);
    void close_after_saves(const std::shared_ptr<Request>& request, bool save_worksheets);
    void refuse(const std::shared_ptr<Request>& request, const std::string& error);
    void finish(const std::shared_ptr<Request>& request);

    Workspace& workspace_;
    WorkspaceSheets& sheets_;
    bool closing_ = false;
    // What completions that may outlive the workspace look at.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin
