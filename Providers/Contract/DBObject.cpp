/*
 * Converts database object kinds to and from their nicks and registers them as a GLib enumeration.
 * One table feeds all three, so the text forms and the GLib type can't drift apart.
 */
#include "Providers/Contract/DBObject.hpp"

#include "Providers/Contract/detail/EnumRegistry.hpp"

#include <array>

namespace Tavrin::Providers::Contract {

namespace {

// The numbers must match DBObject in the header. A row beyond db_object_count does not compile,
// but a wrong number does.
constexpr std::array<detail::EnumMember, db_object_count> members{{
    {0, "unknown"},      {1, "aggregate"},  {2, "backup"},    {3, "check"},      {4, "cast"},
    {5, "class"},        {6, "classifier"}, {7, "column"},    {8, "contraint"},  {9, "conversion"},
    {10, "database"},    {11, "domain"},    {12, "event"},    {13, "exclude"},   {14, "foreign"},
    {15, "function"},    {16, "index"},     {17, "job"},      {18, "language"},  {19, "materialized"},
    {20, "operator"},    {21, "package"},   {22, "primary"},  {23, "procedure"}, {24, "query"},
    {25, "report"},      {26, "role"},      {27, "routine"},  {28, "rule"},      {29, "schema"},
    {30, "sequence"},    {31, "server"},    {32, "table"},    {33, "tablespace"}, {34, "trigger"},
    {35, "type"},        {36, "unique"},    {37, "user"},     {38, "view"},
}};

} // namespace

GType db_object_get_type() {
    // GLib accepts a type name only once, so the static limits registration to the first call,
    // even when threads race for it.
    static const GType type = detail::register_enum_type(
        "TavrinProvidersContractDBObject", "TAVRIN_PROVIDERS_CONTRACT_DB_OBJECT_", members.data(),
        members.size(), false);
    return type;
}

std::string to_string(DBObject value) { return detail::nick_of(members, value); }

std::optional<DBObject> db_object_from_string(std::string_view nick) {
    return detail::member_of<DBObject>(members, nick);
}

} // namespace Tavrin::Providers::Contract
