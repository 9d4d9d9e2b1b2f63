/*
 * Publishes the fields of row-count and error results as named properties, through one table per
 * class that is built on first use and shared by its objects.
 */
#include "Providers/Contract/IResult.hpp"

namespace Tavrin::Providers::Contract {

const PropertyTable& ScalarResult::property_table() const {
    static const PropertyTable table{property("rows", &ScalarResult::get_rows, &ScalarResult::set_rows)};
    return table;
}

const PropertyTable& InvalidResult::property_table() const {
    static const PropertyTable table{
        property("code", &InvalidResult::get_code, &InvalidResult::set_code),
        property("message", &InvalidResult::get_message, &InvalidResult::set_message),
    };
    return table;
}

} // namespace Tavrin::Providers::Contract
