/*
 * Turns one schema's object lists into labelled grouping nodes for the tree. The factory picks a
 * proxy by the connection's provider, and the proxy's build_classifier appends nodes to the
 * caller's list. An override first runs the base version, so Tables and Views come ahead of the
 * provider's own groups. The shared helper append_group does the copying and labelling, and
 * nothing is kept between calls.
 */
#include "application/Repository/DatabaseProxy.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Model/MetaClassify.hpp"
#include "core/Model/MetaSchema.hpp"

#include <glib.h>
#include <glib/gi18n-lib.h>

namespace Tavrin::Repository {

using namespace Verdane::MetaModel;

namespace {

template <class T>
void append_group(MetaList<MetaObject>& list, const MetaSchema& schema, DBObject kind, const char* label,
                  const MetaListPtr<T>& objects) {
    // The copy widens a typed list (tables, views and so on) to plain MetaObject pointers.
    // `objects` is dereferenced, so it must not be null; an empty list still yields a group.
    MetaList<MetaObject> items(objects->begin(), objects->end());
    // Labels arrive marked with N_() and are translated here, at the time of the call.
    list.push_back(MetaClassify::with_array(kind, schema.get_database(), schema.get_name(), _(label), items));
}

// An override needs this check of its own: the base's early return would not stop it from
// dereferencing a null schema afterwards.
bool arguments_given(const std::shared_ptr<MetaSchema>& schema) {
    if (!schema) g_critical("DatabaseProxy: meta_schema != NULL");
    return schema != nullptr;
}

} // namespace

std::shared_ptr<DatabaseProxy> DatabaseProxy::factory(
    const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection) {
    if (!connection) {
        g_critical("DatabaseProxy: connection != NULL");
        return nullptr;
    }
    const auto server = connection->get_server();
    // A connection without a server falls through to the base proxy.
    if (server && Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::mariadb)) return std::make_shared<MariaDBProxy>();
    return std::make_shared<DatabaseProxy>();
}

void DatabaseProxy::build_classifier(const std::shared_ptr<MetaSchema>& schema, MetaList<MetaObject>& list) const {
    if (!arguments_given(schema)) return;
    append_group(list, *schema, DBObject::Table, N_("Tables"), schema->get_tables());
    append_group(list, *schema, DBObject::View, N_("Views"), schema->get_views());
}

void MariaDBProxy::build_classifier(const std::shared_ptr<MetaSchema>& schema, MetaList<MetaObject>& list) const {
    if (!arguments_given(schema)) return;
    DatabaseProxy::build_classifier(schema, list);
    append_group(list, *schema, DBObject::Event, N_("Events"), schema->get_events());
    append_group(list, *schema, DBObject::Function, N_("Functions"), schema->get_functions());
    append_group(list, *schema, DBObject::Procedure, N_("Procedures"), schema->get_procedures());
}

void MySQLProxy::build_classifier(const std::shared_ptr<MetaSchema>& schema, MetaList<MetaObject>& list) const {
    if (!arguments_given(schema)) return;
    DatabaseProxy::build_classifier(schema, list);
    append_group(list, *schema, DBObject::Function, N_("Functions"), schema->get_functions());
    append_group(list, *schema, DBObject::Procedure, N_("Procedures"), schema->get_procedures());
}

void PostgreSQLProxy::build_classifier(const std::shared_ptr<MetaSchema>& schema, MetaList<MetaObject>& list) const {
    if (!arguments_given(schema)) return;
    DatabaseProxy::build_classifier(schema, list);
    append_group(list, *schema, DBObject::Materialized, N_("Materialized views"), schema->get_miews());
    append_group(list, *schema, DBObject::Function, N_("Functions"), schema->get_functions());
    append_group(list, *schema, DBObject::Procedure, N_("Procedures"), schema->get_procedures());
}

} // namespace Tavrin::Repository
