/*
 * Exercises a result table that is filled with server bytes and hands out value objects and row
 * handles on request. loaded_table() pushes fields as a driver would, row_of() makes rows that
 * belong to no table, and Recorder notes the change signals. The tests follow a row through its
 * life: loaded, read, edited, marked, moved by inserts, removed, and still readable after its
 * table is gone. Smaller tests cover cloned rows and the other result classes, and the last one
 * prints the memory and time a large load takes.
 */
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueInt32.hpp"
#include "Providers/Contract/ValueNull.hpp"
#include "Providers/Contract/ValueString.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <tuple>

using namespace Tavrin::Providers::Contract;

namespace {

using Change = std::tuple<unsigned, unsigned, unsigned>;

// Keeps each signal as position, rows removed and rows added. The handler captures this, so a
// recorder must stay at its address for as long as the table may signal.
struct Recorder {
    std::vector<Change> changes;
    explicit Recorder(TableModel& t) {
        t.signal_items_changed().connect([this](unsigned p, unsigned r, unsigned a) { changes.emplace_back(p, r, a); });
    }
};

// The row belongs to no table yet, which is what insert and append require.
RowModelPtr row_of(std::initializer_list<int> ints) {
    auto r = RowModel::create();
    for (int i : ints) r->append_value(std::make_shared<ValueInt32>(i));
    return r;
}

// A table as the driver fills it: columns int32 and string, rows from server bytes.
TableModelPtr loaded_table(int rows) {
    auto t = TableModel::create_with_types({DataType::Int32, DataType::String});
    const DataType types[] = {DataType::Int32, DataType::String};
    // The views point into n and s, which die at the end of each round, so push_fields has to take
    // the bytes over before it returns. Row 1 ends up as the integer 1 and the text "row 1".
    for (int i = 0; i < rows; ++i) {
        std::string n = std::to_string(i);
        std::string s = "row " + n;
        std::optional<std::string_view> fields[] = {std::string_view(n), std::string_view(s)};
        t->push_fields(types, fields, 2);
    }
    return t;
}

std::string text_at(const TableModel& t, int c, int r) {
    auto v = t.get_value_at(c, r);
    return v ? v->to_string() : "<none>";
}

} // namespace

TEST(TableModel, CompactRowsGiveTheirValuesOnDemand) {
    auto t = TableModel::create_with_types({DataType::Int32, DataType::String, DataType::String});
    const DataType types[] = {DataType::Int32, DataType::String, DataType::String};
    // The length is given because the literal alone would end at the NUL and leave just "a".
    std::string with_nul("a\0b", 3);
    std::optional<std::string_view> fields[] = {std::string_view("-42"), std::nullopt, std::string_view(with_nul)};
    t->push_fields(types, fields, 3);

    ASSERT_EQ(t->get_n_items(), 1u);
    EXPECT_EQ(t->get_value_at(0, 0)->get_data_type(), DataType::Int32);
    EXPECT_EQ(text_at(*t, 0, 0), "-42");
    // A NULL cell still yields a value object that reports itself as null; a null pointer is kept
    // for positions outside the table, as the loop below checks.
    EXPECT_TRUE(t->get_value_at(1, 0)->get_is_null());
    EXPECT_EQ(text_at(*t, 2, 0), with_nul);
    for (auto [c, r] : std::vector<std::pair<int, int>>{{3, 0}, {-1, 0}, {0, -1}, {0, 1}})
        EXPECT_EQ(t->get_value_at(c, r), nullptr) << c << "," << r;

    // The handle is held in row while the same item is asked for again, and both must be one
    // object.
    auto row = t->get_item(0);
    EXPECT_EQ(row, t->get_item(0)) << "a held row keeps its identity";
    EXPECT_EQ(row->get_n_items(), 3u);
    EXPECT_EQ(t->get_item(1), nullptr);
}

// A row read in one pass gives each cell as a visit of that cell alone does: server bytes (NULL
// and embedded NUL bytes included), a row turned into objects by an edit, and nothing past the end.
TEST(TableModel, VisitRowGivesEachCellAsVisitColumnDoes) {
    auto t = TableModel::create_with_types({DataType::Int32, DataType::String, DataType::String, DataType::String});
    const DataType types[] = {DataType::Int32, DataType::String, DataType::String, DataType::String};
    const std::string with_nul("a\0b", 3);
    // Holds both a NULL and an empty string, which must stay distinguishable.
    std::optional<std::string_view> first[] = {std::string_view("-42"), std::nullopt, std::string_view(with_nul),
                                               std::string_view("")};
    std::optional<std::string_view> second[] = {std::string_view("7"), std::string_view("x"), std::nullopt,
                                                std::string_view("last")};
    t->push_fields(types, first, 4);
    t->push_fields(types, second, 4);
    t->push_fields(types, first, 2); // a shorter row
    // The arguments are column, then row: this replaces the NULL in column 2 of the second row,
    // and its three other cells must keep their text.
    t->set_value_at(2, 1, std::make_shared<ValueString>("edited")); // the second row holds objects now

    using Cell = std::optional<std::string>;
    // Copies the bytes into a string of its own, so what is kept does not depend on how long the
    // view lasts, and a NULL stays apart from "".
    const auto as_cell = [](std::optional<std::string_view> bytes) { return bytes ? Cell(std::string(*bytes)) : Cell(); };
    // The short row is expected to give two cells, not four padded ones, and row 3, one past the
    // end, none at all.
    const std::vector<std::pair<std::size_t, std::vector<Cell>>> cases{
        {0, {"-42", std::nullopt, with_nul, ""}},
        {1, {"7", "x", "edited", "last"}},
        {2, {"-42", std::nullopt}},
        {3, {}},
    };
    for (const auto& [row, expected] : cases) {
        std::vector<Cell> seen;
        std::vector<bool> held;
        t->visit_row(row, [&](std::size_t column, std::optional<std::string_view> bytes, bool from_server) {
            // The number of cells seen so far is the column due next, so a skipped, repeated or
            // reordered column fails here.
            EXPECT_EQ(column, seen.size()) << "row " << row << ": columns in order";
            seen.push_back(as_cell(bytes));
            held.push_back(from_server);
        });
        EXPECT_EQ(seen, expected) << "row " << row;
        // Goes by the cells actually visited, so the short row is compared on its two columns and
        // the missing row on none.
        for (std::size_t column = 0; column < seen.size(); ++column) {
            t->visit_column(static_cast<int>(column), row, 1, [&](std::optional<std::string_view> bytes, bool from_server) {
                EXPECT_EQ(as_cell(bytes), seen[column]) << "row " << row << ", column " << column;
                EXPECT_EQ(from_server, held[column]) << "row " << row << ", column " << column;
            });
        }
    }
}

TEST(TableModel, SetValueKeepsTheObjectAndReachesTheRow) {
    auto t = loaded_table(3);
    // Taken before the edit, so the handle must follow changes made through the table.
    auto row = t->get_item(1);
    auto v = std::make_shared<ValueString>("edited");
    t->set_value_at(1, 1, v);
    // Compares pointers: the table must give back the very object it was handed, not an equal
    // copy.
    EXPECT_EQ(t->get_value_at(1, 1), v);
    EXPECT_EQ(row->get_value_at(1), v);
    EXPECT_EQ(text_at(*t, 0, 1), "1") << "the other cells of the row survive";

    auto w = std::make_shared<ValueInt32>(7);
    // The same link the other way round: an edit through the row shows in the table.
    row->set_value_at(0, w);
    EXPECT_EQ(t->get_value_at(0, 1), w);
    // Outside the row or no value: refused, nothing changes.
    row->set_value_at(2, w);
    t->set_value_at(0, 9, w);
    EXPECT_EQ(row->get_n_items(), 2u);
}

TEST(TableModel, ItemsChangedSequence) {
    auto t = loaded_table(3);
    Recorder rec(*t);

    // Position -1 means at the end, so with three rows loaded the new row lands at 3.
    EXPECT_EQ(t->insert(-1, row_of({9, 9})), 3);
    EXPECT_EQ(t->insert(0, row_of({8, 8})), 0);
    EXPECT_EQ(t->append(row_of({7, 7})), 5);
    std::size_t pos = 99;
    // The table has six rows by now, so the new one goes to 6. The 99 in pos shows that create_row
    // really wrote it.
    auto created = t->create_row(&pos);
    EXPECT_EQ(pos, 6u);
    auto outsider = row_of({1, 1});
    t->delete_row(outsider); // not in the table: nothing
    // Seven rows occupy 0 to 6, so 7 is just past the end and nothing is removed.
    EXPECT_EQ(t->delete_at(7), nullptr);
    // The row inserted at 0 pushed the loaded rows up by one, which is why "0" is found at 1.
    auto removed = t->delete_at(1); // the loaded row "0"
    ASSERT_NE(removed, nullptr);
    t->delete_row(created);
    t->update_row_version(0, DataVersion::Update);
    t->clear(false);
    t->clear(true);

    // The refused deletions and the version change leave no entry. The created row moved from 6 to
    // 5 after the removal at 1, hence {5, 1, 0}. Clearing the remaining five rows gives {0, 5, 0},
    // and clearing the empty table still signals, with {0, 0, 0}.
    const std::vector<Change> expected = {
        {3, 0, 1}, {0, 0, 1}, {5, 0, 1}, {6, 0, 1}, {1, 1, 0}, {5, 1, 0}, {0, 5, 0}, {0, 0, 0},
    };
    EXPECT_EQ(rec.changes, expected);

    // A removed row holds its values again, outside any table.
    EXPECT_FALSE(removed->is_attached());
    EXPECT_EQ(removed->get_value_at(0)->to_string(), "0");
    EXPECT_EQ(removed->get_value_at(1)->to_string(), "row 0");
    EXPECT_TRUE(t->get_columns().empty());
}

TEST(TableModel, ClearKeepsOrDropsColumns) {
    auto t = loaded_table(2);
    auto held = t->get_item(1);
    t->clear(false);
    EXPECT_EQ(t->get_n_items(), 0u);
    EXPECT_EQ(t->get_columns().size(), 2u);
    // The handle was taken before the clear, and its row must still give its values after the
    // table has dropped it.
    EXPECT_EQ(held->get_value_at(1)->to_string(), "row 1");
    t->clear(true);
    EXPECT_TRUE(t->get_columns().empty());
}

TEST(TableModel, RowAlreadyInATableIsRefused) {
    auto t = loaded_table(1);
    auto other = loaded_table(1);
    auto row = t->get_item(0);
    // A row can belong to one table at a time. -1 is the refusal, for another table here and for
    // the row's own table on the next line.
    EXPECT_EQ(other->append(row), -1);
    EXPECT_EQ(t->insert(0, row), -1);
    EXPECT_EQ(t->get_n_items(), 1u);
    EXPECT_EQ(other->get_n_items(), 1u);
}

TEST(TableModel, RowsSurviveGrowthLargeFieldsAndTheirTable) {
    auto t = TableModel::create_with_types({DataType::String});
    const DataType types[] = {DataType::String};
    // 5 << 20 is 5,242,880 bytes in a single field.
    const std::string big(5u << 20, 'x'); // larger than any arena block
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) texts.push_back(i == 7 ? big : "r" + std::to_string(i));
    for (const auto& s : texts) {
        std::optional<std::string_view> f[] = {std::string_view(s)};
        t->push_fields(types, f, 1);
    }
    auto held = t->get_item(19999);
    // Looks at the large field at 7, its neighbour at 8, and rows from the start, middle and end
    // of the growth.
    for (int i : {0, 7, 8, 12345, 19999}) EXPECT_EQ(text_at(*t, 0, i), texts[i]) << i;

    // Rows inserted before a held row move it; the handle still finds its row.
    t->insert(0, row_of({1}));
    t->insert(5, row_of({2}));
    EXPECT_EQ(held->get_value_at(0)->to_string(), "r19999");
    // Two rows were inserted before it, so 19999 has become 20001, and the table must still return
    // the same handle.
    EXPECT_EQ(t->get_item(20001), held);

    // A held row outlives its table.
    t.reset();
    EXPECT_EQ(held->get_value_at(0)->to_string(), "r19999");
}

// Change marks as the grid records edits: (how the row got there, its mark, the edit) -> outcome.
TEST(TableModel, UpdateRowVersionTransitions) {
    enum class Origin { Loaded, Created };
    struct Case {
        Origin origin;
        DataVersion mark;
        DataVersion edit;
        bool removed;
        DataVersion after;
        std::vector<std::string> notified;
    };
    using V = DataVersion;
    // An Update edit marks an Initial row and leaves other marks alone. A Delete edit takes a row
    // marked Insert out of the table at once, while other rows stay and are marked Delete. Insert,
    // Identical and Initial have no effect as edits on a loaded row. Where the mark does not
    // change, no "version" signal is expected; the removed row keeps its Insert mark.
    const std::vector<Case> cases = {
        {Origin::Loaded, V::Initial, V::Update, false, V::Update, {"version"}},
        {Origin::Loaded, V::Update, V::Update, false, V::Update, {}},
        {Origin::Created, V::Insert, V::Update, false, V::Insert, {}},
        {Origin::Loaded, V::Delete, V::Update, false, V::Delete, {}},
        {Origin::Loaded, V::Identical, V::Update, false, V::Identical, {}},
        {Origin::Created, V::Insert, V::Delete, true, V::Insert, {}},
        {Origin::Loaded, V::Initial, V::Delete, false, V::Delete, {"version"}},
        {Origin::Loaded, V::Update, V::Delete, false, V::Delete, {"version"}},
        {Origin::Loaded, V::Identical, V::Delete, false, V::Delete, {"version"}},
        {Origin::Loaded, V::Delete, V::Delete, false, V::Delete, {}},
        {Origin::Loaded, V::Initial, V::Insert, false, V::Initial, {}},
        {Origin::Loaded, V::Initial, V::Identical, false, V::Initial, {}},
        {Origin::Loaded, V::Initial, V::Initial, false, V::Initial, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.mark) + " + " + to_string(c.edit));
        auto t = loaded_table(2);
        RowModelPtr row;
        if (c.origin == Origin::Created) row = t->create_row();
        else row = t->get_item(1);
        // Set before the handlers are connected, so that preparing the row does not count as a
        // notification.
        row->set_version(c.mark);
        // The two loaded rows are at 0 and 1, so a created row is at 2.
        int pos = c.origin == Origin::Created ? 2 : 1;
        std::vector<std::string> notified;
        row->signal_notify().connect([&](const std::string& n) { notified.push_back(n); });
        // Connected after create_row, whose own insertion would otherwise be recorded.
        Recorder rec(*t);

        t->update_row_version(pos, c.edit);

        EXPECT_EQ(row->get_version(), c.after);
        EXPECT_EQ(notified, c.notified);
        if (c.removed) {
            EXPECT_EQ(rec.changes, (std::vector<Change>{{static_cast<unsigned>(pos), 1, 0}}));
            // The two loaded rows remain; the created one is gone and detached.
            EXPECT_EQ(t->get_n_items(), 2u);
            EXPECT_FALSE(row->is_attached());
        } else {
            // Marking a row, even as deleted, changes no positions, so the list signal stays
            // silent and the row keeps its place.
            EXPECT_TRUE(rec.changes.empty());
            EXPECT_EQ(t->get_item(static_cast<std::size_t>(pos)), row);
        }
    }
    // Outside the table: refused, nothing changes.
    auto t = loaded_table(1);
    Recorder rec(*t);
    // With one row, 1 is just past the end and -1 is not read as the last row.
    t->update_row_version(1, DataVersion::Delete);
    t->update_row_version(-1, DataVersion::Delete);
    EXPECT_TRUE(rec.changes.empty());
    EXPECT_EQ(t->get_item(0)->get_version(), DataVersion::Initial);
}

TEST(TableModel, TemplateRowHoldsTypeDefaultsAndIsNotAdded) {
    auto t = TableModel::create_with_types({DataType::Int32, DataType::String});
    auto row = t->template_row();
    // The row is handed out for its defaults alone: it carries the Insert mark, yet the table
    // stays empty.
    EXPECT_EQ(t->get_n_items(), 0u);
    EXPECT_EQ(row->get_version(), DataVersion::Insert);
    ASSERT_EQ(row->get_n_items(), 2u);
    EXPECT_EQ(row->get_value_at(0)->get_data_type(), DataType::Int32);
    EXPECT_EQ(row->get_value_at(0)->to_string(), "0");
    EXPECT_EQ(row->get_value_at(1)->get_data_type(), DataType::String);
    EXPECT_EQ(row->get_value_at(1)->to_string(), "");
}

TEST(RowModel, CloneIsEqualButIndependent) {
    auto t = loaded_table(1);
    auto loaded = t->get_item(0);
    // A mark other than Initial, so that a clone which lost it would be noticed.
    loaded->set_version(DataVersion::Update);
    auto detached = row_of({1, 2});
    // Runs once for a row inside a table and once for a row outside any; the copy must be detached
    // in both cases.
    for (const auto& src : {loaded, detached}) {
        auto copy = src->clone();
        EXPECT_FALSE(copy->is_attached());
        EXPECT_EQ(copy->get_version(), src->get_version());
        ASSERT_EQ(copy->get_n_items(), src->get_n_items());
        for (int i = 0; i < static_cast<int>(src->get_n_items()); ++i) {
            // The cells must be separate objects with equal text, so an edit of one row cannot
            // reach the other.
            EXPECT_NE(copy->get_value_at(i), src->get_value_at(i));
            EXPECT_EQ(copy->get_value_at(i)->to_string(), src->get_value_at(i)->to_string());
        }
        copy->set_value_at(0, std::make_shared<ValueInt32>(99));
        EXPECT_NE(src->get_value_at(0)->to_string(), "99");
    }
    // The loaded row's cell is read through its table as well, where the 99 must not have arrived
    // either.
    EXPECT_EQ(t->get_value_at(0, 0)->to_string(), "0");
}

TEST(RowModel, BoundsAndNotify) {
    auto r = row_of({5});
    EXPECT_EQ(r->get_value_at(1), nullptr);
    EXPECT_EQ(r->get_value_at(-1), nullptr);
    // A null pointer is not a way to clear a cell; the 5 stays.
    r->set_value_at(0, nullptr); // refused
    EXPECT_EQ(r->get_value_at(0)->to_string(), "5");
    int notifies = 0;
    r->signal_notify().connect([&](const std::string&) { ++notifies; });
    r->set_version(DataVersion::Update);
    r->set_version(DataVersion::Update);
    // The second call sets the mark the row already has, so it sends nothing.
    EXPECT_EQ(notifies, 1);
}

TEST(ResultClasses, ColumnAndResultProperties) {
    auto c = ColumnModel::create_full("id", DataType::Int64);
    EXPECT_EQ(c->get_name(), "id");
    // A column has no title until one is set, which differs from having an empty one.
    EXPECT_FALSE(c->get_title().has_value());
    int notifies = 0;
    c->signal_notify().connect([&](const std::string&) { ++notifies; });
    c->set_title("Id");
    c->set_title("Id");
    c->set_data_type(DataType::Int64);
    // Just the first set_title counts: the second repeats it, and the data type was Int64 from the
    // start.
    EXPECT_EQ(notifies, 1);

    ScalarResult s(3);
    EXPECT_EQ(s.get_rows(), 3);
    InvalidResult e("1064", "syntax");
    EXPECT_EQ(e.get_code(), "1064");

    auto ds = DataSetModel::create();
    // get_tables gives access to the model's own list, so a table pushed here counts as an item.
    ds->get_tables().push_back(TableModel::create());
    EXPECT_EQ(ds->get_n_items(), 1u);
    EXPECT_EQ(ds->get_item(1), nullptr);
}

// Not a timed test: reports what a million loaded rows of seven cells cost.
TEST(TableModelBenchmark, AppendMillionRowsOfSevenCells) {
    constexpr int rows = 1000000;
    const DataType types[] = {DataType::Int32,  DataType::String, DataType::Money, DataType::DateTime,
                              DataType::String, DataType::Double, DataType::Int8};
    auto t = TableModel::create_with_types(std::vector<DataType>(std::begin(types), std::end(types)));
    std::size_t text_bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        // std::to_chars writes no terminating NUL, so the views below take their lengths from the
        // end pointers. The largest number, 999999, has six digits, and "name-999999" needs 11 of
        // the 24 characters.
        char id[16], name[24] = "name-";
        auto id_end = std::to_chars(id, id + sizeof id, i).ptr;
        auto name_end = std::to_chars(name + 5, name + sizeof name, i).ptr;
        std::optional<std::string_view> fields[] = {
            std::string_view(id, static_cast<std::size_t>(id_end - id)),
            std::string_view(name, static_cast<std::size_t>(name_end - name)), std::string_view("12345.67"),
            std::string_view("2024-01-31 10:30:00"), std::string_view("some text of a row"),
            std::string_view("3.14159"), std::string_view("1")};
        // One extra byte per field stands for the tab or line end in a text file. Row 0 has 60
        // characters in seven fields and so counts 67.
        for (const auto& f : fields) text_bytes += f->size() + 1;
        t->push_fields(types, fields, 7);
    }
    // The time covers the whole loop, including the formatting of the numbers and the counting of
    // text bytes.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(t->get_n_items(), static_cast<std::size_t>(rows));
    EXPECT_EQ(t->get_value_at(1, rows - 1)->to_string(), "name-999999");
    // The 7.0 makes this a double, so the figures printed below are not cut to whole bytes.
    const double cells = 7.0 * rows;
    std::printf("[ bench    ] %d rows x 7 cells appended in %.3f s; %.2f bytes/cell (cells %.2f, row slots "
                "%.2f); the same as tab-separated text: %.2f bytes/cell\n",
                rows, seconds, static_cast<double>(t->get_arena_bytes() + t->get_slot_bytes()) / cells,
                static_cast<double>(t->get_arena_bytes()) / cells, static_cast<double>(t->get_slot_bytes()) / cells,
                static_cast<double>(text_bytes) / cells);
}
