#pragma once

#include "Providers/Contract/DataType.hpp"

#include <string>

typedef struct st_mysql_field MYSQL_FIELD;

namespace Tavrin::Providers::Support {

// Mapping of a server column's protocol type to the system's data type and to the type's name.
class IMariaDBType {
public:
    // Field flags and the character-set number that marks binary data.
    static constexpr unsigned unsigned_flag = 32;
    static constexpr unsigned enum_flag = 256;
    static constexpr unsigned set_flag = 2048;
    static constexpr unsigned binary_charset = 63;

    // `binary` is whether the column holds bytes (character set 63); the binary flag alone is also
    // set for text with a _bin collation and does not make a column binary.
    static Contract::DataType map_data_type(unsigned type, unsigned flags, bool binary);
    // The protocol type's name ("LONGLONG"); "" for codes the protocol does not define.
    static std::string map_dbms_type(unsigned type, unsigned flags);
    // Both mappings applied to a column description, with what the description adds: ENUM and SET
    // columns arrive as strings carrying a flag, JSON columns as text with the format "json".
    static Contract::DataType map_field(const MYSQL_FIELD& field);
};

} // namespace Tavrin::Providers::Support
