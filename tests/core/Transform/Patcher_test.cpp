// The table comparison that a designer's ALTER TABLE is built from: what it marks, and in which
// order the columns come.
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Transform/Patcher.hpp"

#include <gtest/gtest.h>

#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace PatcherTest {

namespace {

using namespace Tavrin::Verdane::MetaModel;
using Tavrin::Verdane::Transform::Patcher;
using Tavrin::Providers::Contract::DataVersion;

// The columns get a name and a type but no schema, loaded name or ordinal, so a test that sets one
// of these on one side makes it the difference. Database and schema of the table are both "d".
std::shared_ptr<MetaTable> table_of(std::initializer_list<const char*> names) {
    auto t = std::make_shared<MetaTable>("d", "d", "t");
    for (const char* name : names) {
        auto c = std::make_shared<MetaColumn>();
        c->set_name(name);
        c->set_raw_type("INT");
        t->get_columns()->push_back(c);
    }
    return t;
}

// Returns the table's own column and not a copy, so the cases edit the table through it. It looks
// up by the current name: once "b" is renamed, asking for "b" no longer finds that column.
std::shared_ptr<MetaColumn> named(const MetaTable& t, const std::string& name) { return t.get_column(name); }

// "name/mark" (with "<original" for a changed column that had another name) per patch column.
std::string columns(const MetaTable& patch) {
    std::string out;
    for (const auto& c : *patch.get_columns()) {
        out += (out.empty() ? "" : " ") + c->get_name() + "/" + std::to_string(static_cast<int>(c->get_version()));
        if (!c->get_original().empty()) out += "<" + c->get_original();
    }
    return out;
}

// Each case edits the target, which is the wanted table; the source keeps a, b, c. The patch
// follows the target's column order, and columns that are left in the source alone come after it
// as deletes.
TEST(Patcher, MarksEachColumnOnceInTheWantedOrderWithDropsLast) {
    struct Case {
        const char* what;
        std::function<void(MetaTable&)> edit;
        // The patch's columns as columns() writes them; "" stands for a patch in which no column
        // is changed.
        const char* expected;
    };
    const std::vector<Case> cases{
        {"an added column", [](MetaTable& t) { t.get_columns()->push_back(table_of({"x"})->get_columns()->front()); },
         "a/1 b/1 c/1 x/4"},
        {"a dropped column", [](MetaTable& t) { t.get_columns()->erase(t.get_columns()->begin() + 1); }, "a/1 c/1 b/2"},
        {"a changed column", [](MetaTable& t) { named(t, "b")->set_not_null(true); }, "a/1 b/8 c/1"},
        {"a column renamed through its loaded name",
         [](MetaTable& t) {
             // The loaded name has to be set before the new one, because the second lookup still
             // goes by "b". It pairs the renamed column with source column b, giving one update
             // instead of an insert and a delete.
             named(t, "b")->set_original("b");
             named(t, "b")->set_name("z");
         },
         "a/1 z/8<b c/1"},
        {"a new name without the loaded one is another column",
         [](MetaTable& t) { named(t, "b")->set_name("z"); }, "a/1 z/4 c/1 b/2"},
        {"two columns swap names",
         [](MetaTable& t) {
             // Both columns are fetched before either is renamed; after the first rename two
             // columns would be called "b" and a lookup by name could not tell them apart. The
             // loaded names then pair crosswise: the column now called b with source a, and the
             // one called a with source b.
             auto a = named(t, "a"), b = named(t, "b");
             a->set_original("a");
             b->set_original("b");
             a->set_name("b");
             b->set_name("a");
         },
         "b/8<a a/8<b c/1"},
        {"a renamed column and a new one of its old name",
         [](MetaTable& t) {
             named(t, "b")->set_original("b");
             named(t, "b")->set_name("z");
             // The new "b" has no loaded name, and source column b is already paired with z. So it
             // is marked as an insert, although a column of that name exists in the source.
             t.get_columns()->push_back(table_of({"b"})->get_columns()->front());
         },
         "a/1 z/8<b c/1 b/4"},
        {"an ordinal alone changes nothing", [](MetaTable& t) { named(t, "c")->set_ordinal(9); }, ""},
    };
    // Copied, the tables compared keep their columns as they were; taken over, the patch is the same.
    for (const bool take : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (take ? " (columns taken)" : ""));
            // Both tables are built anew for each run, since a run with take may leave them
            // without their columns.
            auto source = table_of({"a", "b", "c"});
            auto target = table_of({"a", "b", "c"});
            c.edit(*target);
            // Written as text, since a copied pointer would follow a change to the columns and
            // hide it.
            const auto source_before = columns(*source), target_before = columns(*target);
            std::shared_ptr<MetaTable> patch;
            // The last argument lets the patch take the columns over instead of copying them. A
            // caller that passes true can't count on the inputs' columns afterwards.
            const auto mark = Patcher::diff_meta_table(source, target, true, &patch, take);
            ASSERT_EQ(mark, DataVersion::Update);
            // Only the ordinal differs: the tables differ as wholes, no column is changed.
            EXPECT_EQ(columns(*patch), std::string(c.expected).empty() ? "a/1 b/1 c/1" : c.expected);
            // Once taken over, the columns may carry the patch's marks, so the inputs are checked
            // for the copying runs alone.
            if (take) continue;
            EXPECT_EQ(columns(*source), source_before);
            EXPECT_EQ(columns(*target), target_before);
        }
}

// A wide table's columns are compared without writing each out: every property but the ordinal
// and the old name still tells a column changed, and names of the schema count only when asked.
TEST(Patcher, EachPropertyOfAColumnButItsPlaceInTheListAndOldNameChangesIt) {
    struct Case {
        const char* what;
        std::function<void(MetaColumn&)> edit;
        // Whether names of the schema count. The "zz9" edit appears with both settings and changes
        // column b just when this is true.
        bool sensitive;
        const char* expected;
    };
    // Each edit touches one property of column b, apart from the last, which sets the two that
    // don't count. Its expected text has no "<b", so an unchanged column comes into the patch
    // without its loaded name.
    const std::vector<Case> cases{
        {"text", [](MetaColumn& c) { c.set_default_value("0"); }, true, "a/1 b/8 c/1"},
        {"comment", [](MetaColumn& c) { c.set_comment("it's"); }, true, "a/1 b/8 c/1"},
        {"switch", [](MetaColumn& c) { c.set_is_unsigned(true); }, true, "a/1 b/8 c/1"},
        {"number", [](MetaColumn& c) { c.set_length(11); }, true, "a/1 b/8 c/1"},
        {"place", [](MetaColumn& c) { c.set_after("c"); }, true, "a/1 b/8 c/1"},
        {"attribute", [](MetaColumn& c) { (*c.get_attributes())["INVISIBLE"] = ""; }, true, "a/1 b/8 c/1"},
        {"schema, compared", [](MetaColumn& c) { c.set_schema("zz9"); }, true, "a/1 b/8 c/1"},
        {"schema, not compared", [](MetaColumn& c) { c.set_schema("zz9"); }, false, "a/1 b/1 c/1"},
        {"ordinal and loaded name", [](MetaColumn& c) { c.set_ordinal(7), c.set_original("b"); }, true, "a/1 b/1 c/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = table_of({"a", "b", "c"});
        auto target = table_of({"a", "b", "c"});
        // The tables differ as wholes, so each column is compared.
        target->set_comment("x");
        // Column b alone is edited, so a and c have to stay at 1 in each case; an 8 on them would
        // mean the table's own difference had spread to its columns.
        c.edit(*named(*target, "b"));
        std::shared_ptr<MetaTable> patch;
        ASSERT_EQ(Patcher::diff_meta_table(source, target, c.sensitive, &patch), DataVersion::Update);
        EXPECT_EQ(columns(*patch), c.expected);
    }
}

TEST(Patcher, SameTablesNeedNoPatchAndNamesCountOnlyWhenSensitive) {
    auto source = table_of({"a"});
    auto target = table_of({"a"});
    // Set beforehand, so that the empty patch below shows it was cleared.
    std::shared_ptr<MetaTable> patch = source;
    EXPECT_EQ(Patcher::diff_meta_table(source, target, true, &patch), DataVersion::Identical);
    EXPECT_FALSE(patch);
    target->set_database("zz9");
    target->set_schema("zz9");
    EXPECT_EQ(Patcher::diff_meta_table(source, target, false, nullptr), DataVersion::Identical);
    // The source still equals a fresh table under the strict comparison, so the Update on the next
    // line comes from the "zz9" names alone.
    EXPECT_EQ(Patcher::diff_meta_table(source, table_of({"a"}), true, nullptr), DataVersion::Identical);
    EXPECT_EQ(Patcher::diff_meta_table(source, target, true, nullptr), DataVersion::Update);
    EXPECT_EQ(Patcher::diff_meta_table(nullptr, target, true, nullptr), DataVersion::Initial);
}

// Tables whose column names agree are told the same without being written out whole: the answer
// is still the one their written forms give, child by child in each list (a foreign key's
// reference to its table's own schema read in that table's schema, empty entries left out).
TEST(Patcher, TablesWithTheSameColumnNamesAreSameOnlyWhenWrittenAlike) {
    // Fills the child lists and options that the cases edit. The foreign key comes first among the
    // constraints and triggers t1 and t2 keep that order, since cases reach them by position.
    const auto full = [] {
        auto t = table_of({"a", "b"});
        auto index = std::make_shared<MetaIndex>();
        index->set_name("i");
        index->set_columns(std::make_shared<StringList>(StringList{"`a`"}));
        t->get_indexes()->push_back(index);
        auto key = std::make_shared<MetaForeignKey>();
        key->set_name("f");
        // "d" is the schema table_of gives the table, so this is a reference to its own schema.
        // The reference cases rest on that match.
        key->set_refer_schema("d");
        key->set_refer_table("p");
        t->get_constraints()->push_back(key);
        auto check = std::make_shared<MetaCheck>();
        check->set_name("k");
        t->get_constraints()->push_back(check);
        for (const char* name : {"t1", "t2"}) {
            auto trigger = std::make_shared<MetaTrigger>();
            trigger->set_name(name);
            t->get_triggers()->push_back(trigger);
        }
        (*t->get_options())["ENGINE"] = "InnoDB";
        return t;
    };
    // The cast is unchecked and holds while the foreign key is the first constraint. The case that
    // puts a check in its place therefore must not use this helper.
    const auto foreign = [](MetaTable& t) { return std::static_pointer_cast<MetaForeignKey>(t.get_constraints()->front()); };
    struct Case {
        const char* what;
        std::function<void(MetaTable&)> edit;
        bool sensitive;
        DataVersion expected;
    };
    // An empty entry counts for nothing, but an index object without a name is an entry and makes
    // the tables differ. An empty reference reads as the own schema: "" equals "d" without
    // sensitivity, while with it the texts are compared as written. Moving the table to schema
    // "zz9" turns its key's "d" into a reference to another schema, so that pair differs even
    // without sensitivity; changing the database alone does not.
    const std::vector<Case> cases{
        {"nothing", [](MetaTable&) {}, true, DataVersion::Identical},
        {"an empty entry in a list", [](MetaTable& t) { t.get_indexes()->push_back(nullptr); }, true,
         DataVersion::Identical},
        {"a column's ordinal", [](MetaTable& t) { named(t, "b")->set_ordinal(5); }, true, DataVersion::Update},
        {"a column's type", [](MetaTable& t) { named(t, "b")->set_raw_type("BIGINT"); }, true, DataVersion::Update},
        {"a column's schema, not compared", [](MetaTable& t) { named(t, "b")->set_schema("zz9"); }, false,
         DataVersion::Identical},
        {"an index's comment", [](MetaTable& t) { t.get_indexes()->front()->set_comment("x"); }, true,
         DataVersion::Update},
        {"an index more", [](MetaTable& t) { t.get_indexes()->push_back(std::make_shared<MetaIndex>()); }, true,
         DataVersion::Update},
        {"a reference to the own schema written empty, not compared",
         [&](MetaTable& t) { foreign(t)->set_refer_schema(""); }, false, DataVersion::Identical},
        {"a reference to the own schema written empty, compared",
         [&](MetaTable& t) { foreign(t)->set_refer_schema(""); }, true, DataVersion::Update},
        {"a constraint of another kind under the name",
         [](MetaTable& t) {
             // Same name "f" and same position as the foreign key it replaces, so the kind of the
             // constraint is what tells the tables apart.
             auto check = std::make_shared<MetaCheck>();
             check->set_name("f");
             t.get_constraints()->front() = check;
         },
         true, DataVersion::Update},
        {"triggers in another order",
         [](MetaTable& t) { std::swap(t.get_triggers()->front(), t.get_triggers()->back()); }, true,
         DataVersion::Update},
        {"an option", [](MetaTable& t) { (*t.get_options())["ENGINE"] = "Aria"; }, true, DataVersion::Update},
        {"an attribute", [](MetaTable& t) { (*t.get_attributes())["WITH SYSTEM VERSIONING"] = ""; }, true,
         DataVersion::Update},
        {"the table's database, not compared", [](MetaTable& t) { t.set_database("zz9"); }, false,
         DataVersion::Identical},
        {"the table's schema, not compared, but its key's reference to the old one now names another",
         [](MetaTable& t) { t.set_schema("zz9"); }, false, DataVersion::Update},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two separate builds share no child objects, so an edit to the target can't reach the
        // source through a common pointer.
        auto source = full();
        auto target = full();
        c.edit(*target);
        EXPECT_EQ(Patcher::diff_meta_table(source, target, c.sensitive, nullptr), c.expected);
    }
}

TEST(Patcher, OptionsKeepOnlyWhatChangedOrCameAndTheCommentJoinsThem) {
    auto source = table_of({"a"});
    auto target = table_of({"a"});
    *source->get_options() = {{"ENGINE", "InnoDB"}, {"ROW_FORMAT", "DYNAMIC"}, {"MAX_ROWS", "5"}};
    *target->get_options() = {{"ENGINE", "Aria"}, {"ROW_FORMAT", "DYNAMIC"}, {"CHECKSUM", "1"}};
    // The source has no comment set, so this one is a change and comes into the patch as option
    // COMMENT, with the text unquoted: the apostrophe stays as it is.
    target->set_comment("it's");
    std::shared_ptr<MetaTable> patch;
    ASSERT_EQ(Patcher::diff_meta_table(source, target, true, &patch), DataVersion::Update);
    // ENGINE changed and CHECKSUM came, so both are in. ROW_FORMAT is equal and left out. MAX_ROWS
    // is in the source alone and is left out too, so a patch does not tell that an option was
    // removed.
    const StringMap expected{{"CHECKSUM", "1"}, {"COMMENT", "it's"}, {"ENGINE", "Aria"}};
    EXPECT_EQ(*patch->get_options(), expected);
}

TEST(Patcher, ConstraintsOfOneNameButAnotherKindAreNotPaired) {
    auto source = table_of({"a"});
    auto target = table_of({"a"});
    auto check = std::make_shared<MetaCheck>();
    check->set_name("k");
    source->get_constraints()->push_back(check);
    auto key = std::make_shared<MetaForeignKey>();
    // The same name "k" as the check. Pairing by name alone would give one update here instead of
    // an insert and a delete.
    key->set_name("k");
    target->get_constraints()->push_back(key);
    std::shared_ptr<MetaTable> patch;
    ASSERT_EQ(Patcher::diff_meta_table(source, target, true, &patch), DataVersion::Update);
    // Has to hold before the two positions are read, hence an assertion that ends the test.
    ASSERT_EQ(patch->get_constraints()->size(), 2u);
    // Foreign keys first, then checks; the patch holds marked copies, the inputs keep no mark.
    const auto& first = patch->get_constraints()->at(0);
    // The order goes by kind and not by mark: the foreign key stands first although it is the
    // insert. Code that runs the patch can't take it that deletes come first.
    const auto& second = patch->get_constraints()->at(1);
    EXPECT_TRUE(dynamic_cast<const MetaForeignKey*>(first.get()));
    EXPECT_EQ(first->get_version(), DataVersion::Insert);
    EXPECT_TRUE(dynamic_cast<const MetaCheck*>(second.get()));
    EXPECT_EQ(second->get_version(), DataVersion::Delete);
    // The patch's key is another object than the target's, which is why the mark Insert on it
    // leaves the original at Initial.
    EXPECT_NE(first, key);
    EXPECT_EQ(key->get_version(), DataVersion::Initial);
    EXPECT_EQ(check->get_version(), DataVersion::Initial);
}

} // namespace

} // namespace PatcherTest
