/*
 * Implements a database object that owns a list of schemas. append() finds or creates entries in
 * that list, and the remaining overrides add the list to the base class's copying, clearing and
 * JSON handling. The list pointer must not be null, since append(), clone(), reset() and writing
 * dereference it unchecked.
 */
#include "core/Model/MetaDatabase.hpp"

#include "core/Model/MetaJsonDetail.hpp"

#include <algorithm>

namespace Tavrin::Verdane::MetaModel {

using detail::Json;

MetaDatabase::MetaDatabase() : schemas_(std::make_shared<MetaList<MetaSchema>>()) {}

MetaDatabase::MetaDatabase(const std::string& database) : MetaDatabase() {
    set_names(database, database, database);
}

const PropertyTable& MetaDatabase::property_table() const {
    static const PropertyTable table{MetaObject::property_table(), {collection_property("schemas")}};
    return table;
}

std::shared_ptr<MetaSchema> MetaDatabase::append(const std::string& schema_name) {
    // Null entries are skipped, and with duplicate names the first match wins. Appending "a" twice
    // gives the same schema both times.
    auto it = std::find_if(schemas_->begin(), schemas_->end(),
                           [&schema_name](const auto& schema) { return schema && schema->get_name() == schema_name; });
    if (it != schemas_->end()) return *it;
    // The new schema takes this object's name as its database, so the name should be set before
    // appending.
    auto schema = std::make_shared<MetaSchema>(get_name(), schema_name);
    schemas_->push_back(schema);
    return schema;
}

std::shared_ptr<MetaObject> MetaDatabase::clone() const {
    auto copy = std::static_pointer_cast<MetaDatabase>(MetaObject::clone());
    copy->schemas_ = clone_list(*schemas_);
    return copy;
}

void MetaDatabase::reset() {
    // Clears the list in place, so anyone holding the pointer from get_schemas() sees it empty
    // too.
    schemas_->clear();
    MetaObject::reset();
}

bool MetaDatabase::serialize_property(const std::string& name, Json& node) const {
    if (name != "schemas") return MetaObject::serialize_property(name, node);
    node = detail::write_objects(*schemas_);
    return true;
}

bool MetaDatabase::deserialize_property(const std::string& name, const Json& node) {
    if (name != "schemas") return MetaObject::deserialize_property(name, node);
    schemas_ = detail::read_objects<MetaSchema>(node, "schemas");
    return true;
}

} // namespace Tavrin::Verdane::MetaModel
