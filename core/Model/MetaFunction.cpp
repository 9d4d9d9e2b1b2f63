/*
 * Builds stored routines and adds their own properties to the ones every MetaObject has, so that
 * generic access, cloning and JSON reach them all through one table.
 */
#include "core/Model/MetaFunction.hpp"

namespace Tavrin::Verdane::MetaModel {

MetaFunction::MetaFunction() : parameters_(std::make_shared<StringList>()) {}

// The default constructor runs first, so parameters_ already points to an empty list when the
// names are set.
MetaFunction::MetaFunction(const std::string& database, const std::string& schema, const std::string& name)
    : MetaFunction() {
    set_names(database, schema, name);
}

const PropertyTable& MetaFunction::property_table() const {
    using C = MetaFunction;
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         property("is-function", &C::get_is_function, &C::set_is_function),
                                         property("return-type", &C::get_return_type, &C::set_return_type),
                                         property("body", &C::get_body, &C::set_body),
                                         string_list_property("parameters", &C::get_parameters, &C::set_parameters),
                                     }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
