/*
 * Implements a tree node that groups other objects under a label. The factories check their input
 * before building a node, and the children may be null, which the copying and writing code has to
 * allow for. The kind is no property, so it travels to a new node through make_empty().
 */
#include "core/Model/MetaClassify.hpp"

#include "core/Model/MetaJsonDetail.hpp"

#include <algorithm>

namespace Tavrin::Verdane::MetaModel {

using detail::Json;

MetaClassify::MetaClassify(DBObject kind, const std::string& database, const std::string& schema,
                           const std::string& label)
    : kind_(kind) {
    set_name(label);
    set_schema(schema);
    set_database(database);
}

std::shared_ptr<MetaClassify> MetaClassify::with_model(DBObject kind, const std::string& database,
                                                       const std::string& schema, const std::string& label,
                                                       MetaListPtr<MetaObject> list_model) {
    if (!list_model) {
        g_critical("MetaClassify.cpp:%d: with_model: list_model != NULL", __LINE__);
        return nullptr;
    }
    auto node = std::make_shared<MetaClassify>(kind, database, schema, label);
    // Assigned directly, without notify(), as the node has not been handed out yet. The caller's
    // list is shared, so later changes to it show in this node.
    node->children_ = std::move(list_model);
    return node;
}

std::shared_ptr<MetaClassify> MetaClassify::with_array(DBObject kind, const std::string& database,
                                                       const std::string& schema, const std::string& label,
                                                       const MetaList<MetaObject>& items) {
    // An empty list passes this check and gives a node whose children are an empty list, not null.
    if (std::any_of(items.begin(), items.end(), [](const auto& item) { return !item; })) {
        g_critical("MetaClassify.cpp:%d: with_array: every item != NULL", __LINE__);
        return nullptr;
    }
    // Only the list is new: its items are the same objects the caller holds.
    return with_model(kind, database, schema, label, std::make_shared<MetaList<MetaObject>>(items));
}

const PropertyTable& MetaClassify::property_table() const {
    static const PropertyTable table{MetaObject::property_table(), {collection_property("children")}};
    return table;
}

void MetaClassify::set_children(MetaListPtr<MetaObject> v) {
    // Null is a valid value here: a node without children.
    if (v == children_) return;
    // Stored before notify(), so a listener that reads the children sees the new list.
    children_ = std::move(v);
    notify("children");
}

std::shared_ptr<MetaObject> MetaClassify::make_empty() const {
    // The kind has to be passed on here, as the property table does not carry it; the three texts
    // start empty.
    return std::make_shared<MetaClassify>(kind_, "", "", "");
}

std::shared_ptr<MetaObject> MetaClassify::clone() const {
    auto copy = std::static_pointer_cast<MetaClassify>(MetaObject::clone());
    // clone_list() takes a reference, so null children must be skipped.
    if (children_) copy->children_ = clone_list(*children_);
    return copy;
}

bool MetaClassify::serialize_property(const std::string& name, Json& node) const {
    if (name != "children") return MetaObject::serialize_property(name, node);
    // Null children are written like an empty list, so the JSON does not keep the difference.
    node = detail::write_tagged(children_ ? *children_ : MetaList<MetaObject>{});
    return true;
}

bool MetaClassify::deserialize_property(const std::string& name, const Json& node) {
    if (name != "children") return MetaObject::deserialize_property(name, node);
    children_ = detail::read_tagged<MetaObject>(node, "children");
    return true;
}

} // namespace Tavrin::Verdane::MetaModel
