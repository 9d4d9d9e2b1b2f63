/*
 * Converts statement kinds to and from their nicks and registers them as a GLib enumeration, with
 * one constant table behind all three operations.
 */
#include "core/Contracts/Database/SqlAction.hpp"

#include "Providers/Contract/detail/EnumRegistry.hpp"

#include <array>

namespace Tavrin::Verdane::Contracts::Database {

namespace {

namespace detail = Tavrin::Providers::Contract::detail;

constexpr std::array<detail::EnumMember, 6> sql_action_members{{
    {0, "nothing"}, {1, "insert"}, {2, "update"}, {3, "delete"}, {4, "schema"}, {5, "feature"},
}};

} // namespace

GType sql_action_get_type() {
    // The local static makes the first call register the type, once even if threads race; later
    // calls reuse the result.
    static const GType type = detail::register_enum_type("TavrinVerdaneContractsDatabaseSqlAction",
                                                         "TAVRIN_VERDANE_CONTRACTS_DATABASE_SQL_ACTION_",
                                                         sql_action_members.data(), sql_action_members.size(), false);
    return type;
}

std::string to_string(SqlAction value) {
    const char* nick = detail::find_nick(sql_action_members.data(), sql_action_members.size(), static_cast<unsigned>(value));
    // An unmatched value arrives here as a null nick, which must not reach the std::string
    // constructor.
    return nick ? nick : "";
}

std::optional<SqlAction> sql_action_from_string(std::string_view nick) {
    auto v = detail::find_value(sql_action_members.data(), sql_action_members.size(), nick);
    if (!v) return std::nullopt;
    return static_cast<SqlAction>(*v);
}

} // namespace Tavrin::Verdane::Contracts::Database
