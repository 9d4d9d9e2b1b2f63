/*
 * Holds the nick table for DbMetaType and serves three uses from it: registering the GLib
 * enumeration, turning a value into its nick and turning a nick back into a value. The table is
 * constant and the only other state is the GType kept after the first registration. The
 * enumerators and the table size come from the header, so the two files have to change together.
 */
#include "core/Contracts/Database/DbMetaType.hpp"

#include "Providers/Contract/detail/EnumRegistry.hpp"

#include <array>

namespace Tavrin::Verdane::Contracts::Database {

namespace {

namespace detail = Tavrin::Providers::Contract::detail;

// Rows are paired with enumerators by number, not by name: a wrong number compiles and gives a
// member another one's nick. More rows than db_meta_type_count do not compile, so a new member
// needs the count raised as well as a row here.
constexpr std::array<detail::EnumMember, db_meta_type_count> db_meta_type_members{{
    {0, "none"}, {1, "charset"}, {2, "collation"}, {3, "compression"}, {4, "data-type"},
    {5, "dataset-statement"}, {6, "deferred-action"}, {7, "column-default"}, {8, "column-name"},
    {9, "column-type"}, {10, "explorable"}, {11, "foreignkey-action"}, {12, "foreignkey-match"},
    {13, "identity-action"}, {14, "index-algorithm"}, {15, "index-buffering"}, {16, "index-fast-update"},
    {17, "index-key-block-size"}, {18, "index-lock"}, {19, "index-method"}, {20, "index-parser"},
    {21, "index-type"}, {22, "insert-method"}, {23, "onconflict"}, {24, "operator-class"},
    {25, "order-normal"}, {26, "order-nulls"}, {27, "plugin-auth"}, {28, "row-format"}, {29, "rule-action"},
    {30, "rule-apply"}, {31, "rule-event"}, {32, "routine-all"}, {33, "routine-direction"},
    {34, "routine-function"}, {35, "routine-language"}, {36, "routine-data-access"},
    {37, "routine-procedure"}, {38, "routine-security"}, {39, "routine-type"}, {40, "sync-transfer"},
    {41, "sync-structure"}, {42, "sync-data"}, {43, "table-commit"}, {44, "table-engine"},
    {45, "table-inherits"}, {46, "table-flag"}, {47, "table-name"}, {48, "table-namespace"},
    {49, "table-owner"}, {50, "table-partition"}, {51, "table-schema"}, {52, "table-storage"},
    {53, "table-tablespace"}, {54, "table-template"}, {55, "template-function"}, {56, "template-procedure"},
    {57, "trigger-deferrable"}, {58, "trigger-deferred"}, {59, "trigger-order"}, {60, "trigger-type"},
    {61, "trigger-fire-event"}, {62, "trigger-fire-time"}, {63, "trigger-fire-time-table"},
    {64, "trigger-fire-time-view"}, {65, "trigger-for-each"}, {66, "trigger-template"}, {67, "virtual-type"},
    {68, "view-algorithm"}, {69, "view-security"}, {70, "view-check-option"},
}};

} // namespace

GType db_meta_type_get_type() {
    // Initialisation of a local static is thread-safe and runs once, so concurrent first callers
    // get one registration and the same GType.
    static const GType type = detail::register_enum_type("TavrinVerdaneContractsDatabaseDbMetaType",
                                                         "TAVRIN_VERDANE_CONTRACTS_DATABASE_DB_META_TYPE_",
                                                         db_meta_type_members.data(), db_meta_type_members.size(), false);
    return type;
}

std::string to_string(DbMetaType value) {
    // The enum's underlying type is signed, so a stray -1 is looked up as 4294967295, which no row
    // has.
    const char* nick = detail::find_nick(db_meta_type_members.data(), db_meta_type_members.size(), static_cast<unsigned>(value));
    return nick ? nick : "";
}

std::optional<DbMetaType> db_meta_type_from_string(std::string_view nick) {
    auto v = detail::find_value(db_meta_type_members.data(), db_meta_type_members.size(), nick);
    if (!v) return std::nullopt;
    // The cast is valid because the number found comes from a row of the table:
    // "foreignkey-action" gives 11, which is ForeignkeyAction.
    return static_cast<DbMetaType>(*v);
}

} // namespace Tavrin::Verdane::Contracts::Database
