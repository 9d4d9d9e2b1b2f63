/*
 * Checks the database-neutral SqlBuilder, which is built here on a null connection. The ordering
 * test makes a schema from short name and edge lists, lets the builder reorder its table list in
 * place and reads the names back. The other test runs a table of calls, first with the argument
 * present and then with it absent. Both runs return an empty text, so the captured log is what
 * tells a neutral answer from a refusal.
 */
#include "core/Supports/Database/SqlBuilder.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "tests/core/Model/MetaModelFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Tavrin::Verdane::MetaModel;
using Tavrin::TestSupport::WarningCapture;
using Tavrin::Verdane::Contracts::Database::SqlAction;
using Tavrin::Verdane::Supports::Database::SqlBuilder;

// A schema with tables named by `names`; each edge "A>B" gives A a foreign key to B.
std::shared_ptr<MetaSchema> schema_of(const std::vector<std::string>& names, const std::vector<std::string>& edges) {
    auto schema = std::make_shared<MetaSchema>("d", "s");
    for (const auto& name : names) {
        auto table = std::make_shared<MetaTable>("d", "s", name);
        // This puts a constraint that is not a foreign key first in each table's list, so the
        // ordering has to pass over it to find the keys.
        table->get_constraints()->push_back(std::make_shared<MetaCheck>("ck_" + name, "1"));
        schema->get_tables()->push_back(table);
    }
    // Edges are added once all tables exist, so an edge may point to a later table. For "T1>T3"
    // `at` is 2, which gives the owner "T1" and the target "T3". The target is stored as a plain
    // name and need not be in the schema, while an edge whose owner is unknown adds nothing.
    for (const auto& edge : edges) {
        const auto at = edge.find('>');
        for (const auto& table : *schema->get_tables())
            if (table->get_name() == edge.substr(0, at))
                table->get_constraints()->push_back(
                    std::make_shared<MetaForeignKey>("fk", "s", edge.substr(at + 1)));
    }
    return schema;
}

// Returns the names in the order the schema currently holds its tables, which is the result that
// order_with_dependence leaves behind.
std::vector<std::string> names_of(const MetaSchema& schema) {
    std::vector<std::string> names;
    for (const auto& t : *schema.get_tables()) names.push_back(t->get_name());
    return names;
}

// Each case gives the tables, their edges, the start index handed to the builder and the order
// wanted afterwards. In "chain" T1 needs T2 and T2 needs T3, so the list must become T3, T2, T1.
// In "cycle needing another table" A and B need each other and cannot both come second, but P must
// still land before B.
TEST(SqlBuilder, OrderWithDependence) {
    struct Case {
        const char* what;
        std::vector<std::string> tables;
        std::vector<std::string> edges;
        int start;
        std::vector<std::string> expected;
    };
    // A start of -1 leaves the list as it was, even though T1 refers to T2. A start of 9 on two
    // tables must order them as if it were the last index. A reference to the table itself or to
    // one outside the list moves nothing.
    const std::vector<Case> cases{
        {"negative start", {"T1", "T2"}, {"T1>T2"}, -1, {"T1", "T2"}},
        {"no tables", {}, {}, 0, {}},
        {"middle refers to last", {"T1", "T2", "T3"}, {"T2>T3"}, 2, {"T1", "T3", "T2"}},
        {"first refers to last", {"T1", "T2", "T3"}, {"T1>T3"}, 2, {"T3", "T1", "T2"}},
        {"last refers to first", {"T1", "T2", "T3"}, {"T3>T1"}, 2, {"T1", "T2", "T3"}},
        {"chain", {"T1", "T2", "T3"}, {"T1>T2", "T2>T3"}, 2, {"T3", "T2", "T1"}},
        {"self reference", {"T1", "T2"}, {"T1>T1"}, 1, {"T1", "T2"}},
        {"table not in the list", {"T1", "T2"}, {"T1>X"}, 1, {"T1", "T2"}},
        {"two keys, the later one nearest", {"T1", "T2", "T3"}, {"T1>T2", "T1>T3"}, 2, {"T2", "T3", "T1"}},
        {"start beyond the list", {"T1", "T2"}, {"T1>T2"}, 9, {"T2", "T1"}},
        // Cycles end; tables outside the cycle still come before the tables that need them.
        {"two-table cycle", {"T1", "T2"}, {"T1>T2", "T2>T1"}, 1, {"T1", "T2"}},
        {"three-table cycle", {"A", "B", "C"}, {"A>B", "B>C", "C>A"}, 2, {"A", "B", "C"}},
        {"cycle needing another table", {"A", "B", "P"}, {"A>B", "B>A", "B>P"}, 2, {"A", "P", "B"}},
    };
    SqlBuilder builder(nullptr);
    for (const auto& c : cases) {
        auto schema = schema_of(c.tables, c.edges);
        // The call changes the schema it is given, so every case builds a schema of its own.
        builder.order_with_dependence(schema, c.start);
        EXPECT_EQ(names_of(*schema), c.expected) << c.what;
    }
}

// The neutral builder writes nothing for present arguments and refuses absent ones by name.
TEST(SqlBuilder, NeutralTextsAndAbsentArguments) {
    // One builder serves all calls below. The constructor takes a null connection, unlike
    // SqlBuilder::create, which is checked at the end.
    SqlBuilder b(nullptr);
    auto table = std::make_shared<MetaTable>("d", "s", "t");
    auto database = std::make_shared<MetaDatabase>("d");
    auto schema = std::make_shared<MetaSchema>("d", "s");
    auto view = std::make_shared<MetaView>("d", "s", "v");
    auto index = std::make_shared<MetaIndex>("d", "s", "t", "i");
    auto trigger = std::make_shared<MetaTrigger>("g", "SET @a = 1");
    auto function = std::make_shared<MetaFunction>("d", "s", "f");
    auto event = std::make_shared<MetaEvent>("d", "s", "e");
    auto user = std::make_shared<MetaUser>("", "", "u@h");
    auto role = std::make_shared<MetaRole>("", "", "r");
    auto dataset = std::make_shared<Tavrin::Providers::Contract::DataSetModel>();
    auto model = std::make_shared<Tavrin::Providers::Contract::TableModel>();

    struct Call {
        const char* absent; // the critical message an absent argument gives
        std::function<std::string(bool present)> run;
    };
    // The absent value is a default-made object of the argument's own type, for a shared pointer a
    // null one. The table is converted to MetaObjectPtr before it comes here, so both branches
    // have the type that the build_create family is called with.
    const auto pick = [](bool present, const auto& object) { return present ? object : std::decay_t<decltype(object)>{}; };
    // A method that needs two arguments has one row for each, with the other kept present. So
    // alter_database without its first argument must name "database_old", and without its second
    // "database_new".
    const std::vector<Call> calls{
        {"meta_object != NULL", [&](bool p) { return b.build_create(pick(p, MetaObjectPtr(table)), true); }},
        {"meta_object != NULL", [&](bool p) { return b.build_modify(pick(p, MetaObjectPtr(table)), true); }},
        {"meta_object != NULL", [&](bool p) { return b.build_delete(pick(p, MetaObjectPtr(table))); }},
        {"meta_object != NULL", [&](bool p) { return b.build_patch(pick(p, MetaObjectPtr(table)), true); }},
        {"table != NULL", [&](bool p) { return b.build_normal(pick(p, table), SqlAction::Insert); }},
        {"action != NULL", [&](bool p) { return b.build_normal(table, p ? std::optional(SqlAction::Insert) : std::nullopt); }},
        {"database_old != NULL", [&](bool p) { return b.alter_database(pick(p, database), database); }},
        {"database_new != NULL", [&](bool p) { return b.alter_database(database, pick(p, database)); }},
        {"database != NULL", [&](bool p) { return b.create_database(pick(p, database), true); }},
        {"schema_old != NULL", [&](bool p) { return b.alter_schema(pick(p, schema), schema); }},
        {"schema_new != NULL", [&](bool p) { return b.alter_schema(schema, pick(p, schema)); }},
        {"schema != NULL", [&](bool p) { return b.build_schema(pick(p, schema), true); }},
        {"table != NULL", [&](bool p) { return b.build_table(pick(p, table), true); }},
        {"view != NULL", [&](bool p) { return b.build_view(pick(p, view)); }},
        {"index != NULL", [&](bool p) { return b.build_index(pick(p, index)); }},
        {"trigger != NULL", [&](bool p) { return b.build_trigger(pick(p, trigger)); }},
        {"function != NULL", [&](bool p) { return b.build_function(pick(p, function)); }},
        {"user != NULL", [&](bool p) { return b.build_user(pick(p, user)); }},
        {"role != NULL", [&](bool p) { return b.build_role(pick(p, role)); }},
        {"dataset != NULL", [&](bool p) { return b.build_script(pick(p, dataset)); }},
        {"function != NULL", [&](bool p) { return b.build_caller(pick(p, function)); }},
        {"event != NULL", [&](bool p) { return b.build_event(pick(p, event)); }},
        {"event != NULL", [&](bool p) { return b.patch_event(pick(p, event)); }},
        {"func != NULL", [&](bool p) { return b.patch_function(pick(p, function)); }},
        {"database != NULL", [&](bool p) { return b.patch_script(pick(p, database)); }},
        {"table != NULL", [&](bool p) { return b.patch_table(pick(p, table)); }},
        {"view != NULL", [&](bool p) { return b.patch_view(pick(p, view)); }},
        {"model != NULL", [&](bool p) { return b.patch_data_table(pick(p, model)); }},
    };
    for (const auto& call : calls) {
        // A new capture for each call keeps a message of an earlier row from satisfying this one.
        // The present run comes first, while the log must still be empty; the absent run then has
        // to add the expected message.
        WarningCapture log;
        EXPECT_EQ(call.run(true), "") << call.absent;
        EXPECT_TRUE(log.messages().empty()) << call.absent;
        EXPECT_EQ(call.run(false), "") << call.absent;
        EXPECT_TRUE(log.contains(call.absent)) << call.absent;
    }

    WarningCapture log;
    // The factory refuses a null connection with a null result and a logged message.
    EXPECT_EQ(SqlBuilder::create(nullptr), nullptr);
    EXPECT_TRUE(log.contains("conn != NULL"));
}

} // namespace
