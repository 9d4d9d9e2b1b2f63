/*
 * Holds a unique or primary key constraint, with one class serving both and a flag telling them
 * apart. The remaining fields are text, and the column list is a single string, not a list of
 * column objects. Setters pass the value and its property name to update(), and the same names
 * appear in the property table.
 */
#pragma once

#include "core/Model/Constraints/MetaConstraint.hpp"

namespace Tavrin::Verdane::MetaModel {

// A unique or primary key constraint; carried data, only created empty by the designers.
class MetaUnique : public MetaConstraint {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaUnique";

    MetaUnique() = default;
    // Explicit, so a plain string is not silently converted to a constraint.
    explicit MetaUnique(const std::string& name) : MetaConstraint(name) {}

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    // Primary keys answer Unique as well; a caller that must tell them apart has to ask
    // get_is_primary_key().
    DBObject character() const override { return DBObject::Unique; }

    const std::string& get_columns() const { return columns_; }
    void set_columns(const std::string& v) { update(columns_, v, "columns"); }
    const std::string& get_conflict() const { return conflict_; }
    void set_conflict(const std::string& v) { update(conflict_, v, "conflict"); }
    bool get_is_primary_key() const { return is_primary_key_; }
    void set_is_primary_key(bool v) { update(is_primary_key_, v, "is-primary-key"); }
    const std::string& get_table_space() const { return table_space_; }
    void set_table_space(const std::string& v) { update(table_space_, v, "table-space"); }
    const std::string& get_with() const { return with_; }
    void set_with(const std::string& v) { update(with_, v, "with"); }
    const std::string& get_include() const { return include_; }
    void set_include(const std::string& v) { update(include_, v, "include"); }
    const std::string& get_deferrable() const { return deferrable_; }
    void set_deferrable(const std::string& v) { update(deferrable_, v, "deferrable"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaUnique>(); }

private:
    std::string columns_;
    std::string conflict_;
    // Needs its initializer, since a bool has no default value of its own, while the strings start
    // empty.
    bool is_primary_key_ = false;
    std::string table_space_;
    std::string with_;
    std::string include_;
    std::string deferrable_;
};

} // namespace Tavrin::Verdane::MetaModel
