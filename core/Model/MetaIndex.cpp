/*
 * Creates indexes, lists their properties for generic access and adds columns. The property table
 * extends MetaObject's, and JSON reading and writing follow it, so an index needs no hooks of its
 * own. The column list exists before any name is set; later append() changes it in place and
 * set_columns() swaps it.
 */
#include "core/Model/MetaIndex.hpp"

namespace Tavrin::Verdane::MetaModel {

// append() and the generic read of "columns" dereference this pointer unchecked, so it must never
// be null; replace_collection() keeps that true for later setters.
MetaIndex::MetaIndex() : columns_(std::make_shared<StringList>()) {}

MetaIndex::MetaIndex(const std::string& database, const std::string& schema, const std::string& entity,
                     const std::string& name)
    : MetaIndex() {
    set_name(name);
    set_entity(entity);
    set_schema(schema);
    set_database(database);
}

const PropertyTable& MetaIndex::property_table() const {
    using C = MetaIndex;
    // A property left out here would be neither written to JSON nor read back, even with a getter
    // and a setter.
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         property("entity", &C::get_entity, &C::set_entity),
                                         property("class", &C::get_class, &C::set_class),
                                         property("method", &C::get_method, &C::set_method),
                                         property("parser", &C::get_parser, &C::set_parser),
                                         property("algorithm", &C::get_algorithm, &C::set_algorithm),
                                         property("lock", &C::get_lock, &C::set_lock),
                                         property("where", &C::get_where, &C::set_where),
                                         property("table-space", &C::get_table_space, &C::set_table_space),
                                         property("with", &C::get_with, &C::set_with),
                                         property("include", &C::get_include, &C::set_include),
                                         property("kind", &C::get_kind, &C::set_kind),
                                         property("is-concurrent", &C::get_is_concurrent, &C::set_is_concurrent),
                                         property("is-only", &C::get_is_only, &C::set_is_only),
                                         property("is-visible", &C::get_is_visible, &C::set_is_visible),
                                         property("is-clustered", &C::get_is_clustered, &C::set_is_clustered),
                                         property("key-block-size", &C::get_key_block_size, &C::set_key_block_size),
                                         string_list_property("columns", &C::get_columns, &C::set_columns),
                                     }};
    return table;
}

// Sends no notification, unlike set_columns(), and keeps duplicates: append("a") twice gives ["a",
// "a"]. Anyone holding the list from get_columns() sees the new entry.
void MetaIndex::append(const std::string& column) { columns_->push_back(column); }

} // namespace Tavrin::Verdane::MetaModel
