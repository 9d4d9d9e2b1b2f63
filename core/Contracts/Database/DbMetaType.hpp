/*
 * Defines the keys by which a kind of choice list is named, along with their count and their
 * conversions to and from text. The numbers are explicit because the nick table and the registered
 * GLib enumeration use the same ones. The count sizes that table, which links the enum to its
 * nicks.
 */
#pragma once

#include <glib-object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Database {

// The kinds of choice list an inspector answers (IInspectable::support).
enum class DbMetaType : std::int32_t {
    // Zero is also what a value-initialised DbMetaType holds, so such a variable reads as None.
    None = 0,
    Charset = 1,
    Collation = 2,
    Compression = 3,
    DataType = 4,
    DatasetStatement = 5,
    DeferredAction = 6,
    ColumnDefault = 7,
    ColumnName = 8,
    ColumnType = 9,
    Explorable = 10,
    ForeignkeyAction = 11,
    ForeignkeyMatch = 12,
    IdentityAction = 13,
    IndexAlgorithm = 14,
    IndexBuffering = 15,
    IndexFastUpdate = 16,
    IndexKeyBlockSize = 17,
    IndexLock = 18,
    IndexMethod = 19,
    IndexParser = 20,
    IndexType = 21,
    InsertMethod = 22,
    // Written as one word, so its nick is "onconflict" without a hyphen, unlike "insert-method"
    // for InsertMethod.
    Onconflict = 23,
    OperatorClass = 24,
    OrderNormal = 25,
    OrderNulls = 26,
    PluginAuth = 27,
    RowFormat = 28,
    RuleAction = 29,
    RuleApply = 30,
    RuleEvent = 31,
    RoutineAll = 32,
    RoutineDirection = 33,
    RoutineFunction = 34,
    RoutineLanguage = 35,
    RoutineDataAccess = 36,
    RoutineProcedure = 37,
    RoutineSecurity = 38,
    RoutineType = 39,
    SyncTransfer = 40,
    SyncStructure = 41,
    SyncData = 42,
    TableCommit = 43,
    TableEngine = 44,
    TableInherits = 45,
    TableFlag = 46,
    TableName = 47,
    TableNamespace = 48,
    TableOwner = 49,
    TablePartition = 50,
    TableSchema = 51,
    TableStorage = 52,
    TableTablespace = 53,
    TableTemplate = 54,
    TemplateFunction = 55,
    TemplateProcedure = 56,
    TriggerDeferrable = 57,
    TriggerDeferred = 58,
    TriggerOrder = 59,
    TriggerType = 60,
    TriggerFireEvent = 61,
    TriggerFireTime = 62,
    TriggerFireTimeTable = 63,
    TriggerFireTimeView = 64,
    TriggerForEach = 65,
    TriggerTemplate = 66,
    VirtualType = 67,
    ViewAlgorithm = 68,
    ViewSecurity = 69,
    ViewCheckOption = 70,
};

// One more than the last value: the members run from 0 to 70 without a gap, which makes 71. A
// member added at the end would take 71 and raise this to 72.
inline constexpr int db_meta_type_count = 71;

// The registered GLib enumeration "TavrinVerdaneContractsDatabaseDbMetaType".
GType db_meta_type_get_type();

// The member's nick ("foreignkey-action" for ForeignkeyAction); "" for a value that is not a member.
std::string to_string(DbMetaType value);
// The inverse of to_string for members; a nick that is not in the table gives nullopt, not None.
std::optional<DbMetaType> db_meta_type_from_string(std::string_view nick);

} // namespace Tavrin::Verdane::Contracts::Database
