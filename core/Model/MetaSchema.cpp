/*
 * Creates, copies, empties and converts to and from JSON the child lists of a schema. The property
 * table announces the lists by name alone; their contents travel through serialize_property and
 * deserialize_property, which pass names they don't know on to MetaObject. A list added to the
 * class therefore needs a place in the constructor, the table, clone and both JSON functions.
 */
#include "core/Model/MetaSchema.hpp"

#include "core/Model/MetaJsonDetail.hpp"

namespace Tavrin::Verdane::MetaModel {

using detail::Json;

// The lists are allocated up front because other methods here dereference the pointers without a
// null check.
MetaSchema::MetaSchema()
    : events_(std::make_shared<MetaList<MetaEvent>>()), functions_(std::make_shared<MetaList<MetaFunction>>()),
      procedures_(std::make_shared<MetaList<MetaFunction>>()), tables_(std::make_shared<MetaList<MetaTable>>()),
      miews_(std::make_shared<MetaList<Materialized>>()), views_(std::make_shared<MetaList<MetaView>>()) {}

// Delegates first, so the lists already exist when the names are set.
MetaSchema::MetaSchema(const std::string& database, const std::string& schema) : MetaSchema() {
    set_names(database, schema, schema);
}

const PropertyTable& MetaSchema::property_table() const {
    // These entries hold no value, so same_values answers false even for two schemas with equal
    // content, unless the six names are skipped.
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         collection_property("events"),
                                         collection_property("functions"),
                                         collection_property("procedures"),
                                         collection_property("tables"),
                                         collection_property("miews"),
                                         collection_property("views"),
                                     }};
    return table;
}

std::shared_ptr<MetaObject> MetaSchema::clone() const {
    // The unchecked cast relies on the base clone giving back a MetaSchema, the class that
    // make_empty creates.
    auto copy = std::static_pointer_cast<MetaSchema>(MetaObject::clone());
    // The copy gets lists of its own, so adding to one of them leaves the source's list as it was.
    copy->events_ = clone_list(*events_);
    copy->functions_ = clone_list(*functions_);
    copy->procedures_ = clone_list(*procedures_);
    copy->tables_ = clone_list(*tables_);
    copy->miews_ = clone_list(*miews_);
    copy->views_ = clone_list(*views_);
    return copy;
}

void MetaSchema::reset() {
    // Clears in place instead of installing a new list, so code that kept the pointer sees the
    // list emptied.
    events_->clear();
    functions_->clear();
    procedures_->clear();
    tables_->clear();
    views_->clear();
    MetaObject::reset();
}

bool MetaSchema::serialize_property(const std::string& name, Json& node) const {
    if (name == "events") node = detail::write_objects(*events_);
    else if (name == "functions") node = detail::write_objects(*functions_);
    else if (name == "procedures") node = detail::write_objects(*procedures_);
    else if (name == "tables") node = detail::write_objects(*tables_);
    else if (name == "miews") node = detail::write_objects(*miews_);
    else if (name == "views") node = detail::write_objects(*views_);
    else return MetaObject::serialize_property(name, node);
    return true;
}

bool MetaSchema::deserialize_property(const std::string& name, const Json& node) {
    // Installs a newly read list without going through the setter; a pointer copied from the
    // getter earlier still refers to the old list.
    if (name == "events") events_ = detail::read_objects<MetaEvent>(node, "events");
    else if (name == "functions") functions_ = detail::read_objects<MetaFunction>(node, "functions");
    else if (name == "procedures") procedures_ = detail::read_objects<MetaFunction>(node, "procedures");
    else if (name == "tables") tables_ = detail::read_objects<MetaTable>(node, "tables");
    else if (name == "miews") miews_ = detail::read_objects<Materialized>(node, "miews");
    else if (name == "views") views_ = detail::read_objects<MetaView>(node, "views");
    else return MetaObject::deserialize_property(name, node);
    return true;
}

} // namespace Tavrin::Verdane::MetaModel
