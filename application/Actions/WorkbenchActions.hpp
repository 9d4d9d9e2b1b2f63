#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Contracts::Ide { class IWorkbench; }

namespace Tavrin::Actions {

// "workbench": the main window's menu and its connection-tab menu. The tab commands act on the
// tab the menu was last opened on; the window enables them for that tab.
class WorkbenchActions : public ActionsBase {
public:
    WorkbenchActions();
    void initialize(ActionManager* manager) override;

private:
    // The main window, when the group is registered with one.
    Contracts::Ide::IWorkbench* workbench() const;
};

} // namespace Tavrin::Actions
