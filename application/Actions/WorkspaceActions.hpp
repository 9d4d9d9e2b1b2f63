#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Contracts::Ide { class IWorkspace; }
namespace Tavrin::Editor { class CodeView; }

namespace Tavrin::Actions {

// "workspace": serves the workspace of the selected tab. It opens new worksheets for the database
// its explorer lists, forwards the worksheet tab menu's commands, and sets indentation, tab width,
// line ending, language and encoding on the editor of the current worksheet. The stateful actions
// drive the status bar's menus; an action whose target is missing does nothing.
class WorkspaceActions : public ActionsBase {
public:
    WorkspaceActions();

    // The workspace of the selected tab, or null.
    Contracts::Ide::IWorkspace* workspace() const;
    // The editor of the current worksheet of a bound workspace, or null.
    Editor::CodeView* editor() const;

private:
    void new_page(const char* type_name, const char* title, const char* icon, bool reuse);
    void set_state(const char* name, const Glib::VariantBase& state);
};

} // namespace Tavrin::Actions
