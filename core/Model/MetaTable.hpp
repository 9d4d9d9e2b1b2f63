#pragma once

#include "core/Model/Constraints/MetaConstraint.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaRule.hpp"
#include "core/Model/MetaTrigger.hpp"

namespace Tavrin::Verdane::MetaModel {

// One table: five ordered child lists and the table options. The designers edit the lists in
// place through the getters.
class MetaTable : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaTable";

    MetaTable();
    MetaTable(const std::string& database, const std::string& schema, const std::string& name);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Table; }

    std::shared_ptr<MetaObject> clone() const override;
    // Empties the lists and the options, then clears what every object clears.
    void reset() override;
    bool serialize_property(const std::string& name, nlohmann::ordered_json& node) const override;
    bool deserialize_property(const std::string& name, const nlohmann::ordered_json& node) override;

    // The first column with exactly this name (case-sensitive), or null.
    std::shared_ptr<MetaColumn> get_column(const std::string& name) const;
    // A new column appended to `columns`.
    std::shared_ptr<MetaColumn> new_column(const std::string& name, DataType data_type);
    // Empties one part: Check, Exclude, Foreign or Unique removes the constraints of that kind
    // (the others keep their order); Column empties `columns`; any other kind does nothing.
    // The "FILLED" mark stays.
    void reset_partial(DBObject kind);

    // Several constraint kinds mixed, in table order.
    const MetaListPtr<MetaConstraint>& get_constraints() const { return constraints_; }
    void set_constraints(MetaListPtr<MetaConstraint> v) { replace_collection(constraints_, std::move(v), "constraints"); }
    const MetaListPtr<MetaColumn>& get_columns() const { return columns_; }
    void set_columns(MetaListPtr<MetaColumn> v) { replace_collection(columns_, std::move(v), "columns"); }
    const MetaListPtr<MetaIndex>& get_indexes() const { return indexes_; }
    void set_indexes(MetaListPtr<MetaIndex> v) { replace_collection(indexes_, std::move(v), "indexes"); }
    const MetaListPtr<MetaRule>& get_rules() const { return rules_; }
    void set_rules(MetaListPtr<MetaRule> v) { replace_collection(rules_, std::move(v), "rules"); }
    const MetaListPtr<MetaTrigger>& get_triggers() const { return triggers_; }
    void set_triggers(MetaListPtr<MetaTrigger> v) { replace_collection(triggers_, std::move(v), "triggers"); }
    // Table options by option word ("ENGINE", "ROW_FORMAT", ...; case-sensitive keys).
    const StringMapPtr& get_options() const { return options_; }
    void set_options(StringMapPtr v) { replace_collection(options_, std::move(v), "options"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaTable>(); }

private:
    MetaListPtr<MetaConstraint> constraints_;
    MetaListPtr<MetaColumn> columns_;
    MetaListPtr<MetaIndex> indexes_;
    MetaListPtr<MetaRule> rules_;
    MetaListPtr<MetaTrigger> triggers_;
    StringMapPtr options_;
};

} // namespace Tavrin::Verdane::MetaModel
