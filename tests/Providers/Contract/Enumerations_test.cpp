/*
 * Pins down the enumerations' contract: their text names, their registration with GLib and their
 * mapping to and from GLib types. The two name tables are indexed by numeric value, so they fix
 * each member's number as well as its spelling. The later tests use the same numbers when they
 * look values up in the registered classes. A new or moved member therefore needs changes in the
 * tables, in the class sizes and in the mapping cases together.
 */
#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/DataType.hpp"
#include "Providers/Contract/DataVersion.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace Tavrin::Providers::Contract;

namespace {

// The position is the member's value: "unknown" is 0, "datetimentz" is 20 and "array", the last,
// is 34. Inserting a name in the middle shifts every one after it.
const std::vector<const char*> data_type_nicks = {
    "unknown", "dbnull",   "boolean",   "int8",    "int16",   "int32",       "int64",    "uint8",
    "uint16",  "uint32",   "uint64",    "enum",    "set",     "money",       "float",    "double",
    "date",    "time",     "timentz",   "datetime", "datetimentz", "timespan", "timestamp", "string",
    "wstring", "xml",      "uuid",      "json",    "geometry", "geography",  "binary",   "blob",
    "object",  "pointer",  "array"};

// Indexed like the table above, from "unknown" at 0 to "view" at 38; "contraint" sits at 8.
const std::vector<const char*> db_object_nicks = {
    "unknown",  "aggregate", "backup",  "check",    "cast",      "class",     "classifier", "column",
    "contraint", "conversion", "database", "domain", "event",    "exclude",   "foreign",    "function",
    "index",    "job",       "language", "materialized", "operator", "package", "primary",  "procedure",
    "query",    "report",    "role",    "routine",  "rule",      "schema",    "sequence",   "server",
    "table",    "tablespace", "trigger", "type",    "unique",    "user",      "view"};

} // namespace

TEST(Enumerations, NicksOfEveryMemberAndBack) {
    // Has to be an ASSERT: with a table shorter than the enumeration, the loop would index past
    // its end.
    ASSERT_EQ(data_type_nicks.size(), static_cast<size_t>(data_type_count));
    for (int i = 0; i < data_type_count; ++i) {
        // The number is printed on failure because a wrong name alone does not show which position
        // is off.
        EXPECT_EQ(to_string(static_cast<DataType>(i)), data_type_nicks[i]) << i;
        EXPECT_EQ(data_type_from_string(data_type_nicks[i]), static_cast<DataType>(i));
    }
    ASSERT_EQ(db_object_nicks.size(), static_cast<size_t>(db_object_count));
    for (int i = 0; i < db_object_count; ++i) {
        EXPECT_EQ(to_string(static_cast<DBObject>(i)), db_object_nicks[i]) << i;
        EXPECT_EQ(db_object_from_string(db_object_nicks[i]), static_cast<DBObject>(i));
    }
    // Listed as pairs because these values are bits, with insert at 4 and update at 8, so a
    // position in a list would not give the value.
    const std::vector<std::pair<DataVersion, const char*>> versions = {
        {DataVersion::Initial, "initial"}, {DataVersion::Identical, "identical"},
        {DataVersion::Delete, "delete"},   {DataVersion::Insert, "insert"},
        {DataVersion::Update, "update"}};
    for (auto [v, nick] : versions) {
        EXPECT_EQ(to_string(v), nick);
        EXPECT_EQ(data_version_from_string(nick), v);
    }
    EXPECT_EQ(to_string(DBObject::Contraint), "contraint");
    // A number outside the enumeration gives an empty string rather than an error.
    EXPECT_EQ(to_string(static_cast<DataType>(99)), "");
    // The lookup takes just the registered spelling "contraint"; the near spelling "constraint"
    // gives no value.
    EXPECT_FALSE(db_object_from_string("constraint").has_value());
}

TEST(Enumerations, RegisteredGLibTypesCarryNamesAndNicks) {
    // Asked for twice below, as GLib allows a type name to be registered once; the second call has
    // to return the first call's type.
    GType dt = data_type_get_type();
    EXPECT_EQ(dt, data_type_get_type());
    EXPECT_STREQ(g_type_name(dt), "TavrinProvidersContractDataType");
    auto* klass = static_cast<GEnumClass*>(g_type_class_ref(dt));
    // Looks up by value, not by position, and returns null when there is no such member. The entry
    // belongs to the class, so it is read before the class reference is given back.
    GEnumValue* v = g_enum_get_value(klass, 20);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->value_name, "TAVRIN_PROVIDERS_CONTRACT_DATA_TYPE_DATETIMENTZ");
    EXPECT_STREQ(v->value_nick, "datetimentz");
    // One entry per member, equal to the size of data_type_nicks.
    EXPECT_EQ(klass->n_values, 35u);
    g_type_class_unref(klass);

    GType ob = db_object_get_type();
    auto* oklass = static_cast<GEnumClass*>(g_type_class_ref(ob));
    // 8 is also the position of "contraint" in db_object_nicks, so table and GLib class must agree
    // on it.
    EXPECT_STREQ(g_enum_get_value(oklass, 8)->value_name, "TAVRIN_PROVIDERS_CONTRACT_DB_OBJECT_CONTRAINT");
    EXPECT_EQ(oklass->n_values, 39u);
    g_type_class_unref(oklass);

    GType ver = data_version_get_type();
    // Registered as flags, unlike the other two, because versions can be combined into a mask. The
    // lookups below therefore go by bit: 4 finds insert and 8 finds update.
    EXPECT_TRUE(G_TYPE_IS_FLAGS(ver));
    auto* fklass = static_cast<GFlagsClass*>(g_type_class_ref(ver));
    EXPECT_STREQ(g_flags_get_first_value(fklass, 4)->value_nick, "insert");
    EXPECT_STREQ(g_flags_get_first_value(fklass, 8)->value_name, "TAVRIN_PROVIDERS_CONTRACT_DATA_VERSION_UPDATE");
    g_type_class_unref(fklass);
}

TEST(Enumerations, DataVersionAllExcludesInitial) {
    // 15 is 1 + 2 + 4 + 8, one bit for each version but Initial, which shares no bit with the
    // mask.
    EXPECT_EQ(static_cast<unsigned>(data_version_all()), 15u);
    EXPECT_FALSE(has_any(data_version_all(), DataVersion::Initial));
}

// Converting to a GLib type and back does not always land on the same member.
TEST(Enumerations, GLibTypeRoundTrip) {
    // One row checks both directions: `glib` is what `type` maps to, and `back` is what that GLib
    // type maps to in turn.
    struct Case {
        DataType type;
        GType glib;
        DataType back;
    };
    // Several members share a GLib type, so the way back can give just one of them: Int16 and
    // Int32 both become G_TYPE_INT, which returns as Int32. The last two rows lie past the final
    // member, 34, and show that unknown numbers are treated as strings.
    const std::vector<Case> cases = {
        {DataType::Unknown, G_TYPE_STRING, DataType::String},
        {DataType::DbNull, value_null_get_type(), DataType::Unknown},
        {DataType::Boolean, G_TYPE_BOOLEAN, DataType::Boolean},
        {DataType::Int8, G_TYPE_CHAR, DataType::Int8},
        {DataType::Int16, G_TYPE_INT, DataType::Int32},
        {DataType::Int32, G_TYPE_INT, DataType::Int32},
        {DataType::Int64, G_TYPE_INT64, DataType::Int64},
        {DataType::UInt8, G_TYPE_UCHAR, DataType::UInt8},
        {DataType::UInt16, G_TYPE_UINT, DataType::UInt32},
        {DataType::UInt32, G_TYPE_INT, DataType::Int32},
        {DataType::UInt64, G_TYPE_INT64, DataType::Int64},
        {DataType::Enum, G_TYPE_ENUM, DataType::Enum},
        {DataType::Set, G_TYPE_STRING, DataType::String},
        {DataType::Money, G_TYPE_DOUBLE, DataType::Double},
        {DataType::Float, G_TYPE_FLOAT, DataType::Float},
        {DataType::Double, G_TYPE_DOUBLE, DataType::Double},
        {DataType::Date, G_TYPE_DATE, DataType::Date},
        {DataType::Time, G_TYPE_POINTER, DataType::Unknown},
        {DataType::TimeNTZ, G_TYPE_POINTER, DataType::Unknown},
        {DataType::DateTime, G_TYPE_DATE_TIME, DataType::DateTime},
        {DataType::DateTimeNTZ, G_TYPE_DATE_TIME, DataType::DateTime},
        {DataType::TimeSpan, G_TYPE_INT64, DataType::Int64},
        {DataType::Timestamp, G_TYPE_STRING, DataType::String},
        {DataType::String, G_TYPE_STRING, DataType::String},
        {DataType::WString, G_TYPE_STRING, DataType::String},
        {DataType::Xml, G_TYPE_STRING, DataType::String},
        {DataType::Uuid, G_TYPE_STRING, DataType::String},
        {DataType::Json, G_TYPE_STRING, DataType::String},
        {DataType::Geometry, G_TYPE_STRING, DataType::String},
        {DataType::Geography, G_TYPE_STRING, DataType::String},
        {DataType::Binary, G_TYPE_BYTES, DataType::Unknown},
        {DataType::Blob, G_TYPE_BYTES, DataType::Unknown},
        {DataType::Object, G_TYPE_OBJECT, DataType::Object},
        {DataType::Pointer, G_TYPE_STRING, DataType::String},
        {DataType::Array, G_TYPE_STRING, DataType::String},
        {static_cast<DataType>(35), G_TYPE_STRING, DataType::String},
        {static_cast<DataType>(1000), G_TYPE_STRING, DataType::String},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_glib_type(c.type), c.glib) << to_string(c.type);
        EXPECT_EQ(get_data_type(get_glib_type(c.type)), c.back) << to_string(c.type);
    }
}

// Covers GLib types that the forward mapping above does not produce, such as G_TYPE_ULONG and
// G_TYPE_UINT64. The registered DataType enumeration gives Unknown although G_TYPE_ENUM itself
// gives Enum, so being derived from a known type is not enough for a match.
TEST(Enumerations, DataTypeOfOtherGLibTypes) {
    const std::vector<std::pair<GType, DataType>> cases = {
        {G_TYPE_FLAGS, DataType::Enum},
        {G_TYPE_LONG, DataType::Int64}, // 64-bit on this platform
        {G_TYPE_ULONG, DataType::UInt64},
        {G_TYPE_UINT64, DataType::UInt64},
        {G_TYPE_INVALID, DataType::Unknown},
        {data_type_get_type(), DataType::Unknown},
        {G_TYPE_VARIANT, DataType::Unknown},
    };
    for (auto [glib, expected] : cases) EXPECT_EQ(get_data_type(glib), expected) << g_type_name(glib);
}
