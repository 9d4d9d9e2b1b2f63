#pragma once

// For the object explorer tests: the object tree's databases with, in the hostile one, an object
// of every kind named to break out of its quotes, and an explorer in a window on them.

#include "application/Objects/ExplorerView.hpp"
#include "tests/application/Repository/RepositoryFixture.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtkmm/window.h>

#include <set>

namespace Tavrin::TestSupport {

struct ExplorerServer : TreeServer {
    void prepare(const ServerParams& server) {
        TreeServer::prepare(server, true);
        create_hostile_kinds(hostile);
        const std::string d = "`" + escaped(hostile) + "`.";
        for (const char* name : {"Per%cent", "under_score", "ORDERS_2"}) run("CREATE TABLE " + d + "`" + name + "` (id INT)");
    }
    // Prepares the objects, then opens a connection of its own that starts in the hostile database.
    std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> open_hostile(const ServerParams& server) {
        prepare(server);
        auto record = server_record(server);
        record->set_title("Throwaway");
        record->set_initial(hostile);
        auto opened = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        opened->open(record);
        return opened;
    }
};

// A workspace tab on a connection of the fixture's server; its first frame's explorer lists the
// connection's initial database.
struct ExplorerTab : WorkspaceTab {
    Objects::ExplorerView* explorer = nullptr;

    ExplorerTab() : WorkspaceTab("tavrin-explorer", 1000, 600) {}
    // Binds the connection; the explorer lists its initial database's tables.
    bool open(const Contracts::Ide::ConnectionPtr& connection) {
        workspace->build_repository(connection);
        explorer = dynamic_cast<Objects::ExplorerView*>(workspace->get_explorer());
        return explorer && wait_idle() && wait_for_frames(GTK_WIDGET(window->gobj()));
    }
    bool wait_idle() {
        drain_main_loop();
        return run_main_loop_until([&] { return !explorer->get_busy(); }, std::chrono::seconds(60)) && drain_main_loop();
    }
    // The first values of the rows shown, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& row : explorer->shown_rows()) out.push_back(DataGrid::IGridable::get_string_by_index(row, 0));
        return out;
    }
    // Selects the rows at these positions of the shown list.
    void select(const std::vector<unsigned>& positions) {
        auto* model = GTK_SELECTION_MODEL(explorer->get_selection());
        gtk_selection_model_unselect_all(model);
        for (unsigned p : positions) gtk_selection_model_select_item(model, p, FALSE);
    }
    // Selects the rows of these names.
    void select_names(const std::set<std::string>& wanted) {
        std::vector<unsigned> positions;
        const auto shown = names();
        for (unsigned i = 0; i < shown.size(); ++i)
            if (wanted.count(shown[i])) positions.push_back(i);
        select(positions);
    }
};

} // namespace Tavrin::TestSupport
