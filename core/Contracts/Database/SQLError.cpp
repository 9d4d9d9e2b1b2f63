/*
 * Translates database error codes to and from text nicks and presents the same set to GLib as an
 * error domain and an enumeration type. One constant table backs the registration and both
 * lookups, so they agree on the members.
 */
#include "core/Contracts/Database/SQLError.hpp"

#include "Providers/Contract/detail/EnumRegistry.hpp"

#include <array>

namespace Tavrin::Verdane::Exceptions {

namespace {

namespace detail = Tavrin::Providers::Contract::detail;

// Each row repeats a member of the header's enumeration, so a change there needs one here. The
// values have gaps, so a row's position is not its code: "no-sql" is 30032 but sits at index 36.
constexpr std::array<detail::EnumMember, 38> sql_error_members{{
    {0, "app-error-start"},   {1, "cryptography"},     {10000, "mysql-error-start"},
    {20000, "postgresql-error-start"},                 {30000, "sqlite-error-start"},
    {30001, "unknown"},       {30002, "error"},        {30003, "internal"},
    {30004, "access-denied"}, {30005, "aborted"},      {30006, "busy"},
    {30007, "locked"},        {30008, "no-memory"},    {30009, "read-only"},
    {30010, "interrupted"},   {30011, "io"},           {30012, "corrupt"},
    {30013, "not-found"},     {30014, "full"},         {30015, "can-not-open"},
    {30016, "protocol"},      {30017, "empty"},        {30018, "schema"},
    {30019, "too-big"},       {30020, "constraint"},   {30021, "mismatch"},
    {30022, "misuse"},        {30023, "nolfs"},        {30024, "auth"},
    {30025, "format"},        {30026, "range"},        {30027, "notadb"},
    {30028, "data-type"},     {30029, "thread"},       {30030, "transaction"},
    {30031, "feature-not-supported"},                  {30032, "no-sql"},
    {30033, "missing-parameter"},
}};

} // namespace

// GLib keeps this pointer instead of copying the text, so the text must be zero-terminated and
// stay alive; the literal behind the view is both.
GQuark sql_error_quark() { return g_quark_from_static_string(sql_error_domain.data()); }

GType sql_error_get_type() {
    static const GType type = detail::register_enum_type("TavrinVerdaneExceptionsSQLError",
                                                         "TAVRIN_VERDANE_EXCEPTIONS_SQL_ERROR_", sql_error_members.data(),
                                                         sql_error_members.size(), false);
    return type;
}

std::string to_string(SQLError value) {
    const char* nick = detail::find_nick(sql_error_members.data(), sql_error_members.size(), static_cast<unsigned>(value));
    return nick ? nick : "";
}

std::optional<SQLError> sql_error_from_string(std::string_view nick) {
    auto v = detail::find_value(sql_error_members.data(), sql_error_members.size(), nick);
    // An empty optional keeps "no match" apart from 0, the valid code of "app-error-start".
    if (!v) return std::nullopt;
    return static_cast<SQLError>(*v);
}

} // namespace Tavrin::Verdane::Exceptions
