#pragma once

#include "core/Model/MetaObject.hpp"

namespace Tavrin::Verdane::MetaModel {

// A grouping node of object trees ("Tables" under a schema, say). Its kind is a plain field, not
// a property, so it is not part of the JSON form.
class MetaClassify : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaClassify";

    // `name` takes the label; no children yet (null).
    MetaClassify(DBObject kind, const std::string& database, const std::string& schema, const std::string& label);
    // Children are the given list itself; null when `list_model` is null (logged).
    static std::shared_ptr<MetaClassify> with_model(DBObject kind, const std::string& database,
                                                    const std::string& schema, const std::string& label,
                                                    MetaListPtr<MetaObject> list_model);
    // Children are a new list holding the items in order; null when any item is null (logged).
    static std::shared_ptr<MetaClassify> with_array(DBObject kind, const std::string& database,
                                                    const std::string& schema, const std::string& label,
                                                    const MetaList<MetaObject>& items);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return kind_; }

    std::shared_ptr<MetaObject> clone() const override;
    bool serialize_property(const std::string& name, nlohmann::ordered_json& node) const override;
    bool deserialize_property(const std::string& name, const nlohmann::ordered_json& node) override;

    // The grouped objects; null until given.
    const MetaListPtr<MetaObject>& get_children() const { return children_; }
    void set_children(MetaListPtr<MetaObject> v);

protected:
    std::shared_ptr<MetaObject> make_empty() const override;

private:
    DBObject kind_;
    MetaListPtr<MetaObject> children_;
};

} // namespace Tavrin::Verdane::MetaModel
