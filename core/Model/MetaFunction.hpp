/*
 * Holds a routine as a flag, two texts and a parameter list, whose setters pass on the names used
 * in the property table, and derives the kind code from the flag.
 */
#pragma once

#include "core/Model/MetaObject.hpp"

namespace Tavrin::Verdane::MetaModel {

// A stored function or, while `is-function` is false, a stored procedure.
class MetaFunction : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaFunction";

    MetaFunction();
    MetaFunction(const std::string& database, const std::string& schema, const std::string& name);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    // Worked out on each call, so a new object counts as a Procedure until set_is_function(true),
    // and a JSON read that sets the flag changes the kind with it.
    DBObject character() const override { return is_function_ ? DBObject::Function : DBObject::Procedure; }

    bool get_is_function() const { return is_function_; }
    void set_is_function(bool v) { update(is_function_, v, "is-function"); }
    const std::string& get_return_type() const { return return_type_; }
    void set_return_type(const std::string& v) { update(return_type_, v, "return-type"); }
    const std::string& get_body() const { return body_; }
    void set_body(const std::string& v) { update(body_, v, "body"); }
    // One declaration per parameter, in order: mode, name and type separated by single spaces.
    const StringListPtr& get_parameters() const { return parameters_; }
    // Keeps the caller's list itself, turns null into a new empty list and notifies even when the
    // same list is passed again.
    void set_parameters(StringListPtr v) { replace_collection(parameters_, std::move(v), "parameters"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaFunction>(); }

private:
    bool is_function_ = false;
    std::string return_type_;
    std::string body_;
    StringListPtr parameters_;
};

} // namespace Tavrin::Verdane::MetaModel
