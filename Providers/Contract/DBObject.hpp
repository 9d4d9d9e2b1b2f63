#pragma once

#include <glib-object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Providers::Contract {

// The kind code of a database object. The nicks reach files (transform profiles, clipboard rows),
// so they are kept exactly, "contraint" included.
enum class DBObject : std::int32_t {
    Unknown = 0,
    Aggregate = 1,
    Backup = 2,
    Check = 3,
    Cast = 4,
    Class = 5,
    Classifier = 6,
    Column = 7,
    Contraint = 8,
    Conversion = 9,
    Database = 10,
    Domain = 11,
    Event = 12,
    Exclude = 13,
    Foreign = 14,
    Function = 15,
    Index = 16,
    Job = 17,
    Language = 18,
    Materialized = 19,
    Operator = 20,
    Package = 21,
    Primary = 22,
    Procedure = 23,
    Query = 24,
    Report = 25,
    Role = 26,
    Routine = 27,
    Rule = 28,
    Schema = 29,
    Sequence = 30,
    Server = 31,
    Table = 32,
    Tablespace = 33,
    Trigger = 34,
    Type = 35,
    Unique = 36,
    User = 37,
    View = 38,
};

inline constexpr int db_object_count = 39;

// The registered GLib enumeration "TavrinProvidersContractDBObject".
GType db_object_get_type();

// The member's nick ("view" for View); "" for a value that is not a member.
std::string to_string(DBObject value);
std::optional<DBObject> db_object_from_string(std::string_view nick);

} // namespace Tavrin::Providers::Contract
