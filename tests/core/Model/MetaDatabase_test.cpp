/*
 * Checks that a database finds or creates its schemas by name, and that a schema's child lists
 * come back from JSON with their classes intact.
 */
#include "tests/core/Model/MetaModelFixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <typeinfo>

using namespace Tavrin::Verdane::MetaModel;
using Json = nlohmann::ordered_json;

TEST(MetaDatabase, AppendFindsOrCreatesASchemaByExactName) {
    MetaDatabase database("shop");
    EXPECT_EQ(database.get_name(), "shop");
    EXPECT_EQ(database.get_schema(), "shop");
    EXPECT_EQ(database.get_database(), "shop");

    auto main = database.append("main");
    EXPECT_EQ(database.append("main"), main);
    EXPECT_EQ(database.get_schemas()->size(), 1u);
    EXPECT_EQ(main->get_database(), "shop");
    EXPECT_EQ(main->get_name(), "main");
    EXPECT_EQ(main->get_schema(), "main");

    // Names compare with their case, so "Main" adds a second schema beside "main".
    EXPECT_NE(database.append("Main"), main);
    EXPECT_EQ(database.get_schemas()->size(), 2u);
}

TEST(MetaDatabase, SchemaListsReadBackAsTheirMemberClasses) {
    MetaSchema schema("shop", "main");
    schema.get_tables()->push_back(std::make_shared<MetaTable>("shop", "main", "a"));
    schema.get_views()->push_back(std::make_shared<MetaView>("shop", "main", "v"));
    schema.get_miews()->push_back(std::make_shared<Materialized>("shop", "main", "m"));
    schema.get_procedures()->push_back(std::make_shared<MetaFunction>("shop", "main", "p"));

    auto back = deserialize<MetaSchema>(serialize(schema));
    ASSERT_EQ(back->get_tables()->size(), 1u);
    EXPECT_EQ(back->get_tables()->front()->get_name(), "a");
    // typeid of the dereferenced element gives its dynamic class, so an element rebuilt as another
    // class fails here even with the right name.
    EXPECT_EQ(typeid(*back->get_views()->front()), typeid(MetaView));
    EXPECT_EQ(typeid(*back->get_miews()->front()), typeid(Materialized));
    EXPECT_EQ(back->get_procedures()->front()->get_name(), "p");

    // An empty array gives an empty list, not a null one, and the members left out do no harm.
    auto empty = deserialize<MetaDatabase>(Json::parse(R"({"name":"shop","schemas":[]})"));
    EXPECT_TRUE(empty->get_schemas()->empty());
}
