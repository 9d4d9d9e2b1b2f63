/*
 * Provides a trigger's two naming constructors and the table that makes its fields reachable by
 * property name. The table entries go through the public getters and setters, so a write by name
 * takes the same path as a direct call. A field missing from the table would also be missed by
 * same_values, which walks the table to compare two objects.
 */
#include "core/Model/MetaTrigger.hpp"

namespace Tavrin::Verdane::MetaModel {

// Here the second string is the body, whereas in the three-string constructor it is the schema;
// adding or dropping an argument changes what the others mean.
MetaTrigger::MetaTrigger(const std::string& name, const std::string& body) {
    set_name(name);
    set_body(body);
}

// Leaves the body empty, to be filled through set_body.
MetaTrigger::MetaTrigger(const std::string& database, const std::string& schema, const std::string& name) {
    set_names(database, schema, name);
}

const PropertyTable& MetaTrigger::property_table() const {
    using C = MetaTrigger;
    // Created once, on first use. The names with a hyphen, "for-each" and "refer-table", differ
    // from the C++ members and must be spelled as in the setters' update calls. The "columns"
    // entry is an ordinary text property, not a collection as in a table.
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         property("kind", &C::get_kind, &C::set_kind),
                                         property("target", &C::get_target, &C::set_target),
                                         property("body", &C::get_body, &C::set_body),
                                         property("definer", &C::get_definer, &C::set_definer),
                                         property("timing", &C::get_timing, &C::set_timing),
                                         property("event", &C::get_event, &C::set_event),
                                         property("when", &C::get_when, &C::set_when),
                                         property("order", &C::get_order, &C::set_order),
                                         property("trigger", &C::get_trigger, &C::set_trigger),
                                         property("columns", &C::get_columns, &C::set_columns),
                                         property("deferrable", &C::get_deferrable, &C::set_deferrable),
                                         property("deferred", &C::get_deferred, &C::set_deferred),
                                         property("function", &C::get_function, &C::set_function),
                                         property("arguments", &C::get_arguments, &C::set_arguments),
                                         property("for-each", &C::get_for_each, &C::set_for_each),
                                         property("refer-table", &C::get_refer_table, &C::set_refer_table),
                                         property("constraint", &C::get_constraint, &C::set_constraint),
                                         property("apply", &C::get_apply, &C::set_apply),
                                         property("enable", &C::get_enable, &C::set_enable),
                                     }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
