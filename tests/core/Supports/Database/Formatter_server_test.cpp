// Formatted SQL must do on the server exactly what the original did.
#include "core/Supports/Database/Formatter.hpp"
#include "tests/core/Helpers/RawConnection.hpp"

#include <gtest/gtest.h>
#include <mysql.h>

using Tavrin::TestSupport::RawConnection;
using Tavrin::TestSupport::ScratchSchema;
using Tavrin::Verdane::Supports::Database::Formatter;

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Every row of a query, or the affected-row count of a statement without result set.
Rows run(RawConnection& c, const std::string& sql) {
    // A failed statement records a test failure and returns no rows. Two forms that both fail
    // would compare equal, but the test still fails.
    Rows out;
    if (mysql_real_query(c.get(), sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << mysql_error(c.get()) << "\n  in: " << sql;
        return out;
    }
    MYSQL_RES* res = mysql_store_result(c.get());
    // Without a result set the count becomes one row with one cell, so a DELETE can be compared
    // like a SELECT. Deleting the ids 1 and 2 from u gives the single cell "2".
    if (!res) {
        out.push_back({std::to_string(mysql_affected_rows(c.get()))});
        return out;
    }
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
        // The lengths belong to the row just fetched and must be read again for each one. They let
        // a cell keep null characters, while a null pointer marks an SQL NULL.
        unsigned long* len = mysql_fetch_lengths(res);
        auto& row = out.emplace_back();
        for (unsigned i = 0; i < mysql_num_fields(res); ++i)
            row.push_back(r[i] ? std::optional<std::string>(std::string(r[i], len[i])) : std::nullopt);
    }
    mysql_free_result(res);
    return out;
}

} // namespace

TEST(FormatterServer, FormattedStatementsGiveTheSameResults) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    ScratchSchema schema(c, "fmt");
    ASSERT_TRUE(c.exec("USE `" + schema.name() + "`"));
    ASSERT_TRUE(c.exec("CREATE TABLE t (id INT PRIMARY KEY, a INT, name VARCHAR(40))"));
    ASSERT_TRUE(c.exec("CREATE TABLE u (id INT, b INT)"));
    // The names hold double blanks, a comment mark, a keyword and a line break, so a formatter
    // that touched the inside of a literal would change what the queries return.
    ASSERT_TRUE(c.exec("INSERT INTO t VALUES (1, 10, 'a  from  b'), (2, 20, 'x, y'), (3, NULL, 'end -- no'), "
                       "(4, 40, 'select\n  it')"));
    ASSERT_TRUE(c.exec("INSERT INTO u VALUES (1, 5), (2, 6), (9, 7)"));

    // The line comments here are followed by code that has to stay on a later line. Joined to the
    // comment, the last query would lose its WHERE and delete the row with id 9 too.
    const std::vector<std::string> queries{
        "select id, name from t where a > 5 and name like '%  %' or id = 3 order by id",
        "select t.id, u.b from t left join u on t.id = u.id where u.b is not null order by t.id desc",
        "select id from (select id, a from t where a between 10 and 30) x where id in (select id from u) order by id",
        "select case when a is null then 'none' when a > 15 then 'big' else 'small' end as c, count(*) from t "
        "group by c order by c",
        "select name from t where id = 1 union all select 'a   b' union (select name from t where id = 4)",
        "select id -- the key\n, a # the value\nfrom t where not exists (select 1 from u where u.id = t.id) order by id",
        "select concat(name, '  ;  '), `id` as `select  id` from t where name = 'x, y'",
        "select id, sum(a) over (partition by id order by a) from t order by id",
        "delete from u -- only the old ones\nwhere id<5",
    };
    Formatter f;
    for (const std::string& q : queries) {
        // The delete runs on a fresh copy each time so both forms see the same rows.
        auto reset = [&] {
            // Both statements are needed: the first removes what is left of the previous run, the
            // second restores the same three rows.
            c.exec("DELETE FROM u");
            c.exec("INSERT INTO u VALUES (1, 5), (2, 6), (9, 7)");
        };
        reset();
        // The unformatted query runs first and sets the expected result for both formatted forms.
        const Rows original = run(c, q);
        reset();
        EXPECT_EQ(run(c, f.beautify(q)), original) << f.beautify(q);
        reset();
        EXPECT_EQ(run(c, f.minify(q)), original) << f.minify(q);
    }
}
