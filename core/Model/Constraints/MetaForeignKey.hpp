/*
 * Describes a foreign key through text fields alone: the referenced table, both column lists and
 * the actions are strings, not links to other model objects. Setters hand the new value to
 * update() together with the property's name, so changes should go through them and not straight
 * to the fields. The overrides of property_table(), character() and make_empty() let code that
 * knows only the base class work with this one.
 */
#pragma once

#include "core/Model/Constraints/MetaConstraint.hpp"

namespace Tavrin::Verdane::MetaModel {

class MetaForeignKey : public MetaConstraint {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaForeignKey";

    MetaForeignKey() = default;
    // `refer-database` stays "".
    MetaForeignKey(const std::string& name, const std::string& refer_schema, const std::string& refer_table);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    // Lets a caller with a base pointer tell a foreign key from a MetaUnique, which answers
    // DBObject::Unique.
    DBObject character() const override { return DBObject::Foreign; }

    const std::string& get_refer_database() const { return refer_database_; }
    void set_refer_database(const std::string& v) { update(refer_database_, v, "refer-database"); }
    const std::string& get_refer_schema() const { return refer_schema_; }
    void set_refer_schema(const std::string& v) { update(refer_schema_, v, "refer-schema"); }
    const std::string& get_refer_table() const { return refer_table_; }
    void set_refer_table(const std::string& v) { update(refer_table_, v, "refer-table"); }
    // The referencing columns as one text, as written after FOREIGN KEY.
    const std::string& get_local_columns() const { return local_columns_; }
    // SQL pairs the two column lists by position: local columns a, b against referenced x, y tie a
    // to x and b to y. This setter leaves `refer-columns` as it was, so a change in the number or
    // order of columns needs both setters.
    void set_local_columns(const std::string& v) { update(local_columns_, v, "local-columns"); }
    // The referenced columns as one text, as written after REFERENCES.
    const std::string& get_refer_columns() const { return refer_columns_; }
    void set_refer_columns(const std::string& v) { update(refer_columns_, v, "refer-columns"); }
    // The MATCH keyword; "" for none.
    const std::string& get_match_method() const { return match_method_; }
    void set_match_method(const std::string& v) { update(match_method_, v, "match-method"); }
    const std::string& get_delete_action() const { return delete_action_; }
    void set_delete_action(const std::string& v) { update(delete_action_, v, "delete-action"); }
    const std::string& get_update_action() const { return update_action_; }
    void set_update_action(const std::string& v) { update(update_action_, v, "update-action"); }
    const std::string& get_deferrable() const { return deferrable_; }
    // Kept as text, not as a flag; it is empty until set.
    void set_deferrable(const std::string& v) { update(deferrable_, v, "deferrable"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaForeignKey>(); }

private:
    std::string refer_database_;
    std::string refer_schema_;
    std::string refer_table_;
    std::string local_columns_;
    std::string refer_columns_;
    std::string match_method_;
    std::string delete_action_;
    std::string update_action_;
    std::string deferrable_;
};

} // namespace Tavrin::Verdane::MetaModel
