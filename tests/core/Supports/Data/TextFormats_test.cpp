// The HTML page and the Markdown table give back every name and cell as it went out, whatever it
// holds ("<", "&", "|", backslashes, line breaks, quotes); SQL scripts quote every name and write
// literals that read the same under either escaping mode; every format writes its file, rows or
// none, and only once it is complete.
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Data/Extractors/HtmlExtractor.hpp"
#include "core/Supports/Data/Extractors/SqlExtractors.hpp"
#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "tests/core/Supports/Data/MarkupParse.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace TextFormatsTest {

namespace {

using namespace Tavrin::Verdane::Supports::Data::Extractors;
using Tavrin::Providers::Contract::ColumnModel;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::TableModel;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using namespace std::literals;

using Cell = std::optional<std::string>;
using Tavrin::TestSupport::file_text;
using Tavrin::TestSupport::Grid;

// Builds a model column by column, then row by row. The names and types must be equally long, and
// a row must hold one cell per type, because push_fields gets a bare pointer to the types and only
// the row's own cell count.
std::shared_ptr<TableModel> model_of(const std::vector<std::string>& names, const std::vector<DataType>& types,
                                     const std::vector<std::vector<Cell>>& rows) {
    auto model = TableModel::create();
    for (std::size_t c = 0; c < names.size(); ++c) model->get_columns().push_back(ColumnModel::create_full(names[c], types[c]));
    for (const auto& row : rows) {
        std::vector<std::optional<std::string_view>> fields;
        // The views point into the strings of the row, which outlives the call below. A missing
        // cell goes in as nullopt, so NULL stays distinct from an empty text.
        for (const auto& cell : row) fields.push_back(cell ? std::optional<std::string_view>(*cell) : std::nullopt);
        model->push_fields(types.data(), fields.data(), fields.size());
    }
    return model;
}

// Each name after the first holds a character that would break a format if written raw: a tag and
// an entity for HTML, a pipe and a backslash for Markdown, quotes for both to carry through.
const std::vector<std::string> hostile_names{"id", "<b>&amp;</b>", "a|b", "it's \"q\"", "back\\|slash"};
const std::vector<DataType> hostile_types{DataType::Int32, DataType::String, DataType::String, DataType::String,
                                          DataType::String};
// Some cells look escaped already: "&lt; stays &lt;" must be escaped once more, or a parser would
// return "<". A cell ending in a backslash would otherwise swallow the pipe that closes it in a
// Markdown table.
const std::vector<std::vector<Cell>> hostile_rows{
    {"1"s, "<script>alert(1)</script>"s, "x|y||"s, "line\nbreak"s, "\\"s},
    {"2"s, "&lt; stays &lt;"s, ""s, "crlf\r\nand cr\rend"s, "\\|"s},
    {"3"s, std::nullopt, "tail\\"s, "'\"`"s, "caf\xC3\xA9 | <&>"s},
};

// What the page or table must give back: NULL as an empty cell, line ends as LF.
Grid expected_grid() {
    // The names form row 0 of the grid, so data row n stands at index n.
    Grid grid{hostile_names};
    for (const auto& row : hostile_rows) {
        std::vector<std::string> cells;
        for (const auto& cell : row) {
            std::string text = cell.value_or("");
            // The search resumes at the same position, which now holds LF, so it moves on and
            // ends. Reading one past a final CR is allowed, as a std::string has a null character
            // there. "crlf\r\nand cr\rend" becomes "crlf\nand cr\nend".
            for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos;)
                text.replace(at, text[at + 1] == '\n' ? 2 : 1, "\n");
            cells.push_back(text);
        }
        grid.push_back(cells);
    }
    return grid;
}

TEST(TextFormats, HtmlAndMarkdownGiveBackEveryNameAndCell) {
    Tavrin::TestSupport::TempDir dir;
    const auto model = model_of(hostile_names, hostile_types, hostile_rows);
    // Index 2 is the second data row, after the names and row 1, and index 3 is its fourth cell,
    // the one with CR characters.
    Grid html_expected = expected_grid();
    // The page keeps a lone CR as it is; a parser reads it back.
    html_expected[2][3] = "crlf\r\nand cr\rend";
    const std::string page = dir.file("page.html");
    std::vector<std::string> reported;
    // The export returns the number of rows written and calls back once per row. The total is 3 in
    // each call, and the row number counts from 1, which is why it equals the texts collected so
    // far plus one.
    EXPECT_EQ(HtmlExtractor::create()->export_to_file(
                  model, page, [&](std::uint32_t total, std::uint32_t row, const std::string& text) {
                      EXPECT_EQ(total, 3u);
                      EXPECT_EQ(row, reported.size() + 1);
                      reported.push_back(text);
                  }),
              3);
    const auto parsed = Tavrin::TestSupport::parse_html(page, dir);
    ASSERT_EQ(parsed.tables.size(), 1u);
    EXPECT_EQ(parsed.tables[0], html_expected);
    ASSERT_EQ(reported.size(), 3u);
    // The callback gets the row's finished markup, with its indentation and escapes, not the plain
    // cell texts.
    EXPECT_TRUE(reported[0].starts_with("\t\t\t<tr><td>1</td><td>&lt;script&gt;")) << reported[0];
    const std::string text = file_text(page);
    EXPECT_EQ(text.find("<script>"), std::string::npos);
    EXPECT_TRUE(text.ends_with("</html>"));

    // The same model now goes through Markdown. A heading line, a rule line and three rows make
    // five line ends, so a break inside a cell has to be written without a newline character.
    std::string table;
    EXPECT_EQ(MarkdownExtractor::create()->export_to_text(model, table), 3);
    const auto tables = Tavrin::TestSupport::parse_markdown(table);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0], expected_grid()) << table;
    // One line per row, whatever the cells hold.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5);
}

TEST(TextFormats, MarkdownHeaderAndNull) {
    std::string table;
    MarkdownExtractor::create()->export_to_text(model_of({"id"}, {DataType::Int32}, {{"5"s}, {std::nullopt}}), table);
    // The rule has two dashes more than the name has characters, four for "id", to cover the
    // blanks around it. A NULL cell shrinks to a single blank between the pipes.
    EXPECT_EQ(table, "| id |\n|----|\n| 5 |\n| |\n");
}

TEST(TextFormats, EveryFormatWritesItsFileWithoutRowsAndOnlyWhenComplete) {
    Tavrin::TestSupport::TempDir dir;
    const auto empty = model_of({"id", "name"}, {DataType::Int32, DataType::String}, {});
    struct Case {
        std::shared_ptr<BaseExtractor> extractor;
        std::string expected;
    };
    auto sql = SqlInsertExtractor::create();
    // The SQL extractor takes its table name from this option and throws without it, as the end of
    // this test shows.
    sql->get_options()["TABLENAME"] = "t";
    const std::vector<Case> cases{
        {HtmlExtractor::create(), ""},
        {MarkdownExtractor::create(), "| id | name |\n|----|------|\n"},
        {sql, "SET NAMES utf8mb4;\n"},
    };
    for (const auto& c : cases) {
        // Each extractor names its own extension, so the three cases write three different files.
        // Each starts with old text that the export has to replace, even with no rows.
        const std::string target = dir.file("out." + c.extractor->get_file_extention());
        { std::ofstream(target) << "stale"; }
        EXPECT_EQ(c.extractor->export_to_file(empty, target), 0);
        const std::string text = file_text(target);
        // For HTML the expected text is left empty, and only the end of the table is looked for:
        // it closes right after the heading row.
        if (c.extractor->get_file_extention() == "html") {
            EXPECT_NE(text.find("<tr><th>id</th><th>name</th></tr>\n\t\t</table>"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, c.expected);
        }
    }

    // A script without its table's name fails and leaves the old file.
    const std::string target = dir.file("kept.sql");
    { std::ofstream(target) << "old"; }
    EXPECT_THROW(SqlInsertExtractor::create()->export_to_file(empty, target), Tavrin::Error);
    EXPECT_THROW(SqlUpdateExtractor::create()->export_to_file(empty, target), Tavrin::Error);
    EXPECT_EQ(file_text(target), "old");
    // Three exported files and kept.sql make four entries. A partly written file left behind by
    // one of the failed exports would make it five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 4);
}

TEST(TextFormats, LiteralsReadTheSameUnderEitherEscapingMode) {
    // The two modes differ in how they read a backslash, so a text with one becomes hexadecimal:
    // "a\b" gives the bytes 61 5C 62. The control characters here take the same way, while a
    // single quote is merely doubled. The text with a null character needs the s suffix, or it
    // would end before it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "'plain'"},
        {"it's", "'it''s'"},
        {"\"double\"", "'\"double\"'"},
        {"caf\xC3\xA9", "'caf\xC3\xA9'"},
        {"", "''"},
        {"a\\b", "_utf8mb4 X'615C62'"},
        {"nul\0"s, "_utf8mb4 X'6E756C00'"},
        {"cr\r", "_utf8mb4 X'63720D'"},
        {"tab\t", "_utf8mb4 X'74616209'"},
        {"\x1A", "_utf8mb4 X'1A'"},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(Sql::quote_string(text, Sql::Escapes::either), literal);
}

TEST(TextFormats, SqlScriptsQuoteEveryNameAndFindRowsByTheKey) {
    const auto model = model_of({"id", "na`me", "b"}, {DataType::Int32, DataType::String, DataType::Blob},
                                {{"1"s, "x'y"s, "\x01\xFF"s}, {"2"s, std::nullopt, ""s}});
    auto insert = SqlInsertExtractor::create();
    insert->get_options()["TABLENAME"] = "t`1";
    std::string text;
    EXPECT_EQ(insert->export_to_text(model, text), 2);
    // Backquotes in names and quotes in texts are doubled, the integer stands bare, and the blob
    // is hexadecimal even when empty, which keeps X'' apart from NULL.
    EXPECT_EQ(text, "SET NAMES utf8mb4;\n"
                    "INSERT INTO `t``1`(`id`, `na``me`, `b`) VALUES(1, 'x''y', X'01FF');\n"
                    "INSERT INTO `t``1`(`id`, `na``me`, `b`) VALUES(2, NULL, X'');\n");

    auto update = SqlUpdateExtractor::create();
    update->get_options()["TABLENAME"] = "t";
    update->set_key({"id"});
    EXPECT_EQ(update->export_to_text(model, text), 2);
    // The first line has 18 characters and its line end is at index 18, so a search from 19 finds
    // the end of the second line. The text now starts with the update script, so the export
    // replaced the insert script it held.
    EXPECT_EQ(text.substr(0, text.find('\n', 19)), "SET NAMES utf8mb4;\nUPDATE `t` SET `id`=1, `na``me`='x''y', `b`=X'01FF' WHERE `id`=1;");
    // No key the result holds: every column, one row at most.
    update->set_key({"missing"});
    update->export_to_text(model, text);
    // What follows the second line end is the statement for row 2. Its NULL is matched with IS
    // NULL, since = NULL matches no row, and LIMIT 1 keeps duplicate rows from being changed
    // together.
    EXPECT_EQ(text.substr(text.find('\n', 19) + 1),
              "UPDATE `t` SET `id`=2, `na``me`=NULL, `b`=X'' WHERE `id`=2 AND `na``me` IS NULL AND `b`=X'' LIMIT 1;\n");
}

} // namespace

} // namespace TextFormatsTest
