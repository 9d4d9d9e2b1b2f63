#pragma once

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Workbench.hpp"

namespace Tavrin::Actions {

// The workspace of the selected tab of the group's main window, or null.
inline Contracts::Ide::IWorkspace* current_workspace(const ActionsBase& group) {
    Workbench* window = group.get_manager() ? group.get_manager()->get_workbench() : nullptr;
    return window ? window->get_workspace() : nullptr;
}

// That workspace's current worksheet when it is a T, or null.
template <class T>
T* current_worksheet(const ActionsBase& group) {
    Contracts::Ide::IWorkspace* workspace = current_workspace(group);
    return workspace && workspace->get_is_work_view() ? dynamic_cast<T*>(workspace->get_worksheet()) : nullptr;
}

} // namespace Tavrin::Actions
