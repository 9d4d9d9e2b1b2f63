#pragma once

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/DataGridSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"

#include <memory>
#include <string>

namespace Tavrin::Actions {

// The workspace of the selected tab of the group's main window, or null.
inline Contracts::Ide::IWorkspace* current_workspace(const ActionsBase& group) {
    Contracts::Ide::IWorkbench* window = group.get_manager() ? group.get_manager()->get_workbench() : nullptr;
    return window ? window->get_workspace() : nullptr;
}

// The group's main window, or null.
inline Gtk::Window* main_window(const ActionsBase& group) {
    Contracts::Ide::IWorkbench* window = group.get_manager() ? group.get_manager()->get_workbench() : nullptr;
    return window ? window->get_window() : nullptr;
}

// That workspace's current worksheet when it is a T, or null.
template <class T>
T* current_worksheet(const ActionsBase& group) {
    Contracts::Ide::IWorkspace* workspace = current_workspace(group);
    return workspace && workspace->get_is_work_view() ? dynamic_cast<T*>(workspace->get_worksheet()) : nullptr;
}

// The provider name of the connection's saved record ("MariaDB", "MySQL", ...), "" without one.
inline std::string provider_of(const Contracts::Ide::ConnectionPtr& connection) {
    const auto server = connection ? connection->get_server() : nullptr;
    return server ? server->get_provider() : std::string();
}

// The data-grid preferences' row limit for a SELECT written for the user; `setting` is what the
// worksheet that shows it was handed (null: 1000).
inline int records_limit(const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& setting) {
    return setting && setting->get_datagrid() ? setting->get_datagrid()->get_records_limit() : 1000;
}

} // namespace Tavrin::Actions
