/*
 * Builds the database designer's tabs from the connection's provider and supplies the functions
 * that read a database and turn its edited form into SQL. The constructor hands those functions to
 * MetaDesigner, then initialize adds the pages and starts the designer. After a successful
 * creation the same sheet takes on the new database's name and goes on as its designer.
 */
#include "application/Objects/Database/DatabaseView.hpp"

#include "application/Objects/Database/DatabasePages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Transform/DatabaseDesign.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaDatabase;
namespace Provider = Providers::Contract::Provider;

namespace {

namespace DatabaseDesign = Verdane::Transform::DatabaseDesign;

MetaDesigner::MetaObjectPtr read_database(Verdane::Contracts::Database::IConnection& session,
                                            const std::string& database, const std::string&, const std::string&) {
    return DatabaseDesign::read_database(session, database);
}

// A null `loaded` means there is no earlier state to compare with, so the text creates the
// database; otherwise it is built from the loaded and edited states. The static casts are
// unchecked, so both objects must be MetaDatabase, as new_object makes them.
std::string write_database(Verdane::Contracts::Database::IConnection& session, const MetaDesigner::MetaObjectPtr& loaded,
                           const MetaDesigner::MetaObjectPtr& edited) {
    auto database = std::static_pointer_cast<MetaDatabase>(edited);
    if (!loaded) return DatabaseDesign::create_text(session, database);
    return DatabaseDesign::alter_text(session, std::static_pointer_cast<MetaDatabase>(loaded), database);
}

} // namespace

DatabaseView::DatabaseView(Contracts::Ide::IApplication* application)
    : MetaDesigner(application, "/app/ui/Objects/Database/database.ui", "tavrin-object-database", read_database, write_database,
                   {_("Database name"), _("Input new database name here"), "Failed to save database\n%d : %s"}) {}

void DatabaseView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                              const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    // A null connection leaves started_ false, so a later call with a connection can still build
    // the tabs. Once they are built, further calls stop here and add no second set.
    if (!connection || started_) return;
    started_ = true;
    const auto server = connection->get_server();
    const std::string provider = server ? server->get_provider() : std::string();
    if (Provider::is_mysql_kind(provider)) {
        general_mysql_ = Gtk::make_managed<DatabaseGeneralMySQL>();
        general_mysql_->set_new(object.empty());
        // N_ only marks the title for extraction, so add_page receives the untranslated text.
        add_page(general_mysql_, N_("General"), "emblem-system-symbolic");
        if (Provider::is(provider, Provider::mariadb)) {
            comment_ = Gtk::make_managed<CommentPage>();
            add_page(comment_, N_("Comment"), "preferences-desktop-accessibility-symbolic");
        }
    } else if (Provider::is(provider, Provider::postgresql)) {
        general_postgresql_ = Gtk::make_managed<DatabaseGeneralPostgreSQL>();
        advanced_ = Gtk::make_managed<DatabaseAdvancedPostgreSQL>();
        comment_ = Gtk::make_managed<CommentPage>();
        add_page(general_postgresql_, N_("General"), "emblem-system-symbolic");
        add_page(advanced_, N_("Advanced"), "emblem-system-symbolic");
        add_page(comment_, N_("Comment"), "preferences-desktop-accessibility-symbolic");
    }
    // The pages are added before start(), and the dirty mark is cleared last, so that nothing set
    // while building counts as a user's edit.
    start();
    set_dirty(false);
}

// The MySQL page reads its lists in the background, so the sheet stays busy until they are in,
// even when the base designer is idle.
bool DatabaseView::get_busy() const {
    return MetaDesigner::get_busy() || (general_mysql_ && general_mysql_->get_busy());
}

MetaDesigner::MetaObjectPtr DatabaseView::new_object() const {
    auto database = std::make_shared<MetaDatabase>();
    database->set_schema(get_schema());
    database->set_name(is_new() ? std::string("Untitled") : get_object());
    return database;
}

// Database, schema and object all take the one name, and the General page's name field stops being
// that of a new database.
void DatabaseView::created(const MetaObjectPtr& edited) {
    const std::string name = edited->get_name();
    set_database(name);
    set_schema(name);
    set_object(name);
    if (general_mysql_) general_mysql_->set_new(false);
}

} // namespace Tavrin::Objects
