#pragma once

#include <glib-object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Providers::Contract {

// The type of a cell value and of a result column.
enum class DataType : std::int32_t {
    Unknown = 0,
    DbNull = 1,
    Boolean = 2,
    Int8 = 3,
    Int16 = 4,
    Int32 = 5,
    Int64 = 6,
    UInt8 = 7,
    UInt16 = 8,
    UInt32 = 9,
    UInt64 = 10,
    Enum = 11,
    Set = 12,
    Money = 13,
    Float = 14,
    Double = 15,
    Date = 16,
    Time = 17,
    TimeNTZ = 18,
    DateTime = 19,
    DateTimeNTZ = 20,
    TimeSpan = 21,
    Timestamp = 22,
    String = 23,
    WString = 24,
    Xml = 25,
    Uuid = 26,
    Json = 27,
    Geometry = 28,
    Geography = 29,
    Binary = 30,
    Blob = 31,
    Object = 32,
    Pointer = 33,
    Array = 34,
};

inline constexpr int data_type_count = 35;

// The registered GLib enumeration "TavrinProvidersContractDataType".
GType data_type_get_type();

// The member's nick ("datetime" for DateTime); "" for a value that is not a member.
std::string to_string(DataType value);
// The member with the given nick, if any.
std::optional<DataType> data_type_from_string(std::string_view nick);

// The GLib type a value of this data type is carried in. Values beyond the table give string.
GType get_glib_type(DataType type);
// The data type for a GLib type: fundamental types by identity, others by their lower-cased name.
DataType get_data_type(GType type);

// A registered stand-in type named "TavrinProvidersContractValueNull" for the GLib type of SQL NULL
// cells; the null cell value itself is a plain C++ class.
GType value_null_get_type();

} // namespace Tavrin::Providers::Contract
