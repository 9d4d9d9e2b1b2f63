/*
 * Pins the inspector's fixed tables without a server: native type names to value types, GLib types
 * and defaults, value types back to SQL names, and the choice lists for each kind. The inspector
 * is built on a null connection, which is enough for the lookups made here. Many expectations are
 * exact texts or counts, so a changed list needs its numbers changed here as well.
 */
#include "core/Supports/Database/MariaDB/MariaDBInspector.hpp"

#include <gtest/gtest.h>

#include <glibmm/timezone.h>

namespace {

using Tavrin::Providers::Contract::DataType;
using Tavrin::Verdane::Contracts::Database::DbMetaType;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBInspector;

struct TypeCase {
    const char* name;
    DataType data_type;
    GType glib_type;
    // Null where the default depends on the clock; the loop then skips the comparison, and the
    // date and time test covers those types.
    const char* fallback;
};

TEST(MariaDBInspector, NativeTypeMaps) {
    // Names match in either case, as "int" and "INT" show, but only as a whole: "int unsigned" is
    // Unknown. The value type and the GLib type are checked apart because one does not follow from
    // the other: year is Int16 and int is Int32, yet both use G_TYPE_INT.
    const std::vector<TypeCase> cases{
        {"int", DataType::Int32, G_TYPE_INT, "0"},
        {"INT", DataType::Int32, G_TYPE_INT, "0"},
        {"tinyint", DataType::Int8, G_TYPE_CHAR, "0"},
        {"year", DataType::Int16, G_TYPE_INT, "0"},
        {"BIGINT", DataType::Int64, G_TYPE_INT64, "0"},
        {"double", DataType::Double, G_TYPE_DOUBLE, "0.0"},
        {"Real", DataType::Double, G_TYPE_DOUBLE, "0.0"},
        {"float", DataType::Float, G_TYPE_FLOAT, "0.0"},
        // Exact decimals are carried as text.
        {"decimal", DataType::Money, G_TYPE_STRING, "0.0"},
        {"numeric", DataType::Money, G_TYPE_STRING, "0.0"},
        {"date", DataType::Date, G_TYPE_DATE, nullptr},
        {"time", DataType::Time, G_TYPE_POINTER, nullptr},
        {"timestamp", DataType::DateTime, G_TYPE_DATE_TIME, nullptr},
        {"char", DataType::String, G_TYPE_STRING, "''"},
        {"longtext", DataType::String, G_TYPE_STRING, "''"},
        {"enum", DataType::String, G_TYPE_STRING, "''"},
        {"json", DataType::String, G_TYPE_STRING, "''"},
        {"bit", DataType::Boolean, G_TYPE_BOOLEAN, "0x0000"},
        {"varbinary", DataType::Binary, G_TYPE_BYTES, "0x0000"},
        {"mediumblob", DataType::Blob, G_TYPE_BYTES, "0x0000"},
        {"polygon", DataType::Geometry, G_TYPE_STRING, "''"},
        // Decorated and unknown names are not parsed.
        {"int unsigned", DataType::Unknown, G_TYPE_NONE, "''"},
        {"VARCHAR(20)", DataType::Unknown, G_TYPE_NONE, "''"},
        {"uuid", DataType::Unknown, G_TYPE_NONE, "''"},
        {"", DataType::Unknown, G_TYPE_NONE, "''"},
        {"boolean", DataType::Unknown, G_TYPE_NONE, "''"},
    };
    MariaDBInspector inspector(nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(inspector.get_data_type(c.name), c.data_type) << c.name;
        EXPECT_EQ(inspector.get_glib_type(c.name), c.glib_type) << c.name;
        if (c.fallback) {
            EXPECT_EQ(inspector.get_type_default(c.name), c.fallback) << c.name;
        }
    }
}

TEST(MariaDBInspector, DateAndTimeDefaultsComeFromTheClock) {
    // A fixed moment makes the results exact. The one-digit second 5 shows the zero padding:
    // '08:30:05'. The quotes are part of the returned default.
    const auto at = Glib::DateTime::create_local(2026, 12, 13, 8, 30, 5);
    EXPECT_EQ(MariaDBInspector::type_default_at("timestamp", at), "'2026-12-13 08:30:05'");
    EXPECT_EQ(MariaDBInspector::type_default_at("DATETIME", at), "'2026-12-13 08:30:05'");
    EXPECT_EQ(MariaDBInspector::type_default_at("date", at), "'2026-12-13'");
    EXPECT_EQ(MariaDBInspector::type_default_at("time", at), "'08:30:05'");

    MariaDBInspector inspector(nullptr);
    // The date is read before and after the call because midnight may pass in between. If before
    // gives the 13th and the call already sees the 14th, after gives the 14th too and the check
    // still holds.
    const std::string before = Glib::DateTime::create_now_local().format("'%Y-%m-%d'").raw();
    const std::string today = inspector.get_type_default("date");
    const std::string after = Glib::DateTime::create_now_local().format("'%Y-%m-%d'").raw();
    EXPECT_TRUE(today == before || today == after) << today;
}

TEST(MariaDBInspector, SqlTypeOfEveryValueType) {
    // Plain numbers are used so that values can be tried for which no special name is expected,
    // such as 99 and -1; they fall back to VARCHAR. Several values share one name, 3 and 7 both
    // giving TINYINT, so the mapping cannot be reversed.
    const std::vector<std::pair<int, const char*>> cases{
        {2, "BOOLEAN"}, {3, "TINYINT"},  {7, "TINYINT"},  {4, "SMALLINT"}, {8, "SMALLINT"}, {5, "INTEGER"},
        {9, "INTEGER"}, {6, "BIGINT"},   {10, "BIGINT"},  {11, "ENUM"},    {12, "SET"},      {13, "DECIMAL"},
        {14, "FLOAT"},  {15, "DOUBLE"},  {16, "DATE"},    {17, "TIME"},    {19, "DATETIME"}, {25, "LONGTEXT"},
        {27, "JSON"},   {28, "GEOMETRY"}, {30, "BLOB"},   {32, "BLOB"},    {31, "LONGBLOB"}, {0, "VARCHAR"},
        {1, "VARCHAR"}, {18, "VARCHAR"}, {21, "VARCHAR"}, {23, "VARCHAR"}, {26, "VARCHAR"},  {34, "VARCHAR"},
        {99, "VARCHAR"}, {-1, "VARCHAR"},
    };
    MariaDBInspector inspector(nullptr);
    for (const auto& [type, name] : cases)
        EXPECT_EQ(inspector.get_sql_type(static_cast<DataType>(type)), name) << type;
}

TEST(MariaDBInspector, ChoiceLists) {
    MariaDBInspector inspector(nullptr);
    // Order counts in these lists. Formats keep their "%s" unfilled, and the kinds 71 and -1,
    // which lie outside the range counted below, give an empty list instead of failing.
    const std::vector<std::pair<DbMetaType, std::vector<std::string>>> cases{
        {DbMetaType::ForeignkeyAction, {"CASCADE", "NO ACTION", "RESTRICT", "SET NULL"}},
        {DbMetaType::IndexKeyBlockSize, {"0", "1", "2", "4", "8", "16"}},
        {DbMetaType::RoutineDataAccess, {"CONTAINS SQL", "NO SQL", "READS SQL DATA", "MODIFIES SQL DATA"}},
        {DbMetaType::ColumnDefault, {"EMPTY STRING", "NULL"}},
        {DbMetaType::ViewCheckOption, {"CASCADED", "LOCAL"}},
        {DbMetaType::Collation, {"SHOW COLLATION;", "SHOW COLLATION WHERE Charset = '%s';"}},
        {DbMetaType::TemplateFunction, {"  # Routine body\n  \n  RETURN %s;"}},
        {DbMetaType::TemplateProcedure, {"  # Routine body\n  "}},
        {DbMetaType::TriggerTemplate, {""}},
        {DbMetaType::None, {}},
        {DbMetaType::DataType, {}},
        {DbMetaType::TriggerForEach, {}},
        {static_cast<DbMetaType>(71), {}},
        {static_cast<DbMetaType>(-1), {}},
    };
    for (const auto& [kind, expected] : cases)
        EXPECT_EQ(inspector.support(kind), expected) << static_cast<int>(kind);

    // Longer lists are checked by length only. The 44 column type entries are the 6 headings and
    // 38 names that the next test separates.
    const std::vector<std::pair<DbMetaType, std::size_t>> sizes{
        {DbMetaType::ColumnType, 44}, {DbMetaType::Explorable, 14}, {DbMetaType::SyncTransfer, 21},
        {DbMetaType::SyncStructure, 16}, {DbMetaType::RowFormat, 6},
    };
    for (const auto& [kind, size] : sizes) EXPECT_EQ(inspector.support(kind).size(), size) << static_cast<int>(kind);

    // Of the 71 kinds, 39 have lists and 32 have none.
    int with_list = 0;
    // The bound is the number of kinds, so the loop covers 0 to 70. A new kind needs this bound
    // and the expected count adjusted.
    for (int kind = 0; kind < 71; ++kind)
        if (!inspector.support(static_cast<DbMetaType>(kind)).empty()) ++with_list;
    EXPECT_EQ(with_list, 39);
}

TEST(MariaDBInspector, ColumnTypeGroupsNameKnownTypes) {
    MariaDBInspector inspector(nullptr);
    std::vector<std::string> groups;
    std::vector<std::string> names;
    for (const auto& entry : inspector.support(DbMetaType::ColumnType)) {
        // rfind with position 0 matches only at the start, and substr(2) then cuts the marker:
        // "##Numeric" becomes "Numeric".
        if (entry.rfind("##", 0) == 0)
            groups.push_back(entry.substr(2));
        else
            names.push_back(entry);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Numeric", "Date & Time", "String", "Binary", "Special", "Spatial"}));
    ASSERT_EQ(names.size(), 38u);
    for (const auto& name : names) {
        // BOOLEAN is offered as a choice, but the type map has no entry for it and returns
        // Unknown.
        if (name == "BOOLEAN") continue;
        EXPECT_NE(inspector.get_data_type(name), DataType::Unknown) << name;
    }
}

TEST(MariaDBInspector, CreateNeedsAConnection) {
    // The factory refuses a null connection by returning null, while the constructor used in the
    // other tests accepts one.
    EXPECT_EQ(MariaDBInspector::create(nullptr), nullptr);
}

} // namespace
