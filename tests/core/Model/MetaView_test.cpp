#include "tests/core/Model/MetaModelFixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Tavrin::Verdane::MetaModel;
using Json = nlohmann::ordered_json;

namespace {

// "name (raw type)" per column.
std::vector<std::string> described(const MetaView& view) {
    std::vector<std::string> out;
    for (const auto& c : *view.get_columns()) out.push_back(c->get_name() + " (" + c->get_raw_type() + ")");
    return out;
}

} // namespace

TEST(MetaView, DerivesColumnsFromTheSelectList) {
    struct Case {
        const char* definition;
        std::vector<std::string> columns;
    };
    const Case cases[] = {
        {"select t.a AS x, t.b AS y from t", {"x (t.a)", "y (t.b)"}},
        {"select a, b from t", {"a (a)", "b (b)"}},
        {"SELECT a, b FROM t", {"a (a)", "b (b)"}},
        {"select t.*, x.y, z as w, * from t", {"t.* (t.*)", "x.y (x.y)", "w (z)", "* (*)"}},
        {"select [t].[a] as [x] from t", {"x ([t].[a])"}},
        {"select `t`.`a` AS `x`,\n  'b' from `t` where a = 1", {"x (`t`.`a`)", "b ('b')"}},
        // AS between tabs is one item that is not split: name and raw type are the whole item
        {"select a\tAS\tx from t", {"a\tAS\tx (a\tAS\tx)"}},
        // only the parts of an expression that have a form and a separator count
        {"select count(a), b from t", {"b (b)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        MetaView view("db", "s", "v");
        view.set_definition(c.definition);
        EXPECT_EQ(view.get_definition(), c.definition);
        EXPECT_EQ(described(view), c.columns);
    }
}

TEST(MetaView, KeepsItsColumnsWhenTheDefinitionYieldsNone) {
    for (const char* definition : {"", "show tables", "select (a) from t", "select a, b, c"}) {
        SCOPED_TRACE(definition);
        MetaView view;
        view.set_definition("select a, b, c from t");
        const auto before = *view.get_columns();
        int notified = 0;
        view.signal_notify().connect([&](const std::string& name) { notified += name == "definition"; });
        view.set_definition(definition);
        EXPECT_EQ(view.get_definition(), definition);
        EXPECT_EQ(*view.get_columns(), before);
        EXPECT_EQ(notified, 1);
    }
}

TEST(MetaView, SettingTheSameDefinitionAgainNotifiesAndRebuilds) {
    MetaView view;
    int notified = 0;
    view.signal_notify().connect([&](const std::string& name) { notified += name == "definition"; });
    view.set_definition("select a, b from t");
    const auto first = *view.get_columns();
    const auto* list = view.get_columns().get();
    view.set_definition("select a, b from t");
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(view.get_columns().get(), list); // the same list, new members
    ASSERT_EQ(view.get_columns()->size(), 2u);
    EXPECT_NE(view.get_columns()->at(0), first[0]);

    // derived columns carry a name and a raw type and nothing else
    MetaColumn expected;
    expected.set_name("a");
    expected.set_raw_type("a");
    EXPECT_EQ(to_data(*view.get_columns()->at(0)), to_data(expected));
}

TEST(MetaView, ColumnsFilledFromTheCatalogueSurviveCloneAndJson) {
    auto view = std::make_shared<Materialized>("db", "s", "v");
    // the guess takes the words of the expression for columns
    view->set_definition("select concat(a, b) as ab, c from t");
    EXPECT_EQ(described(*view), (std::vector<std::string>{"a (a)", "as (as)", "ab (ab)", "c (c)"}));
    auto& columns = *view->get_columns();
    columns.clear();
    columns.push_back(std::make_shared<MetaColumn>("ab", DataType::String));
    columns.push_back(std::make_shared<MetaColumn>("c", DataType::Int32));
    columns.back()->set_raw_type("INT");
    const auto text = to_data(*view);

    EXPECT_EQ(to_data(*view->clone()), text);
    auto back = deserialize<Materialized>(Json::parse(text));
    EXPECT_EQ(to_data(*back), text);
    EXPECT_EQ(back->get_columns()->at(1)->get_raw_type(), "INT");

    // without stored columns, reading falls back to the guess from the definition
    Json stored = Json::parse(text);
    stored.erase("columns");
    EXPECT_EQ(deserialize<MetaView>(stored)->get_columns()->size(), 4u);
}
