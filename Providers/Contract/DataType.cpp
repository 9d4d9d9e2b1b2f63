/*
 * Ties data types to their nicks, to a GLib enumeration and to the GLib types that carry their
 * values. The nicks and the enumeration come from one table. The two GLib mappings are written
 * separately and are not inverses: several data types share a GLib type, so a round trip can
 * change the type.
 */
#include "Providers/Contract/DataType.hpp"

#include "Providers/Contract/detail/EnumRegistry.hpp"

#include <glib.h>

#include <array>

namespace Tavrin::Providers::Contract {

namespace {

// Each number must equal the DataType member it names, since the nick conversions and the GLib
// enumeration both read these rows.
constexpr std::array<detail::EnumMember, data_type_count> members{{
    {0, "unknown"},   {1, "dbnull"},     {2, "boolean"},    {3, "int8"},         {4, "int16"},
    {5, "int32"},     {6, "int64"},      {7, "uint8"},      {8, "uint16"},       {9, "uint32"},
    {10, "uint64"},   {11, "enum"},      {12, "set"},       {13, "money"},       {14, "float"},
    {15, "double"},   {16, "date"},      {17, "time"},      {18, "timentz"},     {19, "datetime"},
    {20, "datetimentz"}, {21, "timespan"}, {22, "timestamp"}, {23, "string"},    {24, "wstring"},
    {25, "xml"},      {26, "uuid"},      {27, "json"},      {28, "geometry"},    {29, "geography"},
    {30, "binary"},   {31, "blob"},      {32, "object"},    {33, "pointer"},     {34, "array"},
}};

} // namespace

GType data_type_get_type() {
    static const GType type = detail::register_enum_type(
        "TavrinProvidersContractDataType", "TAVRIN_PROVIDERS_CONTRACT_DATA_TYPE_", members.data(),
        members.size(), false);
    return type;
}

std::string to_string(DataType value) { return detail::nick_of(members, value); }

std::optional<DataType> data_type_from_string(std::string_view nick) {
    return detail::member_of<DataType>(members, nick);
}

GType value_null_get_type() {
    // With the sizes of a plain GObject and no init functions, the type adds nothing to its parent
    // except an identity of its own. The static keeps the registration to one.
    static const GType type = g_type_register_static_simple(
        G_TYPE_OBJECT, "TavrinProvidersContractValueNull", sizeof(GObjectClass), nullptr,
        sizeof(GObject), nullptr, GTypeFlags{});
    return type;
}

// Narrow types may travel in a wider carrier: Int16 goes out as G_TYPE_INT, which get_data_type
// reads back as Int32.
GType get_glib_type(DataType type) {
    switch (type) {
    case DataType::DbNull: return value_null_get_type();
    case DataType::Boolean: return G_TYPE_BOOLEAN;
    case DataType::Int8: return G_TYPE_CHAR;
    case DataType::Int16:
    case DataType::Int32:
    case DataType::UInt32: return G_TYPE_INT;
    case DataType::Int64:
    case DataType::UInt64:
    case DataType::TimeSpan: return G_TYPE_INT64;
    case DataType::UInt8: return G_TYPE_UCHAR;
    case DataType::UInt16: return G_TYPE_UINT;
    case DataType::Enum: return G_TYPE_ENUM;
    case DataType::Money:
    case DataType::Double: return G_TYPE_DOUBLE;
    case DataType::Float: return G_TYPE_FLOAT;
    case DataType::Date: return G_TYPE_DATE;
    case DataType::Time:
    case DataType::TimeNTZ: return G_TYPE_POINTER;
    case DataType::DateTime:
    case DataType::DateTimeNTZ: return G_TYPE_DATE_TIME;
    case DataType::Binary:
    case DataType::Blob: return G_TYPE_BYTES;
    case DataType::Object: return G_TYPE_OBJECT;
    // Text, XML, UUID and JSON end here, and so do Set, Timestamp, the spatial types, Pointer,
    // Array and Unknown.
    default: return G_TYPE_STRING;
    }
}

// The first tests compare for identity, so a type derived from G_TYPE_ENUM does not match it. Such
// a type falls through to the name lookup and gives Unknown unless its name is listed there.
DataType get_data_type(GType type) {
    // long and unsigned long are 64-bit on this platform, so they map to the 64-bit members.
    if (type == G_TYPE_CHAR) return DataType::Int8;
    if (type == G_TYPE_UCHAR) return DataType::UInt8;
    if (type == G_TYPE_BOOLEAN) return DataType::Boolean;
    if (type == G_TYPE_INT) return DataType::Int32;
    if (type == G_TYPE_UINT) return DataType::UInt32;
    if (type == G_TYPE_LONG || type == G_TYPE_INT64) return DataType::Int64;
    if (type == G_TYPE_ULONG || type == G_TYPE_UINT64) return DataType::UInt64;
    if (type == G_TYPE_ENUM || type == G_TYPE_FLAGS) return DataType::Enum;
    if (type == G_TYPE_FLOAT) return DataType::Float;
    if (type == G_TYPE_DOUBLE) return DataType::Double;
    if (type == G_TYPE_STRING) return DataType::String;

    // Type 0 is the invalid type and has no name; it gives Unknown, as does a number GLib has no
    // name for.
    const char* name = type ? g_type_name(type) : nullptr;
    if (!name) return DataType::Unknown;
    gchar* lower = g_utf8_strdown(name, -1);
    // This view points into the buffer GLib allocated, so the buffer may be freed only after the
    // last comparison. That is why the loop stores its result and breaks instead of returning.
    std::string_view n(lower);
    // Keys must be lower case and are matched whole: G_TYPE_DATE_TIME is named "GDateTime",
    // becomes "gdatetime" and gives DateTime.
    static constexpr std::pair<std::string_view, DataType> by_name[] = {
        {"gint16", DataType::Int16},       {"guint16", DataType::UInt16},  {"gdate", DataType::Date},
        {"gtime", DataType::Time},         {"gdatetime", DataType::DateTime},
        {"gtimespan", DataType::TimeSpan}, {"gtimestamp", DataType::DateTime},
        {"gnumeric", DataType::Money},     {"guid", DataType::Uuid},       {"uuid", DataType::Uuid},
        {"xml", DataType::Xml},            {"json", DataType::Json},       {"gobject", DataType::Object},
        {"gbinary", DataType::Binary},     {"gblob", DataType::Blob},      {"gnull", DataType::DbNull},
    };
    DataType result = DataType::Unknown;
    for (const auto& [key, value] : by_name) {
        if (n == key) {
            result = value;
            break;
        }
    }
    g_free(lower);
    return result;
}

} // namespace Tavrin::Providers::Contract
