/*
 * Appends one cell to SQL text, choosing the literal first by whether there is a value and then by
 * its type.
 */
#include "core/Transform/CellLiteral.hpp"

#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"

namespace Tavrin::Verdane::Transform {

using Providers::Contract::DataType;
namespace Sql = Helpers::Sql;

void append_cell(std::string& out, const Contracts::Database::IStatement& statement, DataType type,
                 std::optional<std::string_view> bytes) {
    // Absence is tested before the type, so the bytes are read only when present; an empty value
    // is not NULL and goes through the type branches.
    if (!bytes)
        out += Sql::null_literal;
    else if (type == DataType::Binary || type == DataType::Blob || type == DataType::Geometry)
        Sql::append_quoted_binary(out, *bytes);
    else
        statement.append_value(out, type, *bytes);
}

} // namespace Tavrin::Verdane::Transform
