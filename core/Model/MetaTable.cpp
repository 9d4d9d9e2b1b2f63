/*
 * Implements a table's child lists and options: their creation in one shared block, lookup and
 * appending of columns, partial and full emptying, copying, and conversion to and from JSON. The
 * methods dereference the list pointers without checking them, so the pointers must stay non-null
 * from construction on. Emptying works on the existing lists, while cloning and loading install
 * new ones. Property names not handled here go on to MetaObject.
 */
#include "core/Model/MetaTable.hpp"

#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaExclude.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/Constraints/MetaUnique.hpp"
#include "core/Model/MetaJsonDetail.hpp"

#include <algorithm>

namespace Tavrin::Verdane::MetaModel {

using detail::Json;

namespace {

// Erases the entries whose dynamic type is T or derives from it. A null entry fails the cast and
// therefore stays, and the remaining entries keep their order.
template <class T>
void remove_kind(MetaList<MetaConstraint>& list) {
    std::erase_if(list, [](const auto& c) { return dynamic_cast<const T*>(c.get()) != nullptr; });
}

} // namespace

namespace {

// A new table's empty lists and options, made with one allocation instead of six: listing a schema
// makes thousands of tables at once. Each pointer shares the block's lifetime; a list set later
// replaces its pointer as before.
struct TableParts {
    MetaList<MetaConstraint> constraints;
    MetaList<MetaColumn> columns;
    MetaList<MetaIndex> indexes;
    MetaList<MetaRule> rules;
    MetaList<MetaTrigger> triggers;
    StringMap options;
};

} // namespace

MetaTable::MetaTable() {
    // The aliasing constructor lets each pointer address one member while counting references to
    // the whole block. Someone who keeps just the columns pointer thus keeps all six parts alive
    // after the table is gone, and replacing one list does not release its share of the memory
    // while another pointer remains.
    const auto parts = std::make_shared<TableParts>();
    constraints_ = MetaListPtr<MetaConstraint>(parts, &parts->constraints);
    columns_ = MetaListPtr<MetaColumn>(parts, &parts->columns);
    indexes_ = MetaListPtr<MetaIndex>(parts, &parts->indexes);
    rules_ = MetaListPtr<MetaRule>(parts, &parts->rules);
    triggers_ = MetaListPtr<MetaTrigger>(parts, &parts->triggers);
    options_ = StringMapPtr(parts, &parts->options);
}

MetaTable::MetaTable(const std::string& database, const std::string& schema, const std::string& name)
    : MetaTable() {
    // The delegated constructor has already set up the lists by this point.
    set_names(database, schema, name);
}

const PropertyTable& MetaTable::property_table() const {
    // The options are a map, not a list of objects, yet they are registered as a collection too,
    // since their content also goes through the JSON functions below.
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         collection_property("constraints"),
                                         collection_property("columns"),
                                         collection_property("indexes"),
                                         collection_property("rules"),
                                         collection_property("triggers"),
                                         collection_property("options"),
                                     }};
    return table;
}

// Linear search that passes over null entries; with duplicate names the earliest column wins.
std::shared_ptr<MetaColumn> MetaTable::get_column(const std::string& name) const {
    auto it = std::find_if(columns_->begin(), columns_->end(),
                           [&name](const auto& column) { return column && column->get_name() == name; });
    return it == columns_->end() ? nullptr : *it;
}

std::shared_ptr<MetaColumn> MetaTable::new_column(const std::string& name, DataType data_type) {
    auto column = std::make_shared<MetaColumn>(name, data_type);
    // Appended without a check for duplicates: if the name is already taken, get_column goes on
    // returning the earlier column. The caller and the list share the returned object, so later
    // edits to it show in the table.
    columns_->push_back(column);
    return column;
}

void MetaTable::reset_partial(DBObject kind) {
    switch (kind) {
    // With constraints unique, check, foreign, check, in that order, this case leaves unique,
    // foreign.
    case DBObject::Check: remove_kind<MetaCheck>(*constraints_); break;
    case DBObject::Exclude: remove_kind<MetaExclude>(*constraints_); break;
    case DBObject::Foreign: remove_kind<MetaForeignKey>(*constraints_); break;
    case DBObject::Unique: remove_kind<MetaUnique>(*constraints_); break;
    case DBObject::Column: columns_->clear(); break;
    default: break;
    }
}

std::shared_ptr<MetaObject> MetaTable::clone() const {
    auto copy = std::static_pointer_cast<MetaTable>(MetaObject::clone());
    // Each list is replaced in the copy, so that appending to or clearing the copy's list doesn't
    // touch the source.
    copy->constraints_ = clone_list(*constraints_);
    copy->columns_ = clone_list(*columns_);
    copy->indexes_ = clone_list(*indexes_);
    copy->rules_ = clone_list(*rules_);
    copy->triggers_ = clone_list(*triggers_);
    // A new map, because sharing the pointer would make an edit of the copy's options show in the
    // source.
    copy->options_ = std::make_shared<StringMap>(*options_);
    return copy;
}

void MetaTable::reset() {
    // Emptied in place, so pointers handed out by the getters stay valid and see the empty lists.
    constraints_->clear();
    columns_->clear();
    indexes_->clear();
    rules_->clear();
    triggers_->clear();
    options_->clear();
    MetaObject::reset();
}

bool MetaTable::serialize_property(const std::string& name, Json& node) const {
    // Constraints mix several classes in one list, hence the tagged form; the other lists have one
    // element type each. Reading has to use the matching tagged function.
    if (name == "constraints") node = detail::write_tagged(*constraints_);
    else if (name == "columns") node = detail::write_objects(*columns_);
    else if (name == "indexes") node = detail::write_objects(*indexes_);
    else if (name == "rules") node = detail::write_objects(*rules_);
    else if (name == "triggers") node = detail::write_objects(*triggers_);
    else if (name == "options") node = detail::write_map(*options_);
    else return MetaObject::serialize_property(name, node);
    return true;
}

bool MetaTable::deserialize_property(const std::string& name, const Json& node) {
    // The pointer is replaced directly, bypassing replace_collection, and holders of the previous
    // list keep that one.
    if (name == "constraints") constraints_ = detail::read_tagged<MetaConstraint>(node, "constraints");
    else if (name == "columns") columns_ = detail::read_objects<MetaColumn>(node, "columns");
    else if (name == "indexes") indexes_ = detail::read_objects<MetaIndex>(node, "indexes");
    else if (name == "rules") rules_ = detail::read_objects<MetaRule>(node, "rules");
    else if (name == "triggers") triggers_ = detail::read_objects<MetaTrigger>(node, "triggers");
    else if (name == "options") options_ = detail::read_map(node);
    else return MetaObject::deserialize_property(name, node);
    return true;
}

} // namespace Tavrin::Verdane::MetaModel
