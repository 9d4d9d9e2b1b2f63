/*
 * Declares a schema as a named object that owns six lists through shared pointers. Getters expose
 * the pointers, so callers can edit a list in place, while setters swap a whole list through
 * replace_collection. Saving and loading reach the lists by property name, and a name that is not
 * one of the six goes to the base class.
 */
#pragma once

#include "core/Model/MetaEvent.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"

namespace Tavrin::Verdane::MetaModel {

// One schema and the objects it holds. The schema sets nothing on its members: they carry their
// own database and schema names.
class MetaSchema : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaSchema";

    MetaSchema();
    // `name` and `schema` both take the schema's name.
    MetaSchema(const std::string& database, const std::string& schema);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Schema; }

    // Overridden because the lists are held by pointer and the copy needs separate ones.
    std::shared_ptr<MetaObject> clone() const override;
    // Empties every list but `miews`, then clears what every object clears.
    void reset() override;
    // True for a name handled here; for other names the base class decides the result.
    bool serialize_property(const std::string& name, nlohmann::ordered_json& node) const override;
    bool deserialize_property(const std::string& name, const nlohmann::ordered_json& node) override;

    // The pointer is const but the list behind it is not, so even a const schema allows edits to
    // its contents. Copy the pointer to keep a list alive past a later replacement.
    const MetaListPtr<MetaEvent>& get_events() const { return events_; }
    void set_events(MetaListPtr<MetaEvent> v) { replace_collection(events_, std::move(v), "events"); }
    const MetaListPtr<MetaFunction>& get_functions() const { return functions_; }
    void set_functions(MetaListPtr<MetaFunction> v) { replace_collection(functions_, std::move(v), "functions"); }
    const MetaListPtr<MetaFunction>& get_procedures() const { return procedures_; }
    // Same element type as `functions`, so a mix-up of the two lists compiles; what tells them
    // apart here is the member and its property name.
    void set_procedures(MetaListPtr<MetaFunction> v) { replace_collection(procedures_, std::move(v), "procedures"); }
    const MetaListPtr<MetaTable>& get_tables() const { return tables_; }
    void set_tables(MetaListPtr<MetaTable> v) { replace_collection(tables_, std::move(v), "tables"); }
    // Materialized views.
    const MetaListPtr<Materialized>& get_miews() const { return miews_; }
    void set_miews(MetaListPtr<Materialized> v) { replace_collection(miews_, std::move(v), "miews"); }
    const MetaListPtr<MetaView>& get_views() const { return views_; }
    void set_views(MetaListPtr<MetaView> v) { replace_collection(views_, std::move(v), "views"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaSchema>(); }

private:
    MetaListPtr<MetaEvent> events_;
    MetaListPtr<MetaFunction> functions_;
    MetaListPtr<MetaFunction> procedures_;
    MetaListPtr<MetaTable> tables_;
    MetaListPtr<Materialized> miews_;
    MetaListPtr<MetaView> views_;
};

} // namespace Tavrin::Verdane::MetaModel
