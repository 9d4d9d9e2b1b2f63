// Rows written by the statement builders from hostile values must read back byte-equal, and
// statements built from a row must touch that row only, under both ways the server can read
// backslashes.
#include "core/Helpers/DatabaseHelper.hpp"

#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueInt32.hpp"
#include "Providers/Contract/ValueNull.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "tests/core/Helpers/RawConnection.hpp"

#include <gtest/gtest.h>

using Tavrin::TestSupport::all_bytes;
using Tavrin::TestSupport::RawConnection;
using Tavrin::TestSupport::ScratchSchema;
using Tavrin::Verdane::Helpers::DatabaseHelper;
namespace C = Tavrin::Providers::Contract;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using C::DataType;
using namespace std::string_literals;

namespace {

using Cell = std::optional<std::string>;

// One row: its cells as the server stores them, nullopt for NULL.
struct Row {
    // A plain int, not a Cell, because `id` is NOT NULL in the table and select_row finds rows by
    // it.
    int id;
    Cell text, bytes, decimal, stamp;
};

// The order is shared with `types`, cells() and create_table(): position i means the same column
// in all of them. Apart from `id`, each name carries a quote character or a backslash, so
// identifier quoting is exercised too.
const std::vector<std::string> columns{"id", "te`xt", "by'tes", "dec\\imal", "st\"amp"};
const std::vector<DataType> types{DataType::Int32, DataType::String, DataType::Blob, DataType::Money,
                                  DataType::DateTime};

// Ids are unique because they fill a primary key. Decimals have ten fractional digits and stamps
// six, the form DECIMAL(30,10) and DATETIME(6) return, so plain text comparison works. Row 7 holds
// the word NULL where row 6 holds real NULLs.
const std::vector<Row>& hostile_rows() {
    // The s suffix keeps the full length of literals with a zero byte inside. Without it the bytes
    // of row 1, which begin with one, would become an empty string.
    static const std::vector<Row> rows{
        {1, "O'Brien", "\0\x01'\\\""s, "-12345678901234567890.0123456789", "2024-02-29 23:59:59.123456"},
        {2, "back\\slash at end\\", all_bytes(), "0.0000000001", "0000-00-00 00:00:00.000000"},
        {3, "nul\0inside, cr\rlf\n and ctrl-z\032"s, "X'41'", "99999999999999999999.9999999999",
         "1000-01-01 00:00:00.000001"},
        {4, "\\'; DROP TABLE t; -- ' OR '1'='1", ""s, "-0.5000000000", "9999-12-31 23:59:59.999999"},
        {5, "naïve — 漢字 🐬 `tick` \"dq\"", "\xff\xfe\x00\x80"s, std::nullopt, std::nullopt},
        {6, std::nullopt, std::nullopt, "7.0000000000", "2000-01-01 12:00:00.500000"},
        {7, "NULL", "NULL", "0.0000000000", "2038-01-19 03:14:08.000000"},
    };
    return rows;
}

// The empty cell is handled first, since the later branches dereference it; NULL therefore looks
// the same for every type.
C::ValueObjectPtr value(DataType type, const Cell& cell) {
    if (!cell) return std::make_shared<C::ValueNull>();
    // Pointer and length are passed so that zero bytes inside the cell survive.
    if (type == DataType::Blob) return std::make_shared<C::ValueBinary>(cell->data(), cell->size());
    if (type == DataType::String) return std::make_shared<C::ValueString>(*cell);
    return C::ValueObject::factory(type, *cell);
}

// Index 0 must stay the id: the update test overwrites it and later uses its literal as the key.
std::vector<Cell> cells(const Row& r) { return {std::to_string(r.id), r.text, r.bytes, r.decimal, r.stamp}; }

// Looks up the type by position, so a row may not be longer than `types`.
std::vector<std::string> literals(const std::vector<Cell>& row, Sql::Escapes escapes) {
    std::vector<std::string> out;
    for (size_t i = 0; i < row.size(); ++i) out.push_back(DatabaseHelper::format_sql_value(types[i], value(types[i], row[i]), escapes));
    return out;
}

// Selects in the order of `columns`, so the result can be compared with cells() directly.
std::string select_row(const std::string& schema, const std::string& table, int id) {
    std::string sql = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + Sql::quote_identifier(columns[i]);
    return sql + " FROM " + Sql::quote_name(schema, table) + " WHERE `id` = " + std::to_string(id);
}

void create_table(RawConnection& c, const std::string& schema, const std::string& table, bool with_key) {
    // Names are quoted by hand here, with the backtick of te`xt doubled, and must be kept in step
    // with `columns`. The utf8mb4 charset is needed for the four-byte emoji in row 5.
    ASSERT_TRUE(c.exec("CREATE TABLE " + Sql::quote_name(schema, table) + " (`id` INT NOT NULL" +
                       (with_key ? " PRIMARY KEY" : "") +
                       ", `te``xt` VARCHAR(200), `by'tes` BLOB, `dec\\imal` DECIMAL(30,10), "
                       "`st\"amp` DATETIME(6)) DEFAULT CHARSET=utf8mb4"));
}

const Sql::Escapes both_modes[] = {Sql::Escapes::backslash, Sql::Escapes::no_backslash};

} // namespace

TEST(DatabaseHelperServer, HostileRowsReadBackByteEqual) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    ScratchSchema schema(c);
    // Both statements edit the session's current mode instead of replacing it, so its other flags
    // stay. Row 2 holds the zero date, which a strict server with NO_ZERO_DATE would refuse.
    c.exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ALLOW_INVALID_DATES')");
    c.exec("SET SESSION sql_mode = REPLACE(REPLACE(@@sql_mode, 'NO_ZERO_DATE', ''), 'NO_ZERO_IN_DATE', '')");
    for (auto mode : both_modes) {
        // The session and the literals must agree on the mode. With backslash escapes off,
        // 'O\'Brien' would end at the quote after the backslash.
        c.set_no_backslash_escapes(mode == Sql::Escapes::no_backslash);
        const std::string table = mode == Sql::Escapes::backslash ? "t`1 \"q\"" : "t`2 'q'";
        create_table(c, schema.name(), table, true);
        for (const auto& r : hostile_rows()) {
            ASSERT_TRUE(c.exec(DatabaseHelper::build_sql_insert(schema.name(), table, columns, literals(cells(r), mode))));
            // Cells are optionals, so a NULL that came back as the text NULL would fail here.
            EXPECT_EQ(c.row(select_row(schema.name(), table, r.id)), cells(r)) << "row " << r.id;
        }
        // Each row takes the next row's values through an UPDATE keyed on its id.
        const auto& rows = hostile_rows();
        // The modulo wraps the last row round to the first. At i = 0 the row with id 1 takes the
        // values of row 2; at i = 6 the row with id 7 takes those of row 1.
        for (size_t i = 0; i < rows.size(); ++i) {
            auto next = cells(rows[(i + 1) % rows.size()]);
            // Puts the row's own id back, so that lit[0] is its key and `next` is what the read
            // must return.
            next[0] = std::to_string(rows[i].id);
            std::vector<std::string> set_columns(columns.begin() + 1, columns.end());
            auto lit = literals(next, mode);
            std::vector<std::string> set_values(lit.begin() + 1, lit.end());
            ASSERT_TRUE(c.exec(DatabaseHelper::build_sql_update(schema.name(), table, set_columns, set_values, {"id"},
                                                                {lit[0]}, true)));
            // MySQL by default counts changed rows, not matched ones. At this point the row still
            // has its own values, which differ from the next row's, so a single match counts as 1.
            EXPECT_EQ(c.affected_rows(), 1u);
            EXPECT_EQ(c.row(select_row(schema.name(), table, rows[i].id)), next) << "row " << rows[i].id;
        }
        ASSERT_TRUE(c.exec(DatabaseHelper::build_sql_delete(schema.name(), table, {"id"}, {"3"}, true)));
        EXPECT_EQ(c.affected_rows(), 1u);
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM " + Sql::quote_name(schema.name(), table)),
                  std::to_string(rows.size() - 1));
    }
}

TEST(DatabaseHelperServer, RowsWithoutAKeyAreMatchedByEveryValueOneAtATime) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    ScratchSchema schema(c);
    for (auto mode : both_modes) {
        c.set_no_backslash_escapes(mode == Sql::Escapes::no_backslash);
        const std::string table = mode == Sql::Escapes::backslash ? "nokey1" : "nokey2";
        // Without a primary key the table accepts the same row twice.
        create_table(c, schema.name(), table, false);
        // Two identical rows holding NULLs and hostile text, and one that differs only in a NULL.
        Row twin{1, "it's \\ twin\n", std::nullopt, "1.5000000000", std::nullopt};
        Row other{1, "it's \\ twin\n", "x"s, "1.5000000000", std::nullopt};
        for (const Row& r : {twin, twin, other})
            ASSERT_TRUE(c.exec(DatabaseHelper::build_sql_insert(schema.name(), table, columns, literals(cells(r), mode))));

        // Taken once and used as the condition of both statements below; its NULL literals have to
        // become IS NULL there to match anything.
        const auto original = literals(cells(twin), mode);
        // Both twins match this condition, and the final false limits the statement to one of
        // them. `other` does not match, as its by'tes is not NULL.
        ASSERT_TRUE(c.exec(DatabaseHelper::build_sql_update(schema.name(), table, {"id"}, {"2"}, columns, original,
                                                            false)));
        EXPECT_EQ(c.affected_rows(), 1u);
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM " + Sql::quote_name(schema.name(), table) + " WHERE `id` = 2"), "1");

        // The updated twin now has id 2 and no longer matches, so the same condition reaches the
        // twin that is left.
        ASSERT_TRUE(c.exec(DatabaseHelper::build_sql_delete(schema.name(), table, columns, original, false)));
        EXPECT_EQ(c.affected_rows(), 1u);
        // Left: the updated twin and the other row, untouched.
        EXPECT_EQ(c.scalar("SELECT GROUP_CONCAT(`id` ORDER BY `id`) FROM " + Sql::quote_name(schema.name(), table)),
                  "1,2");
        // Two rows had id 1 besides the updated one; the value x shows that the deleted one was
        // the twin.
        EXPECT_EQ(c.scalar("SELECT `by'tes` FROM " + Sql::quote_name(schema.name(), table) + " WHERE `id` = 1"), "x");
    }
}
