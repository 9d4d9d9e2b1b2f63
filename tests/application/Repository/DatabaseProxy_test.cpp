// The grouping rows each provider's proxy puts under a schema.
#include "application/Repository/DatabaseProxy.hpp"

#include "core/Model/MetaClassify.hpp"
#include "core/Model/MetaSchema.hpp"

#include <gtest/gtest.h>

using namespace Tavrin::Repository;
using namespace Tavrin::Verdane::MetaModel;

namespace {

// Checks which grouping rows build_classifier() makes for a schema under each provider's proxy. A
// fixed sample schema goes through the proxy, and groups_of() flattens the nodes it appends into
// plain values that can be compared with a table of expected rows. Two further tests call
// build_classifier() directly, to look at object identity after a schema reset and at null input.
// The child counts in the expected rows follow from the sample schema, so a change to one needs
// the other changed too.
std::shared_ptr<MetaSchema> sample_schema() {
    auto schema = std::make_shared<MetaSchema>("shop", "shop");
    schema->get_tables()->push_back(std::make_shared<MetaTable>("shop", "shop", "orders"));
    schema->get_tables()->push_back(std::make_shared<MetaTable>("shop", "shop", "items"));
    schema->get_events()->push_back(std::make_shared<MetaEvent>());
    schema->get_functions()->push_back(std::make_shared<MetaFunction>());
    schema->get_miews()->push_back(std::make_shared<Materialized>("shop", "shop", "totals"));
    // No views and no procedures: their groups must still be there, empty.
    return schema;
}

struct Group {
    std::string label;
    DBObject kind;
    std::size_t children;
};

std::vector<Group> groups_of(const DatabaseProxy& proxy, const std::shared_ptr<MetaSchema>& schema) {
    MetaList<MetaObject> list;
    proxy.build_classifier(schema, list);
    std::vector<Group> out;
    for (const auto& item : list) {
        auto group = std::dynamic_pointer_cast<MetaClassify>(item);
        EXPECT_TRUE(group) << "not a grouping node";
        // EXPECT_TRUE records the failure but lets the function go on, so a null group has to be
        // skipped before it is used.
        if (!group) continue;
        EXPECT_EQ(group->get_database(), "shop");
        EXPECT_EQ(group->get_schema(), "shop");
        out.push_back({group->get_name(), group->character(), group->get_children()->size()});
    }
    return out;
}

// Lets EXPECT_EQ compare whole vectors, so a missing group, a wrong order or a wrong child count
// each fail the case.
bool operator==(const Group& a, const Group& b) {
    return a.label == b.label && a.kind == b.kind && a.children == b.children;
}

} // namespace

TEST(DatabaseProxy, EachProviderAppendsItsGroupsAfterTheBaseOnesEvenWhenEmpty) {
    // The sample schema holds two tables and no views, hence 2 and 0.
    const std::vector<Group> base{{"Tables", DBObject::Table, 2}, {"Views", DBObject::View, 0}};
    struct Case {
        const char* name;
        std::shared_ptr<DatabaseProxy> proxy;
        std::vector<Group> extra;
    };
    const std::vector<Case> cases{
        {"base", std::make_shared<DatabaseProxy>(), {}},
        {"sqlite", std::make_shared<SQLiteProxy>(), {}},
        {"mariadb",
         std::make_shared<MariaDBProxy>(),
         {{"Events", DBObject::Event, 1}, {"Functions", DBObject::Function, 1}, {"Procedures", DBObject::Procedure, 0}}},
        {"mysql", std::make_shared<MySQLProxy>(), {{"Functions", DBObject::Function, 1}, {"Procedures", DBObject::Procedure, 0}}},
        {"postgresql",
         std::make_shared<PostgreSQLProxy>(),
         {{"Materialized views", DBObject::Materialized, 1},
          {"Functions", DBObject::Function, 1},
          {"Procedures", DBObject::Procedure, 0}}},
    };
    for (const auto& c : cases) {
        // For mysql this gives Tables 2, Views 0, Functions 1, Procedures 0; the sample's one
        // event must then show up nowhere.
        auto expected = base;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(groups_of(*c.proxy, sample_schema()), expected) << c.name;
    }
}

TEST(DatabaseProxy, GroupsHoldTheSchemasObjectsInOrderAndKeepThemWhenTheSchemaIsReset) {
    auto schema = sample_schema();
    const auto first = schema->get_tables()->at(0);
    MetaList<MetaObject> list;
    MariaDBProxy().build_classifier(schema, list);
    // Index 0 is the Tables group because the base groups come before the provider's own.
    auto tables = std::dynamic_pointer_cast<MetaClassify>(list.at(0));
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->get_children()->at(0), first) << "the same object, not a copy";

    schema->reset();
    schema->get_tables()->push_back(std::make_shared<MetaTable>("shop", "shop", "new"));
    // Had the group shared the schema's list, it would now hold only "new"; two children, the
    // second still "items", show that it has a list of its own.
    ASSERT_EQ(tables->get_children()->size(), 2u) << "a built group keeps what it was given";
    EXPECT_EQ(tables->get_children()->at(1)->get_name(), "items");
}

TEST(DatabaseProxy, NoSchemaOrConnectionGivesNothing) {
    MetaList<MetaObject> list;
    MariaDBProxy().build_classifier(nullptr, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(DatabaseProxy::factory(nullptr), nullptr);
}
