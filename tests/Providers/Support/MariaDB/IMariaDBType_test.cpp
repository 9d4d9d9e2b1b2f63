/*
 * Checks the mapping from a column's protocol type, flags and character set to the data type of
 * the model and to a type name. One table drives both functions, so a row states the complete
 * expected answer for one kind of column.
 */
#include "Providers/Support/MariaDB/IMariaDBType.hpp"

#include <gtest/gtest.h>
#include <mysql.h>

using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Support::IMariaDBType;

TEST(IMariaDBType, ProtocolTypesToDataTypesAndNames) {
    constexpr unsigned U = IMariaDBType::unsigned_flag;
    constexpr unsigned B = BINARY_FLAG;
    struct Case {
        unsigned type;
        unsigned flags;
        // This, not BINARY_FLAG, separates text from bytes: a BLOB with the flag but without
        // character set 63 is a String.
        bool binary; // character set 63
        DataType expected;
        const char* name;
    };
    // The unsigned flag turns LONG into UInt32 but leaves YEAR at Int16. Codes without a mapping
    // give Unknown and an empty name rather than an error.
    const std::vector<Case> cases = {
        {MYSQL_TYPE_LONG, 0, false, DataType::Int32, "LONG"},
        {MYSQL_TYPE_LONG, U, false, DataType::UInt32, "LONG"},
        {MYSQL_TYPE_TINY, U, false, DataType::UInt8, "TINY"},
        {MYSQL_TYPE_SHORT, 0, false, DataType::Int16, "SHORT"},
        {MYSQL_TYPE_INT24, U, false, DataType::UInt32, "INT24"},
        {MYSQL_TYPE_LONGLONG, U, false, DataType::UInt64, "LONGLONG"},
        {MYSQL_TYPE_YEAR, U, false, DataType::Int16, "YEAR"},
        {MYSQL_TYPE_NEWDECIMAL, 0, false, DataType::Money, "NEWDECIMAL"},
        {MYSQL_TYPE_TIMESTAMP, 0, false, DataType::Timestamp, "TIMESTAMP"},
        {MYSQL_TYPE_NULL, 0, false, DataType::DbNull, "NULL"},
        // TEXT with a _bin collation carries the binary flag but is text.
        {MYSQL_TYPE_BLOB, B, false, DataType::String, "BLOB"},
        {MYSQL_TYPE_LONG_BLOB, 0, false, DataType::String, "LONG_BLOB"},
        {MYSQL_TYPE_LONG_BLOB, B, true, DataType::Blob, "LONG_BLOB"},
        {MYSQL_TYPE_TINY_BLOB, B, true, DataType::Binary, "TINY_BLOB"},
        {MYSQL_TYPE_VAR_STRING, B, false, DataType::String, "VAR_STRING"},
        {MYSQL_TYPE_VAR_STRING, B, true, DataType::Binary, "VAR_STRING"},
        {MYSQL_TYPE_STRING, B, true, DataType::Binary, "STRING"},
        {MYSQL_TYPE_BIT, U, true, DataType::Binary, "BIT"},
        {MYSQL_TYPE_GEOMETRY, B, true, DataType::Geometry, "GEOMETRY"},
        {17, 0, false, DataType::Unknown, ""},
        {244, 0, false, DataType::Unknown, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IMariaDBType::map_data_type(c.type, c.flags, c.binary), c.expected) << c.type << "/" << c.flags;
        // The name takes no account of the sign: LONG stays "LONG" with and without the unsigned
        // flag.
        EXPECT_EQ(IMariaDBType::map_dbms_type(c.type, c.flags), c.name) << c.type;
    }
}
