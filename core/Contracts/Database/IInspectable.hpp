#pragma once

#include "Providers/Contract/DataType.hpp"
#include "core/Contracts/Database/DbMetaType.hpp"

#include <glib-object.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database {

// The dialect's catalogue, answered from constant data without touching the server: the choices a
// form offers for one kind of setting, and how the dialect's column type names map to value types.
class IInspectable {
public:
    using DataType = Tavrin::Providers::Contract::DataType;

    virtual ~IInspectable() = default;

    // The choices for a kind of setting, in order. Some kinds answer with SQL texts to run (their
    // first result column holds the choices) or with a template text; kinds without choices give
    // an empty list.
    virtual std::vector<std::string> support(DbMetaType kind) const = 0;
    // A literal usable as a column default for the column type.
    virtual std::string get_type_default(std::string_view native_type) const = 0;
    // The value type of a column type name (plain names only: "INT", not "INT(11)").
    virtual DataType get_data_type(std::string_view native_type) const = 0;
    // The column type name for a value type.
    virtual std::string get_sql_type(DataType data_type) const = 0;
    // The GLib type that carries values of the column type (G_TYPE_NONE for an unknown name).
    virtual GType get_glib_type(std::string_view native_type) const = 0;
};

using IInspectablePtr = std::shared_ptr<IInspectable>;

} // namespace Tavrin::Verdane::Contracts::Database
