#pragma once

#include "core/Model/MetaObject.hpp"

namespace Tavrin::Verdane::MetaModel {

// A table constraint of no particular kind; the base of the four kinds a table's constraint list
// mixes. Its `name` is the constraint's name.
class MetaConstraint : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaConstraint";

    MetaConstraint() = default;
    explicit MetaConstraint(const std::string& name) { set_name(name); }

    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Contraint; }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaConstraint>(); }
};

} // namespace Tavrin::Verdane::MetaModel
