/*
 * Holds the program's table of worksheet classes, so that a page can be made either from a C++
 * type or from the name a saved layout records. Registration appends to one shared vector, and the
 * two lookups scan that same vector by name or by type. A class has to be registered before a
 * lookup can find it, which is what the built-in list at the end is for.
 */
#include "application/Objects/Routine/FunctionView.hpp"
#include "application/Objects/WorksheetTypes.hpp"

#include "application/Objects/Account/AccountView.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/History/HistoryView.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Objects/Schema/SchemaView.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "application/Objects/Index/IndexView.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/Trigger/TriggerView.hpp"
#include "application/Objects/View/StandardView.hpp"
#include "application/Objects/Tools/ToolsView.hpp"

#include <mutex>
#include <vector>

namespace Tavrin::Objects {

namespace {
// A function-local static is built at its first use, so registering works whatever order other
// static objects start in.
std::vector<WorksheetType>& registry() {
    static std::vector<WorksheetType> types;
    return types;
}
} // namespace

void register_worksheet_type(const std::string& name, std::type_index type,
                             std::function<Worksheet*(Contracts::Ide::IApplication*)> create) {
    // Both keys are checked, so a name stands for one class and a class has one name; the first
    // registration wins.
    if (find_worksheet_type(name) || find_worksheet_type(type)) return;
    // Growing the vector can move its entries, so a pointer from an earlier lookup must not be
    // kept across a registration.
    registry().push_back({name, type, std::move(create)});
}

const WorksheetType* find_worksheet_type(std::type_index type) {
    for (const auto& t : registry())
        if (t.type == type) return &t;
    return nullptr;
}

const WorksheetType* find_worksheet_type(const std::string& name) {
    for (const auto& t : registry())
        if (t.name == name) return &t;
    return nullptr;
}

// Running this again is harmless, since names and types already in the table are skipped.
void register_builtin_worksheets() {
    // The layout file may name these; worksheets of later kinds register here too.
    register_worksheet_type<ExplorerView>("TavrinObjectsExplorerView");
    register_worksheet_type<QueryView>("TavrinObjectsQueryView");
    register_worksheet_type<Content::ContentView>("TavrinObjectsContentView");
    register_worksheet_type<HistoryView>("TavrinObjectsHistoryView");
    register_worksheet_type<ToolsView>("TavrinObjectsToolsView");
    register_worksheet_type<SearchView>("TavrinObjectsSearchView");
    register_worksheet_type<ModelView>("TavrinObjectsModelView");
    register_worksheet_type<TableView>("TavrinObjectsTableView");
    register_worksheet_type<DatabaseView>("TavrinObjectsDatabaseView");
    register_worksheet_type<SchemaView>("TavrinObjectsSchemaView");
    register_worksheet_type<RoleView>("TavrinObjectsRoleView");
    register_worksheet_type<UserView>("TavrinObjectsUserView");
    register_worksheet_type<IndexView>("TavrinObjectsIndexView");
    register_worksheet_type<TriggerView>("TavrinObjectsTriggerView");
    register_worksheet_type<FunctionView>("TavrinObjectsFunctionView");
    register_worksheet_type<ProcedureView>("TavrinObjectsProcedureView");


    // The string is the key a saved layout is matched by: rename it and layouts written before no
    // longer find the class.
    register_worksheet_type<StandardView>("TavrinObjectsStandardView");
}

} // namespace Tavrin::Objects
