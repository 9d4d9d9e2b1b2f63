#pragma once

#include "core/Model/MetaSchema.hpp"

namespace Tavrin::Verdane::MetaModel {

// One database and its schemas.
class MetaDatabase : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaDatabase";

    MetaDatabase();
    // `name`, `schema` and `database` all take the given name.
    explicit MetaDatabase(const std::string& database);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Database; }

    std::shared_ptr<MetaObject> clone() const override;
    // Empties `schemas`, then clears what every object clears.
    void reset() override;
    bool serialize_property(const std::string& name, nlohmann::ordered_json& node) const override;
    bool deserialize_property(const std::string& name, const nlohmann::ordered_json& node) override;

    // The schema with exactly this name (case-sensitive); a new one, appended, when there is none.
    std::shared_ptr<MetaSchema> append(const std::string& schema_name);

    const MetaListPtr<MetaSchema>& get_schemas() const { return schemas_; }
    void set_schemas(MetaListPtr<MetaSchema> v) { replace_collection(schemas_, std::move(v), "schemas"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaDatabase>(); }

private:
    MetaListPtr<MetaSchema> schemas_;
};

} // namespace Tavrin::Verdane::MetaModel
