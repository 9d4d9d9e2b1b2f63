/*
 * Ties DBStatus to its GLib enumeration and to its text form through one table of numbers and
 * nicks. Registration and both conversions read that table, so they agree with each other.
 */
#include "core/Contracts/Database/DBStatus.hpp"

#include "Providers/Contract/detail/EnumRegistry.hpp"

#include <array>

namespace Tavrin::Verdane::Contracts::Database {

namespace {

namespace detail = Tavrin::Providers::Contract::detail;

// Each number must equal the enumerator's value in the header, since the conversions cast between
// the two.
constexpr std::array<detail::EnumMember, 4> db_status_members{{
    {0, "unknown"}, {1, "closed"}, {2, "opened"}, {3, "failed"},
}};

} // namespace

GType db_status_get_type() {
    // The function-local static registers the type on the first call only; later calls return the
    // same GType.
    static const GType type = detail::register_enum_type("TavrinVerdaneContractsDatabaseDBStatus",
                                                         "TAVRIN_VERDANE_CONTRACTS_DATABASE_DB_STATUS_",
                                                         db_status_members.data(), db_status_members.size(), false);
    return type;
}

std::string to_string(DBStatus value) {
    const char* nick = detail::find_nick(db_status_members.data(), db_status_members.size(), static_cast<unsigned>(value));
    // Constructing a std::string from a null pointer is undefined, so a missing nick becomes empty
    // text here.
    return nick ? nick : "";
}

std::optional<DBStatus> db_status_from_string(std::string_view nick) {
    auto v = detail::find_value(db_status_members.data(), db_status_members.size(), nick);
    if (!v) return std::nullopt;
    return static_cast<DBStatus>(*v);
}

} // namespace Tavrin::Verdane::Contracts::Database
