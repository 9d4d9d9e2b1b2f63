#pragma once

// Runs generated SQL on the throwaway server through a bare Connector/C session and hands back the
// result's column names and cells, so tests can check that a text does what its readers expect.

#include "tests/core/Helpers/RawConnection.hpp"

#include <algorithm>
#include <set>

namespace Tavrin::TestSupport {

struct QueryResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    unsigned long long affected = 0; // of the first statement without a result set

    // The non-null cells of one column, in row order.
    std::vector<std::string> column(std::size_t index) const {
        std::vector<std::string> out;
        for (const auto& row : rows)
            if (index < row.size() && row[index]) out.push_back(*row[index]);
        return out;
    }
    std::set<std::string> column_set(std::size_t index) const {
        auto values = column(index);
        return {values.begin(), values.end()};
    }
};

// The last result set that has columns (CALL adds a status result after its own).
inline QueryResult run_query(RawConnection& c, const std::string& sql) {
    QueryResult result;
    MYSQL* m = c.get();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
        result.error = mysql_error(m);
        return result;
    }
    bool first = true;
    for (;;) {
        if (MYSQL_RES* res = mysql_store_result(m)) {
            result.columns.clear();
            result.rows.clear();
            const unsigned n = mysql_num_fields(res);
            MYSQL_FIELD* fields = mysql_fetch_fields(res);
            for (unsigned i = 0; i < n; ++i) result.columns.emplace_back(fields[i].name, fields[i].name_length);
            while (MYSQL_ROW r = mysql_fetch_row(res)) {
                unsigned long* len = mysql_fetch_lengths(res);
                std::vector<std::optional<std::string>> row;
                for (unsigned i = 0; i < n; ++i)
                    row.push_back(r[i] ? std::optional<std::string>(std::string(r[i], len[i])) : std::nullopt);
                result.rows.push_back(std::move(row));
            }
            mysql_free_result(res);
        } else if (mysql_field_count(m) != 0) {
            result.error = mysql_error(m);
            return result;
        } else if (first) {
            result.affected = mysql_affected_rows(m);
        }
        first = false;
        const int next = mysql_next_result(m);
        if (next > 0) {
            result.error = mysql_error(m);
            return result;
        }
        if (next < 0) break;
    }
    result.ok = true;
    return result;
}

} // namespace Tavrin::TestSupport
