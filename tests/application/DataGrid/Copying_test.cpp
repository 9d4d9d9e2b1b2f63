// The text forms of copied grid rows over one fixture with NULL, quotes, backslashes, newlines,
// unicode, bytes with a zero byte and the largest BIGINT UNSIGNED; and clipboard text read back.
#include "application/DataGrid/Copying.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueBinary.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

using namespace Tavrin::DataGrid;
using Tavrin::Providers::Contract::ColumnModel;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::TableModel;
using Tavrin::Providers::Contract::TableModelPtr;

namespace {

// The length is given because a string built from the literal alone would stop at the zero byte
// and hold just the first of the three bytes.
const std::string bytes_with_nul("\x01\x00\xFF", 3);

// Row 0 carries the values that are hard to quote, row 1 the NULLs, line breaks and multi-byte
// text. Two columns are both called "name", so a copy form that keys its output by name would lose
// one of them and fail.
struct Fixture {
    TableModelPtr table = TableModel::create();
    // Each entry pairs a row with the row as it was loaded. The second half is null here because
    // nothing has been edited; EditedRowIsFoundByWhatWasLoaded fills it with a clone.
    Copying::Rows rows;

    Fixture() {
        const std::pair<const char*, DataType> columns[] = {
            {"id", DataType::UInt64}, {"name", DataType::String}, {"price", DataType::Money},
            {"data", DataType::Blob}, {"ok", DataType::Int8},     {"name", DataType::String},
        };
        std::vector<DataType> types;
        for (const auto& [name, type] : columns) {
            table->get_columns().push_back(ColumnModel::create_full(name, type));
            types.push_back(type);
        }
        using F = std::optional<std::string_view>;
        // The blob converts to a view through the string's own size, so its zero byte survives.
        // The other cells are plain literals, measured up to their terminator.
        const std::vector<std::vector<F>> data = {
            {"18446744073709551615", "O'Brien \"q\" \\ back", "12345678901234567890.123456789", bytes_with_nul, "1", "a\tb"},
            {"7", std::nullopt, "-0.50", std::nullopt, "0", "line1\nline2\r\nzß€😀"},
        };
        // Types and fields go in as bare pointers with one shared count, so both must hold one
        // entry for each column, six here, in column order.
        for (const auto& row : data) table->push_fields(types.data(), row.data(), row.size());
        for (std::size_t i = 0; i < table->get_n_items(); ++i) rows.push_back({table->get_item(i), nullptr});
    }
};

} // namespace

// Keyed statements put only the key into WHERE and carry no LIMIT. With no key, or with a key name
// that matches no column, WHERE lists the columns and LIMIT 1 is added, since equal rows could
// otherwise be hit together.
TEST(Copying, StatementsQuoteNamesAndValuesAndNeverGoOutKeyless) {
    Fixture f;
    const auto& cols = f.table->get_columns();
    const std::vector<std::string> no_key;
    struct Case {
        std::string text;
        std::vector<std::string> lines; // each statement, in order
    };
    const Case cases[] = {
        {Copying::as_sql_insert("shop", "item", cols, {f.rows[1]}),
         {"INSERT INTO `shop`.`item`(`id`, `name`, `price`, `data`, `ok`, `name`) VALUES(7, NULL, -0.50, NULL, 0, "
          "'line1\\nline2\\r\\nzß€😀');"}},
        {Copying::as_sql_update("shop", "item", cols, {f.rows[1]}, {"id"}),
         {"UPDATE `shop`.`item` SET `id`=7, `name`=NULL, `price`=-0.50, `data`=NULL, `ok`=0, "
          "`name`='line1\\nline2\\r\\nzß€😀' WHERE `id`=7;"}},
        {Copying::as_sql_delete("shop", "item", cols, {f.rows[1]}, {"id"}), {"DELETE FROM `shop`.`item` WHERE `id`=7;"}},
    };
    for (const auto& c : cases) {
        std::string expected;
        // Every statement ends in a newline, the last one included, so the expected text is joined
        // the same way.
        for (const auto& l : c.lines) expected += l + "\n";
        EXPECT_EQ(c.text, expected);
    }
    // Without a key every column identifies the row and one row at most is touched.
    for (const auto& text : {Copying::as_sql_update("shop", "item", cols, f.rows, no_key),
                             Copying::as_sql_delete("shop", "item", cols, f.rows, no_key),
                             Copying::as_sql_delete("shop", "item", cols, f.rows, {"no_such_column"})}) {
        SCOPED_TRACE(text);
        // Row 0 in WHERE form: quotes and backslashes get a backslash, the numbers stand bare with
        // all their digits, and the blob becomes a hexadecimal literal.
        EXPECT_NE(text.find("WHERE `id`=18446744073709551615 AND `name`='O\\'Brien \\\"q\\\" \\\\ back' AND "
                            "`price`=12345678901234567890.123456789 AND `data`=X'0100FF'"),
                  std::string::npos);
        // Row 1 has a NULL name. In SQL a comparison with = NULL is not true for any row, so the
        // condition has to be IS NULL to find it.
        EXPECT_NE(text.find("`name` IS NULL"), std::string::npos);
        // The inner find gives the end of the first statement and + 2 steps past it. The next end
        // must then be the last two characters of the text, which rules out both one statement and
        // three.
        EXPECT_EQ(text.find(";\n", text.find(";\n") + 2), text.size() - 2); // two statements
        // No fixture value holds a semicolon, so each one found closes a statement, and the eight
        // characters before it must be the limit. The ++at moves past the match; without it the
        // same semicolon would be found forever.
        for (std::size_t at = 0; (at = text.find(';', at)) != std::string::npos; ++at)
            EXPECT_EQ(text.compare(at - 8, 8, " LIMIT 1"), 0);
    }
}

TEST(Copying, EditedRowIsFoundByWhatWasLoaded) {
    Fixture f;
    // The clone is taken before the edit because set_value_at changes the row in place, after
    // which the old id 7 could no longer be read from it.
    auto loaded = f.rows[1].row->clone();
    f.rows[1].row->set_value_at(0, Tavrin::Providers::Contract::ValueObject::factory(DataType::UInt64, "8"));
    // SET takes the edited row (id 8) while WHERE takes the loaded one (id 7), as the database
    // still holds 7. The empty schema name leaves the table without a qualifier.
    const auto text = Copying::as_sql_update("", "item", f.table->get_columns(), {{f.rows[1].row, loaded}}, {"id"});
    // rfind with position 0 can match only at the start, so this is a "starts with" check.
    EXPECT_EQ(text.rfind("UPDATE `item` SET `id`=8, ", 0), 0u);
    EXPECT_NE(text.find(" WHERE `id`=7;"), std::string::npos);
}

// A parsed nlohmann object keeps one value for each key, so the second "name" would hide the
// first. The parse callback sees the members one at a time and gathers them in order, duplicates
// included.
TEST(Copying, JsonKeepsExactNumbersDuplicateNamesAndBytes) {
    Fixture f;
    const auto text = Copying::as_json(f.table->get_columns(), f.rows);
    // Parsed member by member, so that both "name" members are seen.
    std::vector<std::vector<std::pair<std::string, nlohmann::json>>> objects;
    // The outer array is depth 0, a row's object starts at depth 1, and its keys and values arrive
    // at depth 2. Each object start opens a new list, to which the following values are added.
    auto parsed = nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // A key and its value arrive in separate calls, so the key has to outlive the call that
        // delivered it.
        static std::string key;
        if (depth == 1 && event == nlohmann::json::parse_event_t::object_start) objects.emplace_back();
        if (depth == 2 && event == nlohmann::json::parse_event_t::key) key = parsed.get<std::string>();
        if (depth == 2 && event == nlohmann::json::parse_event_t::value) objects.back().emplace_back(key, parsed);
        return true;
    });
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_EQ(objects[0].size(), 6u);
    // This is 2^64 - 1: too large for a signed 64-bit integer, and a double would round it to
    // 2^64.
    EXPECT_EQ(objects[0][0].second.get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(objects[0][1].second, "O'Brien \"q\" \\ back");
    // The raw text is searched because the parser itself would turn this number into a double.
    EXPECT_NE(text.find("12345678901234567890.123456789"), std::string::npos); // not rounded through a double
    // The blob is written as hexadecimal digits without a prefix, since a JSON string holds
    // Unicode text and the byte FF is not valid UTF-8.
    EXPECT_EQ(objects[0][3].second, "0100FF");
    EXPECT_EQ(objects[0][5], (std::pair<std::string, nlohmann::json>("name", "a\tb")));
    EXPECT_TRUE(objects[1][1].second.is_null());
    EXPECT_EQ(objects[1][5].second, "line1\nline2\r\nzß€😀");

    // One row: an object; no row: nothing.
    EXPECT_TRUE(nlohmann::json::parse(Copying::as_json(f.table->get_columns(), {f.rows[0]})).is_object());
    EXPECT_EQ(Copying::as_json(f.table->get_columns(), {}), "");
}

// Each form escapes what its own quotes require. The PHP strings are single-quoted, so ' and the
// backslash are escaped while " and the tab stand as they are; the Lua strings are double-quoted,
// so " is escaped and ' is not.
TEST(Copying, CodeFormsEscapeTheirStrings) {
    Fixture f;
    const auto& cols = f.table->get_columns();
    const auto php = Copying::as_array(cols, {f.rows[0]});
    EXPECT_EQ(php, "array(\n"
                   "\t'id' => 18446744073709551615,\n"
                   "\t'name' => 'O\\'Brien \"q\" \\\\ back',\n"
                   "\t'price' => 12345678901234567890.123456789,\n"
                   "\t'data' => hex2bin('0100FF'),\n"
                   "\t'ok' => 1,\n"
                   "\t'name' => 'a\tb'\n"
                   ")\n");
    // Several rows become a table indexed from 1, as Lua counts, with the column names as keys
    // inside each row.
    const auto lua = Copying::as_table(cols, f.rows);
    EXPECT_NE(lua.find("\t[1] = {\n\t\tid = 18446744073709551615,\n\t\tname = \"O'Brien \\\"q\\\" \\\\ back\","),
              std::string::npos);
    EXPECT_NE(lua.find("\t\tdata = \"\\x01\\x00\\xFF\","), std::string::npos);
    EXPECT_NE(lua.find("\t\tname = nil,"), std::string::npos);
    // Matching through to the closing braces also shows that neither the last member nor the last
    // row is followed by a comma.
    EXPECT_NE(lua.find("\t\tname = \"line1\\nline2\\r\\nzß€😀\"\n\t}\n}\n"), std::string::npos);
    // No rows still give a complete empty literal in both code forms, unlike JSON, where no rows
    // give empty text.
    EXPECT_EQ(Copying::as_array(cols, {}), "array(\n)\n");
    EXPECT_EQ(Copying::as_table(cols, {}), "{\n}\n");
}

TEST(Copying, DelimitedAndPlainText) {
    Fixture f;
    const auto& cols = f.table->get_columns();
    struct Case {
        std::string text;
        std::string expected;
    };
    // Builds a one-row table with columns named a, b, c and so on from type and text pairs; a null
    // pointer becomes a NULL cell. The table is returned beside its rows because the copy calls
    // need its columns.
    auto one = [&](std::vector<std::pair<DataType, const char*>> values) {
        auto t = TableModel::create();
        std::vector<DataType> types;
        std::vector<std::optional<std::string_view>> fields;
        char name = 'a';
        for (auto& [type, v] : values) {
            t->get_columns().push_back(ColumnModel::create_full(std::string(1, name++), type));
            types.push_back(type);
            fields.push_back(v ? std::optional<std::string_view>(v) : std::nullopt);
        }
        t->push_fields(types.data(), fields.data(), fields.size());
        return std::make_pair(t, Copying::Rows{{t->get_item(0), nullptr}});
    };
    auto [t1, r1] = one({{DataType::Int32, "1"}, {DataType::Int32, "2"}});
    auto [t2, r2] = one({{DataType::String, "a,b"}, {DataType::String, "x\ty"}, {DataType::String, nullptr}});
    auto [t3, r3] = one({{DataType::String, "é"}, {DataType::String, "l1\nl2"}});
    // What is escaped depends on the separator. With a comma, "a,b" is quoted, the tab stays raw
    // and NULL is an empty field; with a tab, the comma stays raw, the tab becomes a backslash and
    // t, and NULL becomes \N. The header alone and the plain text end without a newline. In plain
    // text é, the bytes C3 A9, appears as the octal escapes 303 and 251.
    const Case cases[] = {
        {Copying::as_dsv(t1->get_columns(), r1, "\t", DataAction::ColumnData), "a\tb\n1\t2\n"},
        {Copying::as_dsv(t1->get_columns(), r1, "\t", DataAction::ColumnOnly), "a\tb"},
        {Copying::as_dsv(t2->get_columns(), r2, ",", DataAction::DataOnly), "\"a,b\",x\ty,\n"},
        {Copying::as_dsv(t2->get_columns(), r2, "\t", DataAction::DataOnly), "a,b\tx\\ty\t\\N\n"},
        {Copying::as_text(t3->get_columns(), r3), "\\303\\251\tl1\\nl2"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
    (void)cols;
}

TEST(Copying, TabSeparatedTextReadsBackCellForCell) {
    Fixture f;
    const auto& cols = f.table->get_columns();
    for (auto action : {DataAction::DataOnly, DataAction::ColumnData}) {
        auto text = Copying::as_dsv(cols, f.rows, "\t", action);
        auto rows = Copying::parse_rows(text);
        // With ColumnData the first parsed row holds the column names, so data row r is found at r
        // + 1.
        const std::size_t first = action == DataAction::ColumnData ? 1 : 0;
        ASSERT_EQ(rows.size(), f.rows.size() + first); // the final newline makes no row
        for (std::size_t r = 0; r < f.rows.size(); ++r)
            for (std::size_t c = 0; c < cols.size(); ++c) {
                auto v = f.rows[r].row->get_value_at(static_cast<int>(c));
                // An absent value here stands for NULL. For a cell that should hold text, "<null>"
                // takes its place below, so a value lost as NULL fails with a readable message.
                const auto& cell = rows[r + first][c];
                if (v->get_is_null()) EXPECT_FALSE(cell.has_value());
                else EXPECT_EQ(cell.value_or("<null>"), v->to_string()) << r << "," << c;
            }
    }
    // Carriage returns of a Windows clipboard go; a missing final newline changes nothing.
    EXPECT_EQ(Copying::parse_rows("a\tb\r\nc\r\n"), Copying::parse_rows("a\tb\nc"));
    // The comparison above would also hold if both texts were parsed wrongly in the same way, so
    // the count is checked as well.
    EXPECT_EQ(Copying::parse_rows("a\tb\r\nc\r\n").size(), 2u);
    EXPECT_TRUE(Copying::parse_rows("").empty());
}

namespace {

// A strict reader of comma separated values (RFC 4180, LF or CRLF line ends): a quoted field may
// hold anything with its quotes doubled, an unquoted one neither a quote nor a line break. An
// unquoted empty field reads as NULL, a quoted one as empty text. Anything else fails the test.
std::vector<std::vector<std::optional<std::string>>> read_csv(std::string_view text) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::size_t at = 0;
    // Each pass reads one record. A line break at the very end moves at to the end of the text, so
    // it does not start another row.
    while (at < text.size()) {
        auto& row = rows.emplace_back();
        while (true) {
            std::string field;
            // Kept apart from the text because, once read, a quoted empty field and a bare empty
            // one both leave an empty string, and only this flag tells empty text from NULL.
            bool quoted = false;
            if (at < text.size() && text[at] == '"') {
                quoted = true;
                for (++at;; ++at) {
                    if (at >= text.size()) {
                        ADD_FAILURE() << "unterminated quoted field";
                        return rows;
                    }
                    if (text[at] == '"') {
                        // A doubled quote stands for one: "a""b" in the file gives a"b. The second
                        // quote is skipped here and the loop's own ++at moves on to the b.
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            ++at;
                        } else {
                            // Steps past the closing quote so that at stands on the comma or line
                            // break, where an unquoted field also leaves it.
                            ++at;
                            break;
                        }
                    } else {
                        field += text[at];
                    }
                }
            } else {
                while (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r') {
                    if (text[at] == '"') ADD_FAILURE() << "quote inside an unquoted field at " << at;
                    field += text[at++];
                }
            }
            row.push_back(quoted || !field.empty() ? std::optional<std::string>(field) : std::nullopt);
            // The text may end right after a field. After a trailing comma the loop comes round
            // once more, adds an empty field as NULL and then leaves here.
            if (at >= text.size()) return rows;
            if (text[at] == ',') {
                ++at;
                continue;
            }
            if (text.compare(at, 2, "\r\n") == 0) at += 2;
            else if (text[at] == '\n') ++at;
            else ADD_FAILURE() << "text after a field at " << at;
            break;
        }
    }
    return rows;
}

} // namespace

TEST(Copying, CommaSeparatedValuesReadBackCellForCell) {
    using V = std::optional<std::string>;
    // Each value stands in a column of its own between two plain ones, so a field that spills
    // (an unquoted comma or line break) shifts the columns after it.
    const std::pair<const char*, V> values[] = {
        {"comma", "a,b"},
        {"quote", "say \"hi\""},
        {"only quotes", "\"\""},
        {"line feed", "l1\nl2"},
        {"carriage return", "l1\rl2"},
        {"crlf", "l1\r\nl2,\"x\"\r\n"},
        {"empty text", ""},
        {"null", std::nullopt},
        {"backslash", "C:\\dir\\"},
        {"tab", "x\ty"},
        {"spaces", "  padded  "},
        {"text reading NULL", "NULL"},
        {"unicode", "zß€😀"},
    };
    auto table = TableModel::create();
    std::vector<DataType> types;
    std::vector<std::optional<std::string_view>> fields;
    for (const auto& [name, value] : values) {
        for (const char* column : {"before", name, "after"}) {
            table->get_columns().push_back(ColumnModel::create_full(column, DataType::String));
            types.push_back(DataType::String);
        }
        fields.emplace_back("1");
        // The view points into values, which lives to the end of the test, so it is still valid
        // when the rows are pushed below.
        fields.push_back(value ? std::optional<std::string_view>(*value) : std::nullopt);
        fields.emplace_back("2");
    }
    // The same row is pushed twice so that row boundaries are tested too: a line break leaking out
    // of the first row would change the number of records.
    table->push_fields(types.data(), fields.data(), fields.size());
    table->push_fields(types.data(), fields.data(), fields.size());
    const Copying::Rows rows{{table->get_item(0), nullptr}, {table->get_item(1), nullptr}};

    const auto parsed = read_csv(Copying::as_dsv(table->get_columns(), rows, ",", DataAction::ColumnData));
    ASSERT_EQ(parsed.size(), 3u); // the header and two rows
    for (const auto& row : parsed) ASSERT_EQ(row.size(), fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
        // Three columns belong to each value, so c / 3 names the case. Column 22, for example, is
        // the middle column of values[7], "null".
        SCOPED_TRACE(values[c / 3].first);
        EXPECT_EQ(parsed[0][c], V(table->get_columns()[c]->get_name()));
        for (std::size_t r = 1; r < 3; ++r) EXPECT_EQ(parsed[r][c], fields[c] ? V(std::string(*fields[c])) : V());
    }

    // The header alone ends without a newline, and names are quoted as values are.
    auto named = TableModel::create();
    named->get_columns().push_back(ColumnModel::create_full("a,b", DataType::String));
    named->get_columns().push_back(ColumnModel::create_full("c", DataType::String));
    EXPECT_EQ(Copying::as_dsv(named->get_columns(), {}, ",", DataAction::ColumnOnly), "\"a,b\",c");
}

// Bytes are copied in the grid's text form for them, as the tab-separated copy writes them: the
// bytes themselves when they are UTF-8 text without a zero byte, else "0x" and hexadecimal (also
// for text that would read as that form). Read back from the CSV they give the same bytes.
TEST(Copying, CommaSeparatedBytesReadBackByteForByte) {
    using Tavrin::Providers::Contract::ValueBinary;
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::optional<std::string> field; // as a CSV reader gives it
    };
    // In "caf\xE9" the last byte opens a UTF-8 sequence that nothing completes, so the whole field
    // turns hexadecimal. The text "0x41" is written as its four bytes 30 78 34 31; left as it is,
    // it would read back as the single byte 41.
    const Case cases[] = {
        {"zero and high bytes", std::string("\x01\x00\xFF", 3), "0x0100FF"},
        {"invalid UTF-8", std::string("caf\xE9"), "0x636166E9"},
        {"text with a comma and a line break", std::string("a,b\r\nc\"d"), "a,b\r\nc\"d"},
        {"UTF-8 text", std::string("zß€"), "zß€"},
        {"text that reads as the hexadecimal form", std::string("0x41"), "0x30783431"},
        {"no bytes", std::string(), ""},
        {"null", std::nullopt, std::nullopt},
    };
    for (const DataType type : {DataType::Binary, DataType::Blob}) {
        auto table = TableModel::create();
        std::vector<DataType> types;
        std::vector<std::optional<std::string_view>> fields;
        for (const auto& c : cases) {
            for (const char* column : {"before", c.name, "after"}) {
                table->get_columns().push_back(ColumnModel::create_full(column, type));
                types.push_back(type);
            }
            fields.emplace_back("1");
            fields.push_back(c.bytes ? std::optional<std::string_view>(*c.bytes) : std::nullopt);
            fields.emplace_back("2");
        }
        table->push_fields(types.data(), fields.data(), fields.size());
        const Copying::Rows rows{{table->get_item(0), nullptr}};
        const auto csv = read_csv(Copying::as_dsv(table->get_columns(), rows, ",", DataAction::DataOnly));
        const auto tsv = Copying::parse_rows(Copying::as_dsv(table->get_columns(), rows, "\t", DataAction::DataOnly));
        ASSERT_EQ(csv.size(), 1u);
        ASSERT_EQ(csv[0].size(), fields.size());
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            // The value sits between its two neighbours, so case i is at 3 * i + 1; case 3, "UTF-8
            // text", is field 10.
            const auto& field = csv[0][3 * i + 1];
            EXPECT_EQ(field, c.field);
            EXPECT_EQ(field, tsv[0][3 * i + 1]) << "the same text as the tab-separated copy";
            // The NULL case has no bytes to compare and is settled by the field checks above.
            if (field && c.bytes) {
                const auto back = ValueBinary::parse(*field);
                EXPECT_EQ(std::string(back.begin(), back.end()), *c.bytes);
            }
        }
    }
}
