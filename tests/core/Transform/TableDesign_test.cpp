// What a designer's reload keeps of the table it showed: the objects a fresh read left as they were.
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Transform/TableDesign.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Tavrin::Verdane::MetaModel;
namespace Design = Tavrin::Verdane::Transform::TableDesign;
using Tavrin::Providers::Contract::DataVersion;

// A table as a read gives it: two columns, an index, a check and a foreign key of one name, a
// trigger.
std::shared_ptr<MetaTable> read() {
    auto t = std::make_shared<MetaTable>("d", "d", "t");
    for (const char* name : {"a", "b"}) {
        auto c = std::make_shared<MetaColumn>();
        c->set_name(name);
        c->set_raw_type("INT");
        t->get_columns()->push_back(c);
    }
    auto index = std::make_shared<MetaIndex>();
    index->set_name("i");
    index->append("`a`");
    t->get_indexes()->push_back(index);
    auto check = std::make_shared<MetaCheck>();
    check->set_name("k");
    check->set_check("a > 0");
    t->get_constraints()->push_back(check);
    auto foreign = std::make_shared<MetaForeignKey>();
    foreign->set_name("k");
    foreign->set_local_columns("`b`");
    t->get_constraints()->push_back(foreign);
    auto trigger = std::make_shared<MetaTrigger>();
    trigger->set_name("tr");
    trigger->set_body("SET NEW.a = 1");
    t->get_triggers()->push_back(trigger);
    return t;
}

// The children of every list in order.
std::vector<MetaObjectPtr> children(const MetaTable& t) {
    std::vector<MetaObjectPtr> out;
    out.insert(out.end(), t.get_columns()->begin(), t.get_columns()->end());
    out.insert(out.end(), t.get_indexes()->begin(), t.get_indexes()->end());
    out.insert(out.end(), t.get_constraints()->begin(), t.get_constraints()->end());
    out.insert(out.end(), t.get_triggers()->begin(), t.get_triggers()->end());
    return out;
}

} // namespace

TEST(TableDesignReload, KeepsWhatTheReadLeftAsItWasAndTakesTheRest) {
    struct Case {
        const char* what;
        // Changes the shown table (as the designer holds it) before the fresh read is compared.
        std::function<void(MetaTable&)> shown;
        std::vector<bool> kept; // per child, in the order of `children`
    };
    const std::vector<Case> cases{
        {"as read", [](MetaTable&) {}, {true, true, true, true, true, true}},
        // The columns page writes the loaded name into an empty original: still the same column.
        {"loaded names written",
         [](MetaTable& t) {
             for (auto& c : *t.get_columns()) c->set_original(c->get_name());
         },
         {true, true, true, true, true, true}},
        // Renamed from another column: the read's column is a new one, whatever its values.
        {"renamed", [](MetaTable& t) { t.get_columns()->at(0)->set_original("x"); }, {false, true, true, true, true, true}},
        {"retyped", [](MetaTable& t) { t.get_columns()->at(1)->set_raw_type("BIGINT"); }, {true, false, true, true, true, true}},
        {"a new row's mark", [](MetaTable& t) { t.get_columns()->at(1)->set_version(DataVersion::Insert); },
         {true, false, true, true, true, true}},
        {"an attribute", [](MetaTable& t) { (*t.get_indexes()->at(0)->get_attributes())["USING"] = "BTREE"; },
         {true, true, false, true, true, true}},
        {"index columns", [](MetaTable& t) { t.get_indexes()->at(0)->append("`b`"); }, {true, true, false, true, true, true}},
        // One name, two kinds of constraint: each keeps its own.
        {"constraints swapped",
         [](MetaTable& t) { std::swap(t.get_constraints()->at(0), t.get_constraints()->at(1)); },
         {true, true, true, true, true, true}},
        {"check changed", [](MetaTable& t) { t.get_constraints()->at(0)->set_comment("c"); }, {true, true, true, false, true, true}},
        {"trigger body", [](MetaTable& t) { t.get_triggers()->at(0)->set_body("SET NEW.a = 2"); },
         {true, true, true, true, true, false}},
        {"nothing shown", [](MetaTable& t) { t.reset(); }, {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = read();
        c.shown(*shown);
        auto fresh = read();
        const auto before = children(*fresh);
        Design::keep_unchanged(*shown, *fresh);
        const auto after = children(*fresh);
        const auto held = children(*shown);
        ASSERT_EQ(after.size(), c.kept.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (c.kept[i]) {
                EXPECT_NE(std::find(held.begin(), held.end(), after[i]), held.end()) << i;
                EXPECT_EQ(typeid(*after[i]), typeid(*before[i])) << i;
                EXPECT_EQ(after[i]->get_name(), before[i]->get_name()) << i;
            } else {
                EXPECT_EQ(after[i], before[i]) << i;
            }
        }
    }
}
