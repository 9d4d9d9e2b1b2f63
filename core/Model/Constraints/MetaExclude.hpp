/*
 * Stores the parts of an exclusion constraint as text, one string per part. Values go in through
 * setters that pass the field and its property name to update(), and can also be reached through
 * the table that property_table() returns.
 */
#pragma once

#include "core/Model/Constraints/MetaConstraint.hpp"

namespace Tavrin::Verdane::MetaModel {

// An exclusion constraint; carried data, only created empty by the designers.
class MetaExclude : public MetaConstraint {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaExclude";

    MetaExclude() = default;
    // Only the name is given; the other parts stay empty until their setters are called.
    explicit MetaExclude(const std::string& name) : MetaConstraint(name) {}

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Exclude; }

    const std::string& get_index_method() const { return index_method_; }
    // This setter and those below share one pattern: the name passed to update() matches the entry
    // in property_table(), so the two spellings must change together.
    void set_index_method(const std::string& v) { update(index_method_, v, "index-method"); }
    const std::string& get_table_space() const { return table_space_; }
    void set_table_space(const std::string& v) { update(table_space_, v, "table-space"); }
    const std::string& get_with() const { return with_; }
    void set_with(const std::string& v) { update(with_, v, "with"); }
    const std::string& get_include() const { return include_; }
    void set_include(const std::string& v) { update(include_, v, "include"); }
    const std::string& get_where() const { return where_; }
    void set_where(const std::string& v) { update(where_, v, "where"); }
    const std::string& get_deferrable() const { return deferrable_; }
    void set_deferrable(const std::string& v) { update(deferrable_, v, "deferrable"); }
    const std::string& get_elements() const { return elements_; }
    void set_elements(const std::string& v) { update(elements_, v, "elements"); }

protected:
    // Returns an object of this class rather than the base's, so a subclass needs its own override
    // to keep its kind.
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaExclude>(); }

private:
    std::string index_method_;
    std::string table_space_;
    std::string with_;
    std::string include_;
    std::string where_;
    std::string deferrable_;
    // The elements are kept as one text, not as a list; nothing in this class splits or checks it.
    std::string elements_;
};

} // namespace Tavrin::Verdane::MetaModel
