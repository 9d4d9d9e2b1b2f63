// An INSERT script of the every-type table, run by the mariadb client into an empty copy, gives the
// same table whether the client's session reads backslashes as escapes or not, under names that
// hold backticks, quotes, blanks and semicolons; a data dictionary lists each table's and view's
// columns as the server's catalogue reports them, in HTML and in Markdown, whatever the names,
// comments and defaults hold.
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Supports/Data/Documents/HtmlDocument.hpp"
#include "core/Supports/Data/Documents/MarkdownDocument.hpp"
#include "core/Supports/Data/Extractors/SqlExtractors.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "tests/core/Supports/Data/MarkupParse.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

namespace {

using Tavrin::Verdane::Supports::Data::Extractors::SqlInsertExtractor;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::TestSupport::Grid;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
namespace Documents = Tavrin::Verdane::Supports::Data::Documents;
using ConnectionPtr = std::shared_ptr<Tavrin::Verdane::Contracts::Database::IConnection>;

// Gives each test its own connection and its own schema, which is dropped afterwards, so tests
// need no clean-up of their own.
class TextExportsServer : public ::testing::Test {
protected:
    // The order matters: the schema can only be created over an open connection, and its name has
    // to be in db_ by then because TearDown drops it by that name.
    void SetUp() override {
        TAVRIN_REQUIRE_SERVER(server);
        params_ = server;
        conn_ = MariaDBConnection::create();
        conn_->open(Tavrin::TestSupport::server_record(server));
        db_ = Tavrin::TestSupport::unique_schema_name("txt");
        run("CREATE DATABASE " + Sql::quote_identifier(db_) + " CHARACTER SET utf8mb4");
    }
    void TearDown() override {
        // TearDown also runs when SetUp ended early, and then there is no connection to use.
        if (!conn_) return;
        run("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db_));
        conn_->close();
    }
    std::string name(const std::string& table) const { return Sql::quote_name(db_, table); }
    void run(const std::string& sql) { conn_->execute_no_query(sql); }
    // Reads one cell of the first row, so the query must return at least one. NULL comes back as
    // the text "NULL". The column is counted from 0: CHECKSUM TABLE returns the table name in
    // column 0 and the sum in column 1.
    std::string scalar(const std::string& sql, int column = 0) {
        auto value = conn_->execute_as_model(sql)->get_value_at(column, 0);
        return value->get_is_null() ? "NULL" : value->to_string();
    }

    Tavrin::TestSupport::ServerParams params_;
    ConnectionPtr conn_;
    std::string db_;
};

TEST_F(TextExportsServer, InsertScriptRestoresEveryValueUnderEitherEscapingMode) {
    // The names stay unquoted here. name() quotes them for SQL, and the extractor has to do its
    // own quoting for the script.
    const std::string source = "src `x' ;y";
    const std::string target = "dst `x' ;y";
    run("CREATE TABLE " + name(source) +
        " (id INT PRIMARY KEY, `d``1` DECIMAL(65,30), `u 'q'` BIGINT UNSIGNED, `f;` DOUBLE, dt DATETIME(6),"
        " t TIME(6), zd DATE, b BLOB, s VARCHAR(60) CHARACTER SET utf8mb4, n VARCHAR(10),"
        " e ENUM('a''b', 'c\\\\d'), j JSON, l1 VARCHAR(20) CHARACTER SET latin1) ENGINE=InnoDB");
    // Two layers of escaping apply: four backslashes in the C++ text are two in the SQL and one in
    // the stored value. The rows cover the limits of the types, zero dates, NULL beside '' and
    // X'', and a blob with a zero byte, FF, CR LF, both quotes and a backtick. X'5C30' is a
    // backslash followed by the digit 0, which must not turn into a zero byte.
    run("INSERT INTO " + name(source) +
        " VALUES (1, '12345678901234567890123456789012345.123456789012345678901234567891', 18446744073709551615,"
        " 0.1, '2024-02-29 23:59:59.123456', '-838:59:59', '0000-00-00', X'410042FF0D0A22270060',"
        " 'caf\xC3\xA9 \xF0\x9F\x98\x80 it''s', '', 'a''b', '{\"k\": \"v\\\\\\\\n\"}', 'caf\xC3\xA9'),"
        " (2, -0.000000000000000000000000000001, 0, 1e-300, '1000-01-01 00:00:00', '838:59:59.999999', '2024-01-31',"
        " X'', 'a,b\"c\\\\N\\r\\nd\\0e\\Zf\\t', NULL, 'c\\\\d', NULL, 'back\\\\slash'),"
        " (3, NULL, NULL, -1.7976931348623157e308, NULL, '00:00:00', NULL, X'5C30', '', '\\\\', NULL, '[]', ''),"
        " (4, 0, 1, 0, NULL, NULL, NULL, NULL, ''';--', '`', NULL, NULL, NULL)");
    // Taken from the source before anything is exported; both restored copies are measured against
    // it.
    const std::string sum = scalar("CHECKSUM TABLE " + name(source), 1);

    Tavrin::TestSupport::TempDir dir;
    const std::string script = dir.file("rows.sql");
    auto extractor = SqlInsertExtractor::create();
    // The bare table name, without a schema: the client is told below which database to run the
    // script in.
    extractor->get_options()["TABLENAME"] = target;
    // A fixed order is needed because the query runs twice and the two scripts are compared byte
    // for byte.
    const std::string select = "SELECT * FROM " + name(source) + " ORDER BY id";
    ASSERT_EQ(extractor->export_query_to_file(*conn_, select, {}, script), 4);
    // A page of the grid gives the same script as the rows streamed from the server.
    const std::string from_page = dir.file("page.sql");
    ASSERT_EQ(extractor->export_to_file(conn_->execute_as_model(select), from_page), 4);
    EXPECT_EQ(Tavrin::TestSupport::file_text(from_page), Tavrin::TestSupport::file_text(script));

    for (const bool no_backslash : {false, true}) {
        SCOPED_TRACE(no_backslash ? "NO_BACKSLASH_ESCAPES" : "backslash escapes");
        run("DROP TABLE IF EXISTS " + name(target));
        // LIKE copies the definition without the rows. Each pass thus starts empty, and the
        // checksums are comparable because both tables have the same structure.
        run("CREATE TABLE " + name(target) + " LIKE " + name(source));
        auto args = Tavrin::TestSupport::client_args(params_, "mariadb");
        // A client whose own character set is not the script's.
        args.push_back("--default-character-set=latin1");
        if (no_backslash)
            args.push_back("--init-command=SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        // The client takes the database as its positional argument, so it follows the options.
        args.push_back(db_);
        EXPECT_EQ(Tavrin::TestSupport::run_client(args, params_.password, script, ""), 0);
        // The count tells lost or doubled rows apart from altered values, which only the checksum
        // below reveals.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + name(target)), "4");
        EXPECT_EQ(scalar("CHECKSUM TABLE " + name(target), 1), sum);
    }
}

// The columns as the server's catalogue reports them, as a dictionary section lists them: name,
// type, Null, Primary key, the default in the server's SQL form (a quoted literal, NULL, an
// expression; none for a column without one) and the comment. Length and scale are left out.
Grid server_columns(Tavrin::Verdane::Contracts::Database::IConnection& conn, const std::string& schema,
                    const std::string& table) {
    Grid rows;
    const auto model = conn.execute_as_model(
        "SELECT COLUMN_NAME, UPPER(DATA_TYPE), IS_NULLABLE, COLUMN_KEY, COLUMN_DEFAULT, COLUMN_COMMENT FROM "
        "information_schema.COLUMNS WHERE TABLE_SCHEMA = " + Sql::quote_string(schema) +
        " AND TABLE_NAME = " + Sql::quote_string(table) + " ORDER BY ORDINAL_POSITION");
    for (int r = 0; r < static_cast<int>(model->get_n_items()); ++r) {
        // NULL becomes an empty text, matching the empty cell a dictionary shows for a column
        // without a default.
        auto text = [&](int c) {
            const auto v = model->get_value_at(c, r);
            return v->get_is_null() ? std::string() : v->to_string();
        };
        // Puts the catalogue's words into those of the dictionary: YES becomes Yes and anything
        // else No, and only the key mark PRI counts, so other kinds of key leave the cell empty.
        rows.push_back({text(0), text(1), text(2) == "YES" ? "Yes" : "No", text(3) == "PRI" ? "Yes" : "", text(4),
                        text(5)});
    }
    return rows;
}

// Brings a parsed section into the shape of server_columns: the header row is skipped, and of the
// nine cells those at 0, 3 and 4 are dropped. A row of another width returns a one-cell grid
// stating its size, so the comparison fails with a readable reason and no cell is read past the
// end.
Grid without_length_and_scale(const Grid& section) {
    Grid rows;
    for (std::size_t r = 1; r < section.size(); ++r) {
        const auto& c = section[r];
        if (c.size() != 9) return {{"row of " + std::to_string(c.size()) + " cells"}};
        rows.push_back({c[1], c[2], c[5], c[6], c[7], c[8]});
    }
    return rows;
}

TEST_F(TextExportsServer, DataDictionaryListsTheColumnsTheServerReports) {
    // Both names hold characters that mean something in HTML, and the bar would split a Markdown
    // cell.
    const std::string table = "ta<b>&|'\"";
    const std::string view = "vi<&|'";
    // The comment of id holds a literal &amp;, which must be escaped once more on writing;
    // otherwise the parser would turn it into a bare & and the comparison would fail. The line
    // feeds are real ones, so a cell also has to carry a line break.
    run("CREATE TABLE " + name(table) +
        " (id INT PRIMARY KEY COMMENT 'key <i>&amp;</i>|''\nnext line',"
        " `na<me>&|` VARCHAR(20) NOT NULL DEFAULT '<d>|&''\\\\' COMMENT 'x',"
        " amount DECIMAL(10,3) DEFAULT 1.5, note TEXT) COMMENT 'the <table>&|''\nsecond'");
    run("CREATE TABLE " + name("plain") + " (a INT)");
    run("CREATE VIEW " + name(view) + " AS SELECT id, `na<me>&|` FROM " + name(table));
    const std::vector<std::string> order{"plain", table, view}; // tables by name, then views

    auto database = std::make_shared<Tavrin::Verdane::MetaModel::MetaDatabase>(db_);
    // The metadata is loaded once and both documents are made from it, so they can be held against
    // the same catalogue rows.
    conn_->adapter()->fill_meta_database(database, true);
    Tavrin::Verdane::Contracts::Data::Configuration cfg{"Title <&>", "1.0 | 'x'", "desc\n<script>", "Org & <co>",
                                                        "https://example.invalid/?a=1&b=\"2\""};
    Tavrin::TestSupport::TempDir dir;

    const std::string page = dir.file("dict.html");
    Documents::HtmlDocument::create()->produce(*database, page, cfg);
    const auto html = Tavrin::TestSupport::parse_html(page, dir);
    EXPECT_EQ(html.title, cfg.title);
    // One index table, then one section for each table and view. This must hold before the loop
    // indexes by i + 1, where the first table and the first row of the index are skipped.
    ASSERT_EQ(html.tables.size(), 1 + order.size());
    ASSERT_EQ(html.tables[0].size(), 1 + order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        const auto& index_row = html.tables[0][i + 1];
        ASSERT_EQ(index_row.size(), 4u);
        EXPECT_EQ(index_row[0], std::to_string(i + 1));
        EXPECT_EQ(index_row[1], db_ + "." + order[i]);
        EXPECT_EQ(index_row[2], i < 2 ? "Data table" : "Data view");
        EXPECT_EQ(html.headings[i + 1], "Table: " + db_ + "." + order[i]);
        EXPECT_EQ(without_length_and_scale(html.tables[i + 1]), server_columns(*conn_, db_, order[i]));
    }
    // Row 2 of the index is the second entry of order, the table with the comment, and cell 3
    // holds that comment.
    EXPECT_EQ(html.tables[0][2][3], "the <table>&|'\nsecond");
    const std::string page_text = Tavrin::TestSupport::file_text(page);
    // Looked for in the raw page, because the parser collects no script tags and would hide an
    // unescaped one from the checks above.
    EXPECT_EQ(page_text.find("<script>"), std::string::npos);
    EXPECT_NE(page_text.find("Org &amp; &lt;co&gt;</a></div></footer></body></html>"), std::string::npos);

    const std::string md = dir.file("dict.md");
    Documents::MarkdownDocument::create()->produce(*database, md, cfg);
    const auto tables = Tavrin::TestSupport::parse_markdown(Tavrin::TestSupport::file_text(md));
    ASSERT_EQ(tables.size(), 1 + order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(tables[0][i + 1][0], std::to_string(i + 1));
        // The same expected rows as for the HTML page. The bars, backslashes and <br> of the
        // Markdown text have been undone by parse_markdown before they get here.
        EXPECT_EQ(without_length_and_scale(tables[i + 1]), server_columns(*conn_, db_, order[i]));
    }
    EXPECT_EQ(tables[0][2][3], "the <table>&|'\nsecond");
}

} // namespace
