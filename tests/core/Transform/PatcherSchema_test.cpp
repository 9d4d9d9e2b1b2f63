// The comparisons beyond one table: schemas and databases in their orientations, objects without
// children, and data compared position by position; none of them changes its inputs.
#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaEvent.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Transform/Patcher.hpp"

#include <gtest/gtest.h>

#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace PatcherSchemaTest {

namespace {

using namespace Tavrin::Verdane::MetaModel;
using namespace Tavrin::Providers::Contract;
using Tavrin::Verdane::Transform::Patcher;

// The schema's name also serves as the database name, on the table and on its columns. Two tables
// built for different schemas therefore differ in these names at both levels, which the
// comparisons with and without sensitivity rely on.
std::shared_ptr<MetaTable> table(const std::string& schema, const std::string& name,
                                 std::initializer_list<const char*> columns) {
    auto t = std::make_shared<MetaTable>(schema, schema, name);
    for (const char* c : columns) {
        auto column = std::make_shared<MetaColumn>();
        column->set_database(schema);
        column->set_schema(schema);
        column->set_name(c);
        column->set_raw_type("INT");
        t->get_columns()->push_back(column);
    }
    return t;
}

std::shared_ptr<MetaSchema> schema_of(const std::string& name) { return std::make_shared<MetaSchema>(name, name); }

// Writes "name/mark" for each item in list order, so one string checks the marks, the order and
// the absence of further items. The marks are the numeric values of DataVersion: 1 is Identical, 2
// Delete, 4 Insert and 8 Update.
template <class T>
std::string marks(const MetaList<T>& list) {
    std::string out;
    for (const auto& item : list)
        out += (out.empty() ? "" : " ") + item->get_name() + "/" + std::to_string(static_cast<int>(item->get_version()));
    return out;
}

TEST(PatcherSchema, MarksTablesAndViewsInTheWantedOrientationAndLeavesTheInputsAlone) {
    // Source: the wanted state; target: what exists.
    auto wanted = schema_of("w");
    // The two schemas have different names, "w" and "e", so a comparison that counted names would
    // find no table the same in both.
    auto existing = schema_of("e");
    wanted->get_tables()->push_back(table("w", "only_wanted", {"a"}));
    wanted->get_tables()->push_back(table("w", "both", {"a", "extra"}));
    wanted->get_tables()->push_back(table("w", "same", {"a"}));
    existing->get_tables()->push_back(table("e", "both", {"a"}));
    existing->get_tables()->push_back(table("e", "same", {"a"}));
    existing->get_tables()->push_back(table("e", "only_existing", {"a"}));
    auto view = std::make_shared<MetaView>("w", "w", "v");
    view->set_definition("SELECT 1");
    wanted->get_views()->push_back(view);
    auto other = std::make_shared<MetaView>("e", "e", "v");
    other->set_definition("SELECT 2");
    existing->get_views()->push_back(other);
    // The written form of both inputs is kept from before the first comparison. Comparing it again
    // afterwards shows a mark or any other written property that the comparison left on them.
    const std::string before_wanted = to_data(*wanted), before_existing = to_data(*existing);

    std::shared_ptr<MetaSchema> patch;
    // The wanted state is the first argument here, while diff_meta_database and diff_meta_table
    // below take it as the second. Swapping the arguments would turn the inserts into deletes and
    // the other way round.
    ASSERT_EQ(Patcher::diff_meta_schema(wanted, existing, false, &patch), DataVersion::Update);
    // The wanted schema's tables come first in their own order, and the table that exists without
    // being wanted comes last as a delete. An unchanged table stays in the list with mark 1,
    // unlike an unchanged schema in a database patch.
    EXPECT_EQ(marks(*patch->get_tables()), "only_wanted/4 both/8 same/1 only_existing/2");
    EXPECT_EQ(marks(*patch->get_views()), "v/8");
    // Position 1 is "both". Its columns follow the same orientation as the tables: "extra" is in
    // the wanted table alone, so it is an insert and not a drop.
    EXPECT_EQ(marks(*patch->get_tables()->at(1)->get_columns()), "a/1 extra/4");
    EXPECT_EQ(to_data(*wanted), before_wanted);
    EXPECT_EQ(to_data(*existing), before_existing);
    // A second comparison of the same objects agrees.
    std::shared_ptr<MetaSchema> again;
    // A mark left behind by the first run, or a child moved out of an input into the first patch,
    // would make this second patch differ from it.
    ASSERT_EQ(Patcher::diff_meta_schema(wanted, existing, false, &again), DataVersion::Update);
    EXPECT_EQ(to_data(*again), to_data(*patch));
    // Case-sensitive, the schema names alone make the tables differ.
    ASSERT_EQ(Patcher::diff_meta_schema(wanted, existing, true, &patch), DataVersion::Update);
    // "same" has the same column in both schemas, yet goes from 1 to 8, because the names "w" and
    // "e" now count. The tables found on one side keep their marks.
    EXPECT_EQ(marks(*patch->get_tables()), "only_wanted/4 both/8 same/8 only_existing/2");
}

TEST(PatcherSchema, NamesAndReferencesToTheOwnSchemaDoNotCountWhenNotSensitive) {
    // Builds a foreign key "fk" to table "p" that differs between calls in the referred schema
    // alone, so a case's result depends on that schema.
    const auto key = [](const std::string& refer) {
        auto k = std::make_shared<MetaForeignKey>();
        k->set_name("fk");
        k->set_refer_schema(refer);
        k->set_refer_table("p");
        return k;
    };
    struct Case {
        const char* what;
        std::function<void(MetaTable&)> edit_a; // the table in schema "a"
        std::function<void(MetaTable&)> edit_b; // the same table in schema "b"
        // The result expected without sensitivity. With it no field is needed, since the schema
        // names "a" and "b" differ in each case and the result is Update.
        DataVersion insensitive;
    };
    // A reference counts by whether it points to the table's own schema. "a" seen from schema a
    // and "b" seen from schema b are both the own schema and match; "c" seen from schema b is a
    // foreign one, so that pair differs.
    const std::vector<Case> cases{
        {"only the schema differs", [](MetaTable&) {}, [](MetaTable&) {}, DataVersion::Identical},
        {"a key to its own schema", [&](MetaTable& t) { t.get_constraints()->push_back(key("a")); },
         [&](MetaTable& t) { t.get_constraints()->push_back(key("b")); }, DataVersion::Identical},
        {"a key to another schema", [&](MetaTable& t) { t.get_constraints()->push_back(key("a")); },
         [&](MetaTable& t) { t.get_constraints()->push_back(key("c")); }, DataVersion::Update},
        // Names are not rewritten inside texts: a comment naming the schema is a comment.
        {"a comment holding the schema's name", [](MetaTable& t) { t.set_comment("about a"); },
         [](MetaTable& t) { t.set_comment("about b"); }, DataVersion::Update},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = table("a", "t", {"x"});
        auto b = table("b", "t", {"x"});
        c.edit_a(*a);
        c.edit_b(*b);
        // A null patch pointer is accepted when just the mark is wanted.
        EXPECT_EQ(Patcher::diff_meta_table(a, b, false, nullptr), c.insensitive);
        EXPECT_EQ(Patcher::diff_meta_table(a, b, true, nullptr), DataVersion::Update);
    }
}

TEST(PatcherSchema, DatabasesKeepOnlySchemasThatDiffer) {
    auto existing = std::make_shared<MetaDatabase>("d");
    auto wanted = std::make_shared<MetaDatabase>("d");
    // Each database gets its own "same" schema, built anew, so the two are equal by content and
    // not by being one shared object.
    for (auto* db : {existing.get(), wanted.get()}) {
        auto same = schema_of("same");
        same->get_tables()->push_back(table("same", "t", {"a"}));
        db->get_schemas()->push_back(same);
    }
    existing->get_schemas()->push_back(schema_of("gone"));
    auto changed = schema_of("changed");
    changed->get_tables()->push_back(table("changed", "t", {"a"}));
    wanted->get_schemas()->push_back(changed);
    // The existing "changed" is empty while the wanted one holds table t, which makes it an
    // update. It is pushed after "gone", and the patch keeps that order.
    existing->get_schemas()->push_back(schema_of("changed"));
    wanted->get_schemas()->push_back(schema_of("new"));
    std::shared_ptr<MetaDatabase> patch;
    // The existing database is the source here and the wanted one the target.
    ASSERT_EQ(Patcher::diff_meta_database(existing, wanted, true, &patch), DataVersion::Update);
    // The source's schemas come first in their order, then those the target adds. So the delete of
    // "gone" stands before the update, unlike the tables of a schema patch, where deletes come
    // last. "same" is left out altogether.
    EXPECT_EQ(marks(*patch->get_schemas()), "gone/2 changed/8 new/4");
}

TEST(PatcherSchema, ObjectsWithoutChildrenAnswerAloneAndMissingArgumentsGiveInitial) {
    auto f = std::make_shared<MetaFunction>();
    f->set_name("f");
    auto g = std::static_pointer_cast<MetaFunction>(f->clone());
    // The patch starts out set, so finding it empty afterwards shows that the call cleared it and
    // did not merely leave it alone.
    std::shared_ptr<MetaFunction> patch = f;
    EXPECT_EQ(Patcher::diff_meta_function(f, g, true, &patch), DataVersion::Identical);
    EXPECT_FALSE(patch);
    g->set_comment("changed");
    patch = f;
    // An Update without a patch: a function has no children to mark, so a caller can't take a
    // non-null patch for granted after this mark and has to work from the function itself.
    EXPECT_EQ(Patcher::diff_meta_function(f, g, true, &patch), DataVersion::Update);
    EXPECT_FALSE(patch);
    // A mark left on an object by some earlier work is no difference.
    auto e = std::make_shared<MetaEvent>("d", "d", "e");
    auto e2 = std::static_pointer_cast<MetaEvent>(e->clone());
    // The clone differs from the original in its mark alone, and the mark is left out of the
    // comparison.
    e2->set_version(DataVersion::Delete);
    EXPECT_EQ(Patcher::diff_meta_event(e, e2, true, nullptr), DataVersion::Identical);
    // A missing source and a missing target both give Initial, which is none of the marks for a
    // finished comparison, so callers have to tell it apart from Identical.
    EXPECT_EQ(Patcher::diff_meta_view(nullptr, std::make_shared<MetaView>(), true, nullptr), DataVersion::Initial);
    EXPECT_EQ(Patcher::diff_meta_schema(schema_of("s"), nullptr, true, nullptr), DataVersion::Initial);
}

RowModelPtr row_of(std::initializer_list<std::pair<DataType, const char*>> cells) {
    auto row = RowModel::create();
    // A null text makes a DbNull value whatever type the pair names, so {String, nullptr} is a
    // NULL and {String, ""} an empty string.
    for (const auto& [type, text] : cells)
        row->append_value(text ? ValueObject::factory(type, text) : ValueObject::factory(DataType::DbNull));
    return row;
}

// One digit for each value of the patch, with nothing between them: "18" is a first value marked
// Identical (1) and a second marked Update (8). The length of the string is thus the number of
// values in the patch.
std::string value_marks(const RowModelPtr& patch) {
    std::string out;
    for (std::size_t i = 0; i < patch->get_n_items(); ++i)
        out += std::to_string(static_cast<int>(Patcher::value_mark(patch, i)));
    return out;
}

TEST(PatcherData, RowsCompareTypedValuesExactly) {
    struct Case {
        const char* what;
        RowModelPtr source, target;
        DataVersion mark;
        const char* values; // marks of the patch's values
    };
    // Values have to agree in type as well as text: Int32 "1" is not String "1", and Money "1.10"
    // is not "1.1" though the amounts are equal. With a longer target the patch stops at the
    // source's last position, so its marks are "1" and the extra value shows in the row's Update
    // alone.
    const std::vector<Case> cases{
        {"equal rows", row_of({{DataType::Int32, "1"}, {DataType::String, "a"}}),
         row_of({{DataType::Int32, "1"}, {DataType::String, "a"}}), DataVersion::Identical, ""},
        {"one value differs", row_of({{DataType::Int32, "1"}, {DataType::String, "a"}}),
         row_of({{DataType::Int32, "1"}, {DataType::String, "b"}}), DataVersion::Update, "18"},
        {"same text, another type", row_of({{DataType::Int32, "1"}}), row_of({{DataType::String, "1"}}),
         DataVersion::Update, "8"},
        {"NULL against the empty text", row_of({{DataType::String, nullptr}}), row_of({{DataType::String, ""}}),
         DataVersion::Update, "8"},
        {"decimals by their exact text", row_of({{DataType::Money, "1.10"}}), row_of({{DataType::Money, "1.1"}}),
         DataVersion::Update, "8"},
        {"a longer target", row_of({{DataType::Int32, "1"}}), row_of({{DataType::Int32, "1"}, {DataType::Int32, "2"}}),
         DataVersion::Update, "1"},
        {"a shorter target is refused", row_of({{DataType::Int32, "1"}, {DataType::Int32, "2"}}),
         row_of({{DataType::Int32, "1"}}), DataVersion::Initial, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowModelPtr patch;
        EXPECT_EQ(Patcher::diff_data_row(c.source, c.target, &patch), c.mark);
        // Just an Update carries a patch. Identical and the refused pair both leave it empty, so
        // the mark has to be read to tell them apart.
        if (c.mark == DataVersion::Update) {
            ASSERT_TRUE(patch);
            EXPECT_EQ(value_marks(patch), c.values);
        } else {
            EXPECT_FALSE(patch);
        }
    }
}

// One Int32 column "v" and a row for each text, so a row is told by its single value and its
// position.
TableModelPtr table_of(std::initializer_list<const char*> values) {
    auto t = TableModel::create();
    t->get_columns().push_back(ColumnModel::create_full("v", DataType::Int32));
    for (const char* v : values) t->push_row(row_of({{DataType::Int32, v}}));
    return t;
}

TEST(PatcherData, TablesAndSetsPairByPositionAndRefuseAShorterTarget) {
    TableModelPtr patch;
    EXPECT_EQ(Patcher::diff_data_table(table_of({"1", "2"}), table_of({"1", "2"}), &patch), DataVersion::Identical);
    // Rows past the source's end are not looked at, but make the tables differ as wholes.
    ASSERT_EQ(Patcher::diff_data_table(table_of({"1", "2"}), table_of({"1", "3", "4"}), &patch), DataVersion::Update);
    // The equal first row is left out and the extra row "4" is not added, which leaves the pair
    // "2" against "3". A row's index in the patch is therefore not its index in the tables.
    ASSERT_EQ(patch->get_n_items(), 1u);
    EXPECT_EQ(patch->get_item(0)->get_version(), DataVersion::Update);
    // The patch row carries the target's value, "3", and not the source's "2".
    EXPECT_EQ(patch->get_item(0)->get_value_at(0)->to_string(), "3");
    EXPECT_EQ(Patcher::value_mark(patch->get_item(0), 0), DataVersion::Update);
    EXPECT_EQ(Patcher::diff_data_table(table_of({"1", "2"}), table_of({"1"}), &patch), DataVersion::Initial);

    auto set = [](std::initializer_list<TableModelPtr> tables) {
        auto s = DataSetModel::create();
        for (const auto& t : tables) s->get_tables().push_back(t);
        return s;
    };
    DataSetModelPtr set_patch;
    EXPECT_EQ(Patcher::diff_data_set(set({table_of({"1"})}), set({table_of({"1"})}), &set_patch),
              DataVersion::Identical);
    // The first tables are equal and the second differ, "5" against "6", so the patch holds one
    // table: equal tables drop out of a set's patch as equal rows do from a table's.
    ASSERT_EQ(Patcher::diff_data_set(set({table_of({"1"}), table_of({"5"})}), set({table_of({"1"}), table_of({"6"})}),
                                     &set_patch),
              DataVersion::Update);
    EXPECT_EQ(set_patch->get_n_items(), 1u);
    EXPECT_EQ(Patcher::diff_data_set(set({table_of({"1"}), table_of({"5"})}), set({table_of({"1"})}), &set_patch),
              DataVersion::Initial);
}

} // namespace

} // namespace PatcherSchemaTest
