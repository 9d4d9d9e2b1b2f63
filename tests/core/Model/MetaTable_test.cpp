#include "tests/core/Model/MetaModelFixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <typeinfo>

using namespace Tavrin::Verdane::MetaModel;
using Json = nlohmann::ordered_json;

namespace {

// [unique U1, check C1, foreign key F1, check C2, exclude E1, plain K1]
std::shared_ptr<MetaTable> mixed_table() {
    auto table = std::make_shared<MetaTable>("shop", "shop", "orders");
    table->get_constraints()->assign({std::make_shared<MetaUnique>("U1"), std::make_shared<MetaCheck>("C1", "a > 0"),
                                      std::make_shared<MetaForeignKey>("F1", "shop", "customers"),
                                      std::make_shared<MetaCheck>("C2", "b > 0"), std::make_shared<MetaExclude>("E1"),
                                      std::make_shared<MetaConstraint>("K1")});
    table->new_column("id", DataType::Int32);
    table->get_indexes()->push_back(std::make_shared<MetaIndex>("shop", "shop", "orders", "ix"));
    (*table->get_options())["ENGINE"] = "InnoDB";
    return table;
}

std::vector<std::string> names(const MetaList<MetaConstraint>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c->get_name());
    return out;
}

} // namespace

TEST(MetaTable, ResetPartialRemovesOneKindAndKeepsTheOrderOfTheRest) {
    struct Case {
        DBObject kind;
        std::vector<std::string> constraints;
        std::size_t columns;
    };
    const std::vector<std::string> all{"U1", "C1", "F1", "C2", "E1", "K1"};
    const Case cases[] = {
        {DBObject::Check, {"U1", "F1", "E1", "K1"}, 1},
        {DBObject::Foreign, {"U1", "C1", "C2", "E1", "K1"}, 1},
        {DBObject::Unique, {"C1", "F1", "C2", "E1", "K1"}, 1},
        {DBObject::Exclude, {"U1", "C1", "F1", "C2", "K1"}, 1},
        {DBObject::Column, all, 0},
        {DBObject::Contraint, all, 1},
        {DBObject::Index, all, 1},
        {DBObject::Trigger, all, 1},
        {DBObject::Table, all, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Tavrin::Providers::Contract::to_string(c.kind));
        auto table = mixed_table();
        table->set_filled(true);
        table->reset_partial(c.kind);
        EXPECT_EQ(names(*table->get_constraints()), c.constraints);
        EXPECT_EQ(table->get_columns()->size(), c.columns);
        EXPECT_EQ(table->get_indexes()->size(), 1u);
        EXPECT_EQ(table->get_options()->size(), 1u);
        EXPECT_TRUE(table->is_filled());
    }

    auto table = mixed_table();
    table->get_constraints()->insert(table->get_constraints()->begin() + 1, nullptr);
    table->reset_partial(DBObject::Check);
    table->reset_partial(DBObject::Foreign);
    EXPECT_EQ(table->get_constraints()->size(), 4u); // U1, null, E1, K1: nulls are passed over
}

TEST(MetaTable, FindsAndAppendsColumnsByExactName) {
    MetaTable table("shop", "shop", "orders");
    auto first = table.new_column("id", DataType::Int32);
    auto second = table.new_column("id", DataType::Int64);
    EXPECT_EQ(table.get_columns()->back(), second);
    EXPECT_EQ(second->get_data_type(), DataType::Int64);
    EXPECT_EQ(table.get_column("id"), first);
    EXPECT_EQ(table.get_column("ID"), nullptr);
    EXPECT_EQ(table.get_columns()->size(), 2u); // a miss creates nothing
}

TEST(MetaTable, ConstraintsCarryTheirClassThroughJson) {
    auto table = mixed_table();
    const Json json = serialize(*table);
    const char* expected[] = {"TavrinVerdaneMetaModelMetaUnique",     "TavrinVerdaneMetaModelMetaCheck",
                              "TavrinVerdaneMetaModelMetaForeignKey", "TavrinVerdaneMetaModelMetaCheck",
                              "TavrinVerdaneMetaModelMetaExclude",    "TavrinVerdaneMetaModelMetaConstraint"};
    ASSERT_EQ(json["constraints"].size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& element = json["constraints"][i];
        std::string last;
        for (const auto& [name, value] : element.items()) last = name;
        EXPECT_EQ(last, "class"); // after the element's own members
        EXPECT_EQ(element["class"], expected[i]);
    }

    auto back = deserialize<MetaTable>(json);
    ASSERT_EQ(back->get_constraints()->size(), table->get_constraints()->size());
    for (std::size_t i = 0; i < table->get_constraints()->size(); ++i) {
        const auto& read = *back->get_constraints()->at(i);
        EXPECT_EQ(typeid(read), typeid(*table->get_constraints()->at(i)));
    }
    auto check = std::dynamic_pointer_cast<MetaCheck>(back->get_constraints()->at(1));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->get_check(), "a > 0");
    EXPECT_EQ(to_data(*back), to_data(*table));
}

TEST(MetaTable, ConstraintsWithoutAUsableClassAreReportedAndSkipped) {
    const Json json = Json::parse(R"({"name":"t","constraints":[
        {"name":"a","check":"x > 0","class":"TavrinVerdaneMetaModelMetaCheck"},
        {"name":"b","class":"TavrinVerdaneMetaModelMetaPrimary"},
        {"name":"c"},
        {"name":"d","class":7},
        {"name":"e","class":"TavrinVerdaneMetaModelMetaColumn"},
        "f",
        {"name":"g","class":"TavrinVerdaneMetaModelMetaUnique"}]})");
    Tavrin::TestSupport::WarningCapture log;
    auto table = deserialize<MetaTable>(json);
    EXPECT_EQ(names(*table->get_constraints()), (std::vector<std::string>{"a", "g"}));
    EXPECT_TRUE(log.contains("TavrinVerdaneMetaModelMetaPrimary"));
    EXPECT_EQ(log.messages().size(), 5u);
}

TEST(MetaTable, SettersKeepTheGivenListAndGettersLendIt) {
    MetaTable table;
    auto columns = std::make_shared<MetaList<MetaColumn>>();
    table.set_columns(columns);
    table.new_column("id", DataType::Int32);
    EXPECT_EQ(columns->size(), 1u); // the caller's list is the table's list
    table.set_columns(nullptr);
    ASSERT_TRUE(table.get_columns());
    EXPECT_TRUE(table.get_columns()->empty());
}

TEST(MetaTable, ANewTablesListsAreItsOwnAndOutliveIt) {
    MetaListPtr<MetaColumn> columns;
    StringMapPtr options;
    {
        auto table = std::make_shared<MetaTable>("shop", "shop", "orders");
        auto other = std::make_shared<MetaTable>("shop", "shop", "items");
        table->new_column("id", DataType::Int32);
        (*table->get_options())["ENGINE"] = "InnoDB";
        table->set_indexes(nullptr); // one list replaced leaves the others in place
        EXPECT_TRUE(table->get_constraints()->empty());
        EXPECT_TRUE(table->get_indexes()->empty());
        EXPECT_TRUE(table->get_rules()->empty());
        EXPECT_TRUE(table->get_triggers()->empty());
        EXPECT_TRUE(other->get_columns()->empty());
        EXPECT_TRUE(other->get_options()->empty());
        columns = table->get_columns();
        options = table->get_options();
    }
    ASSERT_EQ(columns->size(), 1u);
    EXPECT_EQ(columns->front()->get_name(), "id");
    EXPECT_EQ(options->at("ENGINE"), "InnoDB");
}
