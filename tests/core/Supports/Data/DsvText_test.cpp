// Delimited text written and read back: every awkward cell must come back as it went out (NULL
// apart from ''), under every separator, row end and header setting, and files written elsewhere
// (a byte-order mark, no row end after the last row, CR LF) must read as their rows.
#include "core/Supports/Data/Extractors/DsvExtractor.hpp"
#include "core/Supports/Data/Extractors/DsvText.hpp"
#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "tests/core/Supports/Data/SampleModel.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace Tavrin::Verdane::Supports::Data::Extractors;
using Tavrin::Providers::Contract::ColumnModel;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::TableModel;
using Tavrin::Providers::Contract::ValueObject;
using namespace std::literals;

using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

// Feeds the text whole when piece is 0, otherwise in slices of that many bytes, and collects the
// rows the reader hands to the sink. A NULL field becomes nullopt and an empty string stays "", so
// comparing two Rows tells them apart.
Rows read_all(const DsvSettings& settings, std::string_view text, std::size_t piece = 0) {
    Rows rows;
    DsvReader reader(settings);
    auto sink = [&](const DsvRow& row) {
        std::vector<Cell> cells;
        // The text is copied into the row's own strings, because the collected rows are compared
        // long after the callback has returned.
        for (std::size_t i = 0; i < row.size(); ++i)
            cells.push_back(row.is_null(i) ? std::nullopt : Cell(row.text(i)));
        rows.push_back(std::move(cells));
        return true;
    };
    if (piece == 0) {
        reader.feed(text, sink);
    } else {
        // Pieces of any size: a quote, a CR LF or a mark cut in two must not change anything.
        for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece), sink);
    }
    // A last row without a row end comes out only here: for "id,name\n1,a" the feeds cannot know
    // that "a" is complete. It must therefore follow the last feed, with the same sink.
    reader.finish(sink);
    return rows;
}

// Builds the whole file as one string. A single DsvLine serves all rows, so finish() has to return
// the finished record and leave the line empty for the next one.
std::string write_all(const DsvSettings& settings, const Rows& rows) {
    std::string out;
    DsvLine line(settings);
    for (const auto& row : rows) {
        // Both branches are made the same optional view type, so a missing cell reaches the writer
        // as NULL and not as empty text. The view points into rows, which outlives the call.
        for (const auto& cell : row) line.add(cell ? std::optional<std::string_view>(*cell) : std::nullopt);
        out += line.finish();
    }
    return out;
}

// Several cells clash with one particular setting. Under the separator "||" a bare "|" followed by
// "after" would be written as "|||after", which splits one character too early, and "\\N" and
// "undefined" equal two of the NULL texts tried below.
const std::vector<Cell>& awkward_cells() {
    static const std::vector<Cell> cells{
        std::nullopt, ""s, "\""s, ","s, ";"s, "|"s, "\r"s, "\n"s, "\r\n"s, "\t"s, " edge "s, "\\N"s, "0x41"s,
        "\xC3\xA9"s, "\xF0\x9F\x98\x80"s, "a\"\"b"s, "\"quoted\""s, "NULL"s, "undefined"s, "x,y\r\nz"s,
    };
    return cells;
}

TEST(DsvText, EveryCellSurvivesEverySeparatorRowEndAndNullText) {
    const char* separators[] = {",", ";", "|", "\t", "||"};
    const char* row_ends[] = {"\n", "\r\n", "\r"};
    // With the empty NULL text, a bare empty field means NULL and '' has to be quoted. With the
    // other two, the cell that spells the same word has to be quoted instead.
    const char* null_texts[] = {"", "\\N", "undefined"};
    Rows rows;
    // One cell per row in a two-column file, and all of them in one row.
    for (const auto& cell : awkward_cells()) rows.push_back({cell, "after"s});
    std::vector<Cell> wide = awkward_cells();
    // 5 separators, 3 row ends, 3 NULL texts and 3 piece sizes make 135 combinations. Piece 0 is a
    // single feed, 1 cuts every two-character separator and CR LF in half, and 7 makes the cuts
    // fall at shifting places.
    for (const char* sep : separators)
        for (const char* end : row_ends)
            for (const char* null_text : null_texts)
                for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
                    DsvSettings s;
                    s.separator = sep;
                    s.row_end = end;
                    s.null_text = null_text;
                    SCOPED_TRACE(testing::Message() << "separator " << testing::PrintToString(std::string(sep))
                                                    << " row end " << testing::PrintToString(std::string(end))
                                                    << " null " << null_text << " piece " << piece);
                    EXPECT_EQ(read_all(s, write_all(s, rows), piece), rows);
                    // The same cells side by side put each awkward value next to another one, so a
                    // quote or separator misread in one cell shifts all that follow.
                    EXPECT_EQ(read_all(s, write_all(s, {wide}), piece), Rows{wide});
                }
}

// A round trip would also pass if every field were quoted. This pins the exact bytes: quotes
// appear around '', separators, quotes, line breaks and a leading space, while plain words,
// numbers and NULL stay bare.
TEST(DsvText, WrittenFields) {
    struct Case {
        Cell cell;
        const char* written;
    } cases[] = {
        {std::nullopt, ""},    {""s, "\"\""},           {"a\"b"s, "\"a\"\"b\""},  {"a,b"s, "\"a,b\""},
        {"a\nb"s, "\"a\nb\""}, {"a\rb"s, "\"a\rb\""},   {" a"s, "\" a\""},        {"plain"s, "plain"},
        {"1.5"s, "1.5"},       {"\\N"s, "\\N"},
    };
    // Under the default settings "\\N" is ordinary text and stays bare. The same cell is written
    // again after the loop, once it has become the NULL text, and then needs quotes.
    DsvSettings s;
    for (const auto& c : cases) {
        std::string out;
        append_dsv_field(out, s, c.cell ? std::optional<std::string_view>(*c.cell) : std::nullopt);
        EXPECT_EQ(out, c.written) << testing::PrintToString(c.cell);
    }
    // The null text itself must be quoted, or it would read back as NULL.
    s.null_text = "\\N";
    std::string out;
    append_dsv_field(out, s, "\\N"sv);
    EXPECT_EQ(out, "\"\\N\"");
}

// Every case uses the default settings, so LF, CR LF and CR must all end a row without the row end
// being configured.
TEST(DsvText, ForeignFilesRead) {
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBFid,name\n1,a\n", {{"id"s, "name"s}, {"1"s, "a"s}}},
        {"no last row end", "id,name\n1,a", {{"id"s, "name"s}, {"1"s, "a"s}}},
        {"no last row end after a quote", "1,\"a\"", {{"1"s, "a"s}}},
        {"CR LF is one row end", "1,a\r\n2,b\r\n", {{"1"s, "a"s}, {"2"s, "b"s}}},
        {"CR alone ends a row", "1,a\r2,b\r", {{"1"s, "a"s}, {"2"s, "b"s}}},
        {"quote inside a bare field stays", "ab\"c,d\n", {{"ab\"c"s, "d"s}}},
        {"escaped quote does not swallow rows", "\"x\"\"y\",1\n2,3\n", {{"x\"y"s, "1"s}, {"2"s, "3"s}}},
        {"empty bare field is NULL, quoted is ''", ",\"\"\n", {{std::nullopt, ""s}}},
        {"trailing separator gives a last NULL", "1,\n", {{"1"s, std::nullopt}}},
        {"line break inside quotes", "\"a\r\nb\",c\n", {{"a\r\nb"s, "c"s}}},
    };
    for (const auto& c : cases) {
        // One byte at a time splits the byte-order mark over three feeds and CR LF over two. The
        // reader has to remember what it has seen, or "1,a\r\n2,b\r\n" would give extra rows.
        for (std::size_t piece : {std::size_t(0), std::size_t(1)})
            EXPECT_EQ(read_all(DsvSettings{}, c.text, piece), c.rows) << c.name << " piece " << piece;
    }
}

TEST(DsvText, MalformedInput) {
    // Text after a closing quote marks the record; it still counts as one record.
    DsvReader reader(DsvSettings{});
    // One entry per record, in file order; an empty string stands for a record without a fault.
    std::vector<std::string> faults;
    auto sink = [&](const DsvRow& row) {
        faults.push_back(row.fault());
        return true;
    };
    reader.feed("\"a\"b,c\nd,e\n", sink);
    reader.finish(sink);
    // Stops the test here if the count is wrong, since both entries are read by index next.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_FALSE(faults[0].empty());
    EXPECT_TRUE(faults[1].empty());
    // A quote never closed is an error of the file, not a short row.
    DsvReader open(DsvSettings{});
    // The open quote takes in the line break and "2,3" as cell text. More input could still close
    // it, so the error can be raised only by finish().
    open.feed("1,\"never closed\n2,3\n", sink);
    EXPECT_THROW(open.finish(sink), Tavrin::Error);
}

TEST(DsvText, TrimOnlyUnquotedFields) {
    DsvSettings s;
    s.trim_unquoted = true;
    // "  a  " loses its spaces and the quoted " b " keeps them. The last field is a single space,
    // which trims to an empty bare field and so reads as NULL.
    EXPECT_EQ(read_all(s, "  a  ,\" b \", \n"), (Rows{{"a"s, " b "s, std::nullopt}}));
}

// Takes the cells column by column and names the columns c0, c1 and so on, the names the header
// checks expect. The call inside is qualified because this function has the same name.
std::shared_ptr<TableModel> sample_model(const std::vector<std::pair<DataType, std::vector<Cell>>>& columns) {
    std::vector<Tavrin::TestSupport::SampleColumn> named;
    for (std::size_t c = 0; c < columns.size(); ++c)
        named.push_back({"c" + std::to_string(c), columns[c].first, columns[c].second});
    return Tavrin::TestSupport::sample_model(named);
}

// Binary mode keeps row ends as they are on disk. A file that cannot be opened also gives "", so
// an empty result does not prove that the file exists.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DsvExtractor, ExchangeFormReadsBackAsTheSameValues) {
    // Server text of each type, as a result would hold it.
    const std::vector<std::pair<DataType, std::vector<Cell>>> columns{
        {DataType::Money, {"12345678901234567890123456789012345.123456789012345678901234567890"s, "-0.000000001"s}},
        {DataType::UInt64, {"18446744073709551615"s, "0"s}},
        {DataType::Double, {"0.1"s, "1e-300"s}},
        {DataType::DateTime, {"2024-02-29 23:59:59.123456"s, "0000-00-00 00:00:00"s}},
        {DataType::Time, {"-838:59:59"s, "838:59:59.000001"s}},
        {DataType::Blob, {"a\0\xFF"s, "0x41"s}},
        {DataType::String, {""s, std::nullopt}},
    };
    auto model = sample_model(columns);
    auto extractor = DsvExtractor::create();
    std::string text;
    // The count returned is data rows; the header line is not included.
    ASSERT_EQ(extractor->export_to_text(model, text), 2);
    auto back = extractor->load_from_text(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->get_n_items(), 2u);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        EXPECT_EQ(back->get_columns()[c]->get_name(), "c" + std::to_string(c));
        for (int r = 0; r < 2; ++r) {
            const auto sent = model->get_value_at(static_cast<int>(c), r);
            const auto read = back->get_value_at(static_cast<int>(c), r);
            SCOPED_TRACE(testing::Message() << "column " << c << " row " << r);
            // NULL is compared first, because the text of a NULL value would say nothing about
            // whether NULL survived.
            ASSERT_EQ(read->get_is_null(), sent->get_is_null());
            if (sent->get_is_null()) continue;
            // The value read is parsed again as the type of the column it came from, so both sides
            // are printed by the same type's rules before they are compared.
            const auto again = ValueObject::factory(columns[c].first, read->to_string());
            EXPECT_EQ(again->to_string(), sent->to_string());
        }
    }
}

// Starts from a target that already holds "old", so the expected texts also show that the former
// content is gone.
TEST(DsvExtractor, FileIsReplacedOnlyWhenCompleteAndWrittenWithoutRows) {
    Tavrin::TestSupport::TempDir dir;
    const auto target = dir.path / "out.csv";
    { std::ofstream(target) << "old"; }
    auto extractor = DsvExtractor::create();
    auto empty = sample_model({{DataType::Int32, {}}, {DataType::String, {}}});
    EXPECT_EQ(extractor->export_to_file(empty, target.string()), 0);
    EXPECT_EQ(file_text(target), "c0,c1\n");
    extractor->get_options()["HAS_HEADER"] = "false";
    EXPECT_EQ(extractor->export_to_file(empty, target.string()), 0);
    // Checked apart from the text, since file_text gives "" for a missing file too.
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(file_text(target), "");
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

// The limit counts data rows without the header "n": 500 gives 500 of the 1000 rows, and 0 means
// no limit.
TEST(DsvExtractor, LoadStopsAtTheLimit) {
    Tavrin::TestSupport::TempDir dir;
    const auto path = dir.path / "in.csv";
    {
        // The stream lives in its own block, so it is closed and its buffer written out before the
        // extractor opens the file.
        std::ofstream out(path);
        out << "n\n";
        for (int i = 0; i < 1000; ++i) out << i << '\n';
    }
    auto extractor = DsvExtractor::create();
    extractor->get_options()["FILENAME"] = path.string();
    EXPECT_EQ(extractor->load_from_file(500)->get_n_items(), 500u);
    EXPECT_EQ(extractor->load_from_file(0)->get_n_items(), 1000u);
}

} // namespace
