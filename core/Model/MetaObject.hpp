#pragma once

#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/DataVersion.hpp"
#include "Providers/Contract/PropertyObject.hpp"
#include "core/Model/MetaObjectFwd.hpp"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::MetaModel {

using Tavrin::Providers::Contract::DataVersion;
using Tavrin::Providers::Contract::DBObject;

// Text pairs (attributes, table options, account relations and privileges). A sorted map, so that
// equal content always writes the same JSON text: the patcher compares objects by that text.
using StringMap = std::map<std::string, std::string>;
using StringMapPtr = std::shared_ptr<StringMap>;
using StringList = std::vector<std::string>;
using StringListPtr = std::shared_ptr<StringList>;
template <class T>
using MetaList = std::vector<std::shared_ptr<T>>;
template <class T>
using MetaListPtr = std::shared_ptr<MetaList<T>>;

class IMetaData {
public:
    virtual ~IMetaData() = default;
    // A new object of the same class; the caller owns it.
    virtual std::shared_ptr<MetaObject> clone() const = 0;
    // Clears the object so that the database-access layer fills it again.
    virtual void reset() = 0;
};

// Base of every database object kind: a bag of properties with a kind code, a change mark and a
// JSON form (see MetaJson.hpp).
//
// Collections (lists of child objects, lists of texts, text maps) are held by shared_ptr: getters
// lend the object's own collection, which callers change in place; setters keep the given
// collection itself. Clones never share a collection with their source.
class MetaObject : public PropertyObject, public IMetaData {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaObject";

    MetaObject();
    MetaObject(const MetaObject&) = delete;
    MetaObject& operator=(const MetaObject&) = delete;

    const PropertyTable& property_table() const override;
    // The registered type name: stored in model files, so it never changes.
    virtual std::string_view type_name() const { return type_name_v; }

    const std::string& get_database() const { return database_; }
    void set_database(const std::string& v) { update(database_, v, "database"); }
    const std::string& get_schema() const { return schema_; }
    void set_schema(const std::string& v) { update(schema_, v, "schema"); }
    const std::string& get_name() const { return name_; }
    void set_name(const std::string& v) { update(name_, v, "name"); }
    const std::string& get_comment() const { return comment_; }
    void set_comment(const std::string& v) { update(comment_, v, "comment"); }
    const StringMapPtr& get_attributes() const { return attributes_; }
    // Keeps the given map; notifies only when it is another map object.
    void set_attributes(StringMapPtr v);
    const std::string& get_original() const { return original_; }
    void set_original(const std::string& v) { update(original_, v, "original"); }
    DataVersion get_version() const { return version_; }
    void set_version(DataVersion v) { update(version_, v, "version"); }

    std::shared_ptr<MetaObject> clone() const override;
    void reset() override;
    // The kind code that routes the object to its builder, page and icon.
    virtual DBObject character() const { return DBObject::Unknown; }

    // JSON hooks, called once per property in table order (writing) or per member (reading).
    // serialize_property puts the member's value into `node` and returns false to leave the
    // member out; deserialize_property sets the property from `node` and returns true when it did.
    virtual bool serialize_property(const std::string& name, nlohmann::ordered_json& node) const;
    virtual bool deserialize_property(const std::string& name, const nlohmann::ordered_json& node);

    // The "FILLED" mark: set by the database-access layer once it filled the object from the
    // server, removed by reset(). Not a property: never serialised, never cloned.
    bool is_filled() const noexcept { return filled_; }
    void set_filled(bool filled) noexcept { filled_ = filled; }
    // The last fill also read what only a deep fill reads (a table's indexes, keys, triggers and
    // options), so a later deep fill has nothing left to add. Sets the mark too; reset() removes both.
    bool is_filled_deep() const noexcept { return filled_ && filled_deep_; }
    void set_filled_deep(bool deep) noexcept {
        filled_deep_ = deep;
        if (deep) filled_ = true;
    }

protected:
    // For the constructors that take a database, a schema and a name.
    void set_names(const std::string& database, const std::string& schema, const std::string& name) {
        set_database(database);
        set_schema(schema);
        set_name(name);
    }

    // Copies the properties every object has (attributes included) from `other`, as clone() does,
    // for a clone made member by member; no notification (nobody watches a new copy).
    void copy_common_from(const MetaObject& other);

    // A new empty object of this exact class; every instantiable class overrides it.
    virtual std::shared_ptr<MetaObject> make_empty() const;

    // A table entry for a collection-valued property. It keeps the property's place in the
    // install order (and so in the JSON form); its value is not a scalar, so the generic get
    // yields an empty value and the generic set does nothing. The class's clone, reset and JSON
    // hooks handle the collection.
    static PropertyInfo collection_property(std::string name);

    // A table entry for a list of texts: generic reads give a copy of the list and generic writes
    // a new list, so clone and the JSON form need no hooks for it.
    template <class C>
    static PropertyInfo string_list_property(std::string name, const StringListPtr& (C::*getter)() const,
                                             void (C::*setter)(StringListPtr)) {
        return PropertyInfo{std::move(name), PropertyKind::StringList,
                            [getter](const PropertyObject& o) {
                                return PropertyValue{*(static_cast<const C&>(o).*getter)()};
                            },
                            [setter](PropertyObject& o, const PropertyValue& v) {
                                (static_cast<C&>(o).*setter)(
                                    std::make_shared<StringList>(Tavrin::detail::from_value<StringList>(v)));
                            }};
    }

    // Setter of a child collection: keeps the given collection (a null one is replaced by a new
    // empty one, so getters never hand out null) and notifies on every call.
    template <class P>
    void replace_collection(P& field, P value, const char* name) {
        field = value ? std::move(value) : std::make_shared<typename P::element_type>();
        notify(name);
    }

    // Deep copies of collections, for clone overrides.
    template <class T>
    static MetaListPtr<T> clone_list(const MetaList<T>& source) {
        auto copy = std::make_shared<MetaList<T>>();
        copy->reserve(source.size());
        for (const auto& item : source) {
            if (item) copy->push_back(std::static_pointer_cast<T>(item->clone()));
        }
        return copy;
    }

private:
    std::string database_;
    std::string schema_;
    std::string name_;
    std::string comment_;
    StringMapPtr attributes_;
    std::string original_;
    DataVersion version_ = DataVersion::Initial;
    bool filled_ = false;
    bool filled_deep_ = false;
};

} // namespace Tavrin::Verdane::MetaModel
