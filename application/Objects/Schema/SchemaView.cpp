/*
 * Lets a user edit a schema's name and owner and turns the result into SQL. SchemaView hands
 * read_schema and write_schema to its MetaDesigner base: one fills a MetaSchema from the server,
 * the other makes the statement from the loaded and the edited object. On PostgreSQL a General
 * page sits between them, with load copying the object into the widgets and save copying the
 * widgets back. While code, not the user, changes those widgets, quiet_ is above zero and the page
 * is not marked as edited.
 */
#include "application/Objects/Schema/SchemaView.hpp"

#include "application/Objects/Database/DatabasePages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Transform/TableDesign.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/entry.h>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaSchema;
namespace Provider = Providers::Contract::Provider;

SchemaGeneralPostgreSQL::SchemaGeneralPostgreSQL() {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Schema/general_postgresql.ui");
    append(*builder->get_widget<Gtk::Box>("page"));
    entry_name_ = builder->get_widget<Gtk::Entry>("entry_general_name");
    combo_owner_ = builder->get_widget<Gtk::DropDown>("combo_general_owner");
    Choice::name_button(*combo_owner_);
    // quiet_ is a depth, not a flag, so quiet stretches may nest: the handler marks the page again
    // once the outermost one has ended.
    const auto edited = [this] {
        if (quiet_ == 0) make_dirty_and_event();
    };
    entry_name_->signal_changed().connect(edited);
    combo_owner_->property_selected().signal_changed().connect(edited);
}

void SchemaGeneralPostgreSQL::initialize(const IConnectionPtr& connection, const std::string& database,
                                         const std::string& schema, Verdane::AsyncCallback callback) {
    // The base gets no callback because done below reports completion itself, after the owner list
    // is in place.
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    auto inspector = connection->inspector();
    const auto lines = inspector ? inspector->support(Verdane::Contracts::Database::DbMetaType::TableOwner)
                                 : std::vector<std::string>();
    // The read may finish after the page is gone; the weak pointer expires with alive_ and is
    // tested before a member is touched. The read's own result is ignored: callback gets a new
    // AsyncResult built from nullptr.
    const auto done = [this, alive = std::weak_ptr<int>(alive_), callback](const Verdane::AsyncResultPtr&) {
        if (alive.expired()) return;
        ++quiet_;
        combo_owner_->set_selected(0);
        --quiet_;
        dirty_ = false;
        if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
    };
    // Replacing the list's items can move the selection, which would otherwise count as a user's
    // edit.
    ++quiet_;
    if (lines.empty()) {
        // No statement lists owners: the empty entry alone.
        auto list = Choice::texts(*combo_owner_);
        list->splice(0, list->get_n_items(), std::vector<Glib::ustring>{""});
        Verdane::Async::post_to_main([done] { done(nullptr); });
    } else {
        fill_text_model_with_sql_async(Choice::texts(*combo_owner_), lines.front(), 0, true, done);
    }
    --quiet_;
}

void SchemaGeneralPostgreSQL::load(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("load: object != NULL");
        return;
    }
    ++quiet_;
    entry_name_->set_text(meta->get_name());
    // The attribute key is the drop-down's widget name, here and in save, so renaming the widget
    // in the .ui file would change the key under which the owner is looked up and written.
    const auto& attributes = *meta->get_attributes();
    const auto owner = attributes.find(combo_owner_->get_name());
    Choice::choose_or_add(*combo_owner_, owner == attributes.end() ? std::string() : owner->second);
    --quiet_;
    dirty_ = false;
}

void SchemaGeneralPostgreSQL::save(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("save: object != NULL");
        return;
    }
    meta->set_name(entry_name_->get_text());
    const std::string owner = Choice::chosen(*combo_owner_);
    // With the empty entry chosen the attribute is not touched, so an owner that meta already
    // holds stays in it.
    if (!owner.empty()) (*meta->get_attributes())[combo_owner_->get_name()] = owner;
    dirty_ = false;
}

namespace {

// The schema argument is unused, since here the object itself is the schema and its name comes in
// object.
MetaDesigner::MetaObjectPtr read_schema(Verdane::Contracts::Database::IConnection& session,
                                          const std::string& database, const std::string&, const std::string& object) {
    auto meta = std::make_shared<MetaSchema>(database, object);
    session.adapter()->fill_meta_schema(meta, false);
    return meta;
}

// A null loaded means the schema is new and is built whole; otherwise the statement is made from
// loaded and edited together. The casts are unchecked, so both objects must be MetaSchema, as
// read_schema and new_object make them.
std::string write_schema(Verdane::Contracts::Database::IConnection& session, const MetaDesigner::MetaObjectPtr& loaded,
                         const MetaDesigner::MetaObjectPtr& edited) {
    auto builder = Verdane::Transform::TableDesign::builder_of(session);
    auto schema = std::static_pointer_cast<MetaSchema>(edited);
    if (!loaded) return builder->build_schema(schema, true);
    return builder->alter_schema(std::static_pointer_cast<MetaSchema>(loaded), schema);
}

} // namespace

SchemaView::SchemaView(Contracts::Ide::IApplication* application)
    : MetaDesigner(application, "/app/ui/Objects/Schema/schema.ui", "tavrin-object-schema", read_schema, write_schema,
                   {_("Schema name"), _("Input new schema name here"), "Failed to save schema\n%d : %s"}) {}

void SchemaView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                            const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    // started_ keeps a repeated call from adding the page twice. A call without a connection
    // leaves it unset, so a later call with one still sets the designer up.
    if (!connection || started_) return;
    started_ = true;
    const auto server = connection->get_server();
    if (server && Provider::is(server->get_provider(), Provider::postgresql)) {
        general_ = Gtk::make_managed<SchemaGeneralPostgreSQL>();
        add_page(general_, N_("General"), "emblem-system-symbolic");
    }
    start();
    set_dirty(false);
}

MetaDesigner::MetaObjectPtr SchemaView::new_object() const {
    auto schema = std::make_shared<MetaSchema>();
    schema->set_database(get_database());
    schema->set_schema(get_schema());
    schema->set_name(is_new() ? std::string("Untitled") : get_object());
    return schema;
}

// A schema is its own object, so both names take the saved one: after creating "sales", schema and
// object are both "sales".
void SchemaView::created(const MetaObjectPtr& edited) {
    set_schema(edited->get_name());
    set_object(edited->get_name());
}

} // namespace Tavrin::Objects
