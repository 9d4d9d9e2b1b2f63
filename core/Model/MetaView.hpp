#pragma once

#include "core/Model/MetaColumn.hpp"

namespace Tavrin::Verdane::MetaModel {

// One view: its SELECT text and its result columns.
//
// set_definition() guesses the columns from the select list where it can (simple items and
// aliases). The database-access layer, which knows better from the server's catalogue, sets the
// definition first and then refills get_columns() in place; clone and the JSON form keep
// whatever columns the view holds.
class MetaView : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaView";

    MetaView();
    MetaView(const std::string& database, const std::string& schema, const std::string& name);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::View; }

    std::shared_ptr<MetaObject> clone() const override;
    bool serialize_property(const std::string& name, nlohmann::ordered_json& node) const override;
    bool deserialize_property(const std::string& name, const nlohmann::ordered_json& node) override;

    const std::string& get_definition() const { return definition_; }
    // Stores the text and, when its select list yields items, replaces the columns with new ones
    // derived from them (name and raw type only); otherwise the columns stay. Always notifies.
    void set_definition(const std::string& definition);
    // The view's own list; it is never replaced, only its content changes.
    const MetaListPtr<MetaColumn>& get_columns() const { return columns_; }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaView>(); }

private:
    void derive_columns();

    std::string definition_;
    MetaListPtr<MetaColumn> columns_;
};

// A materialized view. Its kind code is the view's.
class Materialized : public MetaView {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMaterialized";

    Materialized() = default;
    Materialized(const std::string& database, const std::string& schema, const std::string& name)
        : MetaView(database, schema, name) {}

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }

    const std::string& get_table_space() const { return table_space_; }
    void set_table_space(const std::string& v) { update(table_space_, v, "table-space"); }
    const std::string& get_definer() const { return definer_; }
    void set_definer(const std::string& v) { update(definer_, v, "definer"); }
    const std::string& get_fill_factor() const { return fill_factor_; }
    void set_fill_factor(const std::string& v) { update(fill_factor_, v, "fill-factor"); }
    bool get_with_data() const { return with_data_; }
    void set_with_data(bool v) { update(with_data_, v, "with-data"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<Materialized>(); }

private:
    std::string table_space_;
    std::string definer_;
    std::string fill_factor_;
    bool with_data_ = true;
};

} // namespace Tavrin::Verdane::MetaModel
