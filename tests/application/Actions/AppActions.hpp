#pragma once

// For tests that drive the real application's action groups (in a forked child, see
// RunApplication.hpp): running an action by its full name, and a workspace tab bound to the
// throwaway server.

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Gtk.hpp"

#include <string>

namespace Tavrin::TestSupport {

// Runs the action "group.name" of a registered group, as its key or menu item would.
inline void act(TApplication* app, const std::string& full_name, GVariant* parameter = nullptr) {
    const auto dot = full_name.find('.');
    auto group = app->get_action()->lookup(full_name.substr(0, dot))->get_group();
    g_action_group_activate_action(G_ACTION_GROUP(group->gobj()), full_name.substr(dot + 1).c_str(), parameter);
}

// A tab bound to a fresh connection on the throwaway server whose first database is `schema`; the
// connection's title `title` names its folder.
inline Workspace* bound_tab(TApplication* app, const ServerParams& server, const std::string& schema,
                            const std::string& title) {
    auto* ws = dynamic_cast<Workspace*>(app->get_workbench()->create_workspace());
    auto record = server_record(server);
    record->set_initial(schema);
    record->set_title(title);
    auto connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    connection->open(record);
    ws->build_repository(connection);
    wait_for_frames(GTK_WIDGET(app->get_workbench()->gobj()));
    return ws;
}

} // namespace Tavrin::TestSupport
