/*
 * Translates the column types of the client library into the system's DataType and into printable
 * type names. map_field is the entry for a whole column description: it settles enum, set and JSON
 * columns first, since their type code alone does not show them, and leaves the rest to
 * map_data_type. map_dbms_type stands apart and names the bare code. All of it is stateless.
 */
#include "Providers/Support/MariaDB/IMariaDBType.hpp"

#include "Providers/Support/MariaDB/ClientLibrary.hpp"

#include <mysql.h>

#include <string_view>

namespace Tavrin::Providers::Support {

using Contract::DataType;

// Signedness comes from one bit of flags: MYSQL_TYPE_LONG with flags 33 gives 33 & 32 = 32, so
// UInt32, while flags 1 gives Int32. The binary argument matters only to the string and blob
// codes; numeric columns also report character set 63, and their cases ignore it.
DataType IMariaDBType::map_data_type(unsigned type, unsigned flags, bool binary) {
    const bool is_unsigned = (flags & unsigned_flag) != 0;
    switch (type) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return DataType::Money;
    case MYSQL_TYPE_TINY: return is_unsigned ? DataType::UInt8 : DataType::Int8;
    case MYSQL_TYPE_SHORT: return is_unsigned ? DataType::UInt16 : DataType::Int16;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24: return is_unsigned ? DataType::UInt32 : DataType::Int32;
    case MYSQL_TYPE_FLOAT: return DataType::Float;
    case MYSQL_TYPE_DOUBLE: return DataType::Double;
    case MYSQL_TYPE_NULL: return DataType::DbNull;
    case MYSQL_TYPE_TIMESTAMP: return DataType::Timestamp;
    case MYSQL_TYPE_LONGLONG: return is_unsigned ? DataType::UInt64 : DataType::Int64;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return DataType::Date;
    case MYSQL_TYPE_TIME: return DataType::Time;
    case MYSQL_TYPE_DATETIME: return DataType::DateTime;
    // The sign flag is not consulted, because four-digit years up to 2155 fit Int16.
    case MYSQL_TYPE_YEAR: return DataType::Int16;
    case MYSQL_TYPE_VARCHAR: return binary ? DataType::Binary : DataType::String;
    case MYSQL_TYPE_BIT: return DataType::Binary;
    case MYSQL_TYPE_JSON: return DataType::Json;
    case MYSQL_TYPE_ENUM: return DataType::Enum;
    case MYSQL_TYPE_SET: return DataType::Set;
    case MYSQL_TYPE_TINY_BLOB: return binary ? DataType::Binary : DataType::String;
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    // TEXT columns share the blob codes, so only the character set separates text from bytes here.
    case MYSQL_TYPE_BLOB: return binary ? DataType::Blob : DataType::String;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING: return binary ? DataType::Binary : DataType::String;
    case MYSQL_TYPE_GEOMETRY: return DataType::Geometry;
    default: return DataType::Unknown;
    }
}

// Keeps apart codes that map_data_type merges, such as DECIMAL and NEWDECIMAL. The flags are
// ignored, so an unsigned column has the same name as a signed one.
std::string IMariaDBType::map_dbms_type(unsigned type, unsigned) {
    switch (type) {
    case MYSQL_TYPE_DECIMAL: return "DECIMAL";
    case MYSQL_TYPE_TINY: return "TINY";
    case MYSQL_TYPE_SHORT: return "SHORT";
    case MYSQL_TYPE_LONG: return "LONG";
    case MYSQL_TYPE_FLOAT: return "FLOAT";
    case MYSQL_TYPE_DOUBLE: return "DOUBLE";
    case MYSQL_TYPE_NULL: return "NULL";
    case MYSQL_TYPE_TIMESTAMP: return "TIMESTAMP";
    case MYSQL_TYPE_LONGLONG: return "LONGLONG";
    case MYSQL_TYPE_INT24: return "INT24";
    case MYSQL_TYPE_DATE: return "DATE";
    case MYSQL_TYPE_TIME: return "TIME";
    case MYSQL_TYPE_DATETIME: return "DATETIME";
    case MYSQL_TYPE_YEAR: return "YEAR";
    case MYSQL_TYPE_NEWDATE: return "NEWDATE";
    case MYSQL_TYPE_VARCHAR: return "VARCHAR";
    case MYSQL_TYPE_BIT: return "BIT";
    case MYSQL_TYPE_JSON: return "JSON";
    case MYSQL_TYPE_NEWDECIMAL: return "NEWDECIMAL";
    case MYSQL_TYPE_ENUM: return "ENUM";
    case MYSQL_TYPE_SET: return "SET";
    case MYSQL_TYPE_TINY_BLOB: return "TINY_BLOB";
    case MYSQL_TYPE_MEDIUM_BLOB: return "MEDIUM_BLOB";
    case MYSQL_TYPE_LONG_BLOB: return "LONG_BLOB";
    case MYSQL_TYPE_BLOB: return "BLOB";
    case MYSQL_TYPE_VAR_STRING: return "VAR_STRING";
    case MYSQL_TYPE_STRING: return "STRING";
    case MYSQL_TYPE_GEOMETRY: return "GEOMETRY";
    default: return "";
    }
}

DataType IMariaDBType::map_field(const MYSQL_FIELD& field) {
    const bool binary = field.charsetnr == binary_charset;
    // This must precede the general mapping, which would turn these codes into String or Binary. A
    // STRING column with flags 256 returns Enum, and one with 2048 returns Set.
    if (field.type == MYSQL_TYPE_STRING || field.type == MYSQL_TYPE_VAR_STRING) {
        if (field.flags & enum_flag) return DataType::Enum;
        if (field.flags & set_flag) return DataType::Set;
    }
    if (!binary && (field.type == MYSQL_TYPE_BLOB || field.type == MYSQL_TYPE_STRING ||
                    field.type == MYSQL_TYPE_VAR_STRING)) {
        // The format name comes as pointer and length, so it is compared through a string_view of
        // that length. If the attribute is absent, the column falls through to the plain mapping.
        MARIADB_CONST_STRING format{nullptr, 0};
        if (LATE_MARIADB(mariadb_field_attr)(&format, &field, MARIADB_FIELD_ATTR_FORMAT_NAME) == 0 && format.str &&
            std::string_view(format.str, format.length) == "json")
            return DataType::Json;
    }
    return map_data_type(field.type, field.flags, binary);
}

} // namespace Tavrin::Providers::Support
