/*
 * Holds the settings of a CHECK constraint as plain values behind getters and setters. The setters
 * hand field, new value and property name to update(), and property_table() offers the same four
 * settings by name.
 */
#pragma once

#include "core/Model/Constraints/MetaConstraint.hpp"

namespace Tavrin::Verdane::MetaModel {

class MetaCheck : public MetaConstraint {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaCheck";

    MetaCheck() = default;
    MetaCheck(const std::string& name, const std::string& expr);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Check; }

    // False writes NOT ENFORCED.
    bool get_enforced() const { return enforced_; }
    // The name given to update() is spelled as in property_table(), so a rename has to change both
    // places.
    void set_enforced(bool v) { update(enforced_, v, "enforced"); }
    bool get_no_inherit() const { return no_inherit_; }
    void set_no_inherit(bool v) { update(no_inherit_, v, "no-inherit"); }
    // The CHECK expression.
    const std::string& get_check() const { return check_; }
    void set_check(const std::string& v) { update(check_, v, "check"); }
    const std::string& get_deferrable() const { return deferrable_; }
    void set_deferrable(const std::string& v) { update(deferrable_, v, "deferrable"); }

protected:
    // Lets code that holds only a base pointer obtain a new object of this kind, with neither name
    // nor expression set.
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaCheck>(); }

private:
    bool enforced_ = false;
    bool no_inherit_ = true;
    std::string check_;
    std::string deferrable_;
};

} // namespace Tavrin::Verdane::MetaModel
