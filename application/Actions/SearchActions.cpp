/*
 * Acts on the hit selected in the search worksheet: lists it in the object explorer, opens its
 * content page or designer, fills a query page or shows its source. A shared wrapper finds the
 * worksheet and its hit when the command runs and goes on only if both exist. Each command then
 * branches on the hit's category, because the same fields mean different things: a column hit has
 * its own name in the name field and its table or view in the entity field.
 */
#include "application/Actions/SearchActions.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "application/Actions/ObjectCommands.hpp"
#include "application/Actions/ObjectSource.hpp"
#include "application/Actions/Targets.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <glib/gi18n-lib.h>

#include <optional>

namespace Tavrin::Actions {

using IntelliSense::MemberDetail;
using IntelliSense::MemberType;
namespace Sql = Verdane::Helpers::Sql;

namespace {

// The kind of object whose CREATE statement a hit of this category shows; none for columns,
// keywords and variables (a keyword is no object: asking the server for it would only fail).
std::optional<Providers::Contract::DBObject> source_kind(MemberType category) {
    using K = Providers::Contract::DBObject;
    // The categories listed here map to the kind of the same name; a category added later falls to
    // the default and has no source kind until it gets a case of its own.
    switch (category) {
    case MemberType::Database: return K::Database;
    case MemberType::Schema: return K::Schema;
    case MemberType::Table: return K::Table;
    case MemberType::View: return K::View;
    case MemberType::Function: return K::Function;
    case MemberType::Procedure: return K::Procedure;
    default: return std::nullopt;
    }
}

} // namespace

// Static and built from its arguments alone, so the text can be had without a search worksheet;
// the limit is passed on unchanged.
std::string SearchActions::query_text(const Verdane::Contracts::Database::IStatement& statement,
                                      const MemberDetail& hit, int limit) {
    // The category decides which field names the object. A column hit email in entity customer
    // selects the quoted email from customer, while a table hit customer selects * from customer.
    switch (hit.get_category()) {
    case MemberType::Database:
    case MemberType::Schema:
        return statement.show_content(hit.get_database(), hit.get_name(), "<NAME>", "*", "", "", 0, limit);
    case MemberType::Table:
    case MemberType::View:
        return statement.show_content(hit.get_database(), hit.get_schema(), hit.get_name(), "*", "", "", 0, limit);
    case MemberType::Column:
        // The column list is SQL text: the name goes in quoted, whatever characters it holds.
        return statement.show_content(hit.get_database(), hit.get_schema(), hit.get_entity(),
                                      Sql::quote_identifier(hit.get_name()), "", "", 0, limit);
    // Functions, procedures and the remaining categories get an empty text, not an error.
    default:
        return {};
    }
}

SearchActions::SearchActions() {
    name_ = "search";
    title_ = _("Search view");
    description_ = _("Search view actions");
    // The search worksheet in front and its selected hit, or nothing.
    const auto on_hit = [this](void (*act)(Contracts::Ide::IWorkspace&, Objects::SearchView&, const MemberDetail&)) {
        // The act is a plain function pointer, so the commands below can capture nothing;
        // workspace, view and hit all come in as arguments.
        return [this, act](const Glib::VariantBase&) {
            auto* view = current_worksheet<Objects::SearchView>(*this);
            auto hit = view ? view->get_selected() : nullptr;
            // The workspace is dereferenced without a test of its own: this relies on a worksheet
            // in front belonging to a current workspace.
            if (hit) act(*current_workspace(*this), *view, *hit);
        };
    };
    add_action_entries({
        {"open", on_hit([](Contracts::Ide::IWorkspace& workspace, Objects::SearchView&, const MemberDetail& hit) {
             const MemberType category = hit.get_category();
             if (category == MemberType::Database || category == MemberType::Schema) {
                 // Databases and schemas are listed in the object explorer; a MariaDB or MySQL
                 // database is its own one schema, so its tables are listed.
                 auto* explorer = dynamic_cast<Objects::ExplorerView*>(workspace.get_explorer());
                 // Null when the workspace has no explorer or holds another kind of widget there;
                 // the command then ends without a message.
                 if (!explorer) return;
                 const std::string vendor = provider_of(explorer->get_connection());
                 // A schema hit lists tables with any vendor. A database hit shop lists its tables
                 // on MySQL or MariaDB and its schemas on the other providers.
                 if (category == MemberType::Schema || Providers::Contract::Provider::is_mysql_kind(vendor))
                     explorer->load_objects(hit.get_database(), hit.get_name(), Providers::Contract::DBObject::Table,
                                            "tavrin-object-table");
                 else
                     explorer->load_objects(hit.get_database(), hit.get_name(), Providers::Contract::DBObject::Schema,
                                            "tavrin-object-schema");
                 workspace.show_worksheet(explorer);
                 return;
             }
             // The content page shows rows, so functions, procedures, keywords and the like open
             // nothing.
             if (category != MemberType::Table && category != MemberType::View && category != MemberType::Column)
                 return;
             // A column opens the page of the object it belongs to: for the hit email in customer
             // the object is customer, whereas get_name would give the column.
             const bool column = category == MemberType::Column;
             const std::string& object = column ? hit.get_entity() : hit.get_name();
             workspace.build_page(typeid(Objects::Content::ContentView), object,
                                  category == MemberType::View ? "tavrin-object-view" : "tavrin-object-table",
                                  hit.get_database(), hit.get_schema(), object, "", true);
         })},
        {"edit", on_hit([](Contracts::Ide::IWorkspace& workspace, Objects::SearchView&, const MemberDetail& hit) {
             using K = Providers::Contract::DBObject;
             // The kind passed below is Table or else View, so without this test a function hit
             // would be handed to the designer as a view.
             if (hit.get_category() == MemberType::Table || hit.get_category() == MemberType::View)
                 design_object(workspace, hit.get_category() == MemberType::Table ? K::Table : K::View,
                               hit.get_database(), hit.get_schema(), hit.get_name());
         })},
        {"query", on_hit([](Contracts::Ide::IWorkspace& workspace, Objects::SearchView& view, const MemberDetail& hit) {
             // The page is built before the text because the row limit is read from its setting.
             // The cast gives null if no query page came back.
             auto* page = dynamic_cast<Objects::QueryView*>(
                 workspace.build_page(typeid(Objects::QueryView), Tools::format_text(_("%s - Query"), hit.get_name()),
                                      "tavrin-object-query", hit.get_database(), hit.get_schema(), hit.get_name(), "",
                                      false));
             // The statement builder comes from the search worksheet's connection. Without a
             // connection the new page stays open and no text is set.
             auto connection = view.get_connection();
             auto statement = connection ? connection->statement() : nullptr;
             if (page && statement) page->set_sql(query_text(*statement, hit, records_limit(page->get_setting())));
         })},
        {"source", on_hit([](Contracts::Ide::IWorkspace& workspace, Objects::SearchView& view, const MemberDetail& hit) {
             // A category without a source kind, such as a column, is passed on as Unknown, which
             // leaves the answer to show_source.
             show_source(workspace, view.get_connection(),
                         source_kind(hit.get_category()).value_or(Providers::Contract::DBObject::Unknown),
                         hit.get_database(), hit.get_schema(), hit.get_name(), "tavrin-object-query");
         })},
    });
    // On while the selected hit has a designer (the search worksheet says so).
    set_enabled("edit", false);
}

} // namespace Tavrin::Actions
