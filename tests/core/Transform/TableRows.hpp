#pragma once

// A table's rows as one text, for comparing two copies of a table.

#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <string>

namespace Tavrin::TestSupport {

// Every row of `db`.`table` ordered by its first column: "(1,a)(2,NULL)".
inline std::string table_rows(Verdane::Contracts::Database::IConnection& connection, const std::string& db,
                              const std::string& table) {
    auto model = connection.execute_as_model("SELECT * FROM " + Verdane::Helpers::Sql::quote_name(db, table) +
                                             " ORDER BY 1");
    std::string out;
    for (std::size_t r = 0; r < model->get_n_items(); ++r) {
        out += "(";
        for (std::size_t c = 0; c < model->get_columns().size(); ++c) {
            auto v = model->get_value_at(static_cast<int>(c), static_cast<int>(r));
            out += (c ? "," : "") + (v && !v->get_is_null() ? v->to_string() : std::string("NULL"));
        }
        out += ")";
    }
    return out;
}

} // namespace Tavrin::TestSupport
