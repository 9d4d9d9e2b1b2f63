// Which columns find an edited row again: the primary key, a unique key over NOT NULL columns, or
// every column; and editing refused when the loaded columns cannot find a row.
#include "services/Objects/Content/TableWriter.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tavrin::Objects::Content::default_order;
using Tavrin::Objects::Content::identify_rows;
using Tavrin::Objects::Content::key_column_names;
using Tavrin::Objects::Content::RowIdentity;
using namespace Tavrin::Verdane::MetaModel;
using Kind = RowIdentity::Kind;
using Names = std::vector<std::string>;

namespace {

// A column in short form, which table() turns into a MetaColumn, so that each case can state a
// whole table in one line.
struct Col {
    const char* name;
    bool not_null;
    int primary; // position in the primary key from 1; 0: not in it
};
// An index in short form; kind is handed to the MetaIndex unchanged, and only "UNIQUE" can take
// the place of a primary key.
struct Key {
    const char* kind; // "UNIQUE", "" (plain), "FULLTEXT"
    Names columns;    // as the catalogue writes them
};

// Builds the model in memory with no server behind it. Columns and indexes keep the order of the
// lists, which the cases rely on where every column is the answer: {a, b} comes back although {b,
// a} was loaded.
std::shared_ptr<MetaTable> table(const std::vector<Col>& cols, const std::vector<Key>& keys) {
    auto t = std::make_shared<MetaTable>("db", "db", "t");
    for (const auto& c : cols) {
        auto column = std::make_shared<MetaColumn>(c.name, Tavrin::Providers::Contract::DataType::Int32);
        // A primary key column is NOT NULL even if the case says false, so a Col with primary 1
        // and not_null false cannot make a nullable key.
        column->set_not_null(c.not_null || c.primary > 0);
        column->set_is_primary_key(c.primary > 0);
        column->set_primary_ordinal(static_cast<std::uint8_t>(c.primary));
        t->get_columns()->push_back(column);
    }
    for (const auto& k : keys) {
        auto index = std::make_shared<MetaIndex>();
        index->set_kind(k.kind);
        // Entries go in with their backticks and prefix lengths, so identify_rows has to strip
        // them before it can compare with the bare names in loaded.
        for (const auto& c : k.columns) index->append(c);
        t->get_indexes()->push_back(index);
    }
    return t;
}

} // namespace

TEST(TableWriter, RowsAreFoundByTheWholePrimaryKeyElseANotNullUniqueKeyElseEveryColumn) {
    struct Case {
        const char* name;
        std::vector<Col> cols;
        std::vector<Key> keys;
        Names loaded;
        Kind kind;
        Names columns;
        // Depends on the table alone: the half loaded key still orders by a and b although b is
        // not among the loaded columns.
        const char* order;
    };
    const Case cases[] = {
        // Listed out of key order: the key keeps its own order.
        {"composite primary key", {{"b", true, 2}, {"a", true, 1}, {"v", false, 0}}, {}, {"b", "a", "v"},
         Kind::primary, {"a", "b"}, "`a`, `b`"},
        {"primary key half loaded falls back to a unique key",
         {{"a", true, 1}, {"b", true, 2}, {"c", true, 0}}, {{"UNIQUE", {"`c`"}}}, {"a", "c"}, Kind::unique, {"c"}, "`a`, `b`"},
        {"unique key over NOT NULL columns", {{"id", false, 0}, {"code", true, 0}, {"v", false, 0}},
         {{"", {"`v`"}}, {"UNIQUE", {"`code`(4)", "`id`"}}, {"UNIQUE", {"`code`"}}}, {"id", "code", "v"},
         Kind::unique, {"code"}, "`code`"},
        {"a unique key with a nullable column is no identity", {{"u", false, 0}, {"v", false, 0}},
         {{"UNIQUE", {"`u`"}}}, {"u", "v"}, Kind::all_columns, {"u", "v"}, ""},
        {"keyless table", {{"a", false, 0}, {"b", false, 0}}, {{"FULLTEXT", {"`b`"}}}, {"b", "a"}, Kind::all_columns,
         {"a", "b"}, ""},
        {"keyless table with columns left out", {{"a", false, 0}, {"b", false, 0}}, {}, {"a"}, Kind::none, {}, ""},
        {"key left out of the loaded columns", {{"id", true, 1}, {"v", false, 0}}, {}, {"v"}, Kind::none, {}, "`id`"},
        {"columns unknown", {}, {}, {"a"}, Kind::none, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = table(c.cols, c.keys);
        const auto id = identify_rows(*t, c.loaded);
        EXPECT_EQ(id.kind, c.kind);
        EXPECT_EQ(id.columns, c.columns);
        // The reason is empty exactly when some identity was found, so both directions are
        // checked: a refusal without a reason fails, and so does a reason beside a usable key.
        EXPECT_EQ(id.reason.empty(), c.kind != Kind::none) << "a refusal says why";
        EXPECT_EQ(default_order(*t), c.order);
    }
}

TEST(TableWriter, KeyEntriesGiveTheirColumnNames) {
    // The second entry drops its length and direction, and its doubled backtick becomes one, which
    // leaves b, a backtick and c. An unquoted entry loses its length too: plain(3) gives plain.
    EXPECT_EQ(key_column_names({"`a`", "`b``c`(10) DESC", "`x y`", "plain(3)"}), (Names{"a", "b`c", "x y", "plain"}));
}
