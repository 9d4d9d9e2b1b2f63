/*
 * Runs the metadata model's shared rules over the registered classes, then checks single classes
 * where they have rules of their own. The broad tests create objects by type name, plain or filled
 * by the fixture, and compare their JSON, which serves as the view of an object's state. Json is
 * the ordered kind, so the order of members can be checked too. Notification tests connect to the
 * notify signal and compare the property names it reports. Clone and comparison tests use a
 * scrambled copy to show that a difference would be seen.
 */
#include "tests/core/Model/MetaModelFixture.hpp"
#include "core/Model/MetaValues.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <typeinfo>

using namespace Tavrin::Verdane::MetaModel;
using Tavrin::TestSupport::filled_meta_object;
using Tavrin::TestSupport::meta_type_names;
using Tavrin::TestSupport::scramble_meta_object;
using Json = nlohmann::ordered_json;

namespace {

// Each row feeds two tests: the kind is checked on a new object, the set of names on a filled one
// after reset().
struct KindCase {
    const char* type;
    DBObject kind;
    std::set<std::string> reset_empties; // own collections that reset() empties
};

// A collection that a row does not name is expected to survive reset() unchanged, as the columns
// of an index do. A kind does not identify a class: a materialized view answers View as well, and
// a new routine answers Procedure until it is made a function.
const std::vector<KindCase>& kind_cases() {
    static const std::vector<KindCase> cases{
        {"TavrinVerdaneMetaModelMetaObject", DBObject::Unknown, {}},
        {"TavrinVerdaneMetaModelMetaClassify", DBObject::Unknown, {}},
        {"TavrinVerdaneMetaModelMetaColumn", DBObject::Column, {}},
        {"TavrinVerdaneMetaModelMetaConstraint", DBObject::Contraint, {}},
        {"TavrinVerdaneMetaModelMetaCheck", DBObject::Check, {}},
        {"TavrinVerdaneMetaModelMetaExclude", DBObject::Exclude, {}},
        {"TavrinVerdaneMetaModelMetaForeignKey", DBObject::Foreign, {}},
        {"TavrinVerdaneMetaModelMetaUnique", DBObject::Unique, {}},
        {"TavrinVerdaneMetaModelMetaTable", DBObject::Table,
         {"constraints", "columns", "indexes", "rules", "triggers", "options"}},
        {"TavrinVerdaneMetaModelMetaIndex", DBObject::Index, {}},
        {"TavrinVerdaneMetaModelMetaDatabase", DBObject::Database, {"schemas"}},
        {"TavrinVerdaneMetaModelMetaSchema", DBObject::Schema, {"events", "functions", "procedures", "tables", "views"}},
        {"TavrinVerdaneMetaModelMetaView", DBObject::View, {}},
        {"TavrinVerdaneMetaModelMaterialized", DBObject::View, {}},
        {"TavrinVerdaneMetaModelMetaFunction", DBObject::Procedure, {}},
        {"TavrinVerdaneMetaModelMetaEvent", DBObject::Event, {}},
        {"TavrinVerdaneMetaModelMetaRule", DBObject::Rule, {}},
        {"TavrinVerdaneMetaModelMetaTrigger", DBObject::Trigger, {}},
        {"TavrinVerdaneMetaModelMetaRole", DBObject::Role, {}},
        {"TavrinVerdaneMetaModelMetaUser", DBObject::User, {}},
    };
    return cases;
}

// ordered_json iterates in insertion order, so the names come out as they were written; the
// default json type would sort them.
std::vector<std::string> member_names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items()) names.push_back(name);
    return names;
}

std::vector<std::string> property_names(const MetaObject& object) {
    std::vector<std::string> names;
    for (const auto& info : object.property_table()) names.push_back(info.name);
    return names;
}

} // namespace

TEST(MetaModel, EveryClassIsRegisteredUnderItsTypeNameWithItsKindCode) {
    // Stops the test when a class was added to one of the two tables and not to the other.
    ASSERT_EQ(kind_cases().size(), meta_type_names().size());
    for (const auto& c : kind_cases()) {
        SCOPED_TRACE(c.type);
        auto object = make_object(c.type);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->type_name(), c.type);
        EXPECT_EQ(object->character(), c.kind);
    }
    // An unknown or empty name gives null rather than an exception.
    EXPECT_EQ(make_object("TavrinVerdaneMetaModelMetaNothing"), nullptr);
    EXPECT_EQ(make_object(""), nullptr);
}

TEST(MetaModel, EveryPropertyIsStoredApartFromTheOthers) {
    // The fixture moves every scalar away from its initial value; a setter wired to another
    // property's field would leave its own property at the initial value.
    for (const auto& type : meta_type_names()) {
        SCOPED_TRACE(type);
        auto fresh = make_object(type);
        const Json initial = serialize(*fresh);
        const Json filled = serialize(*filled_meta_object(type));
        // Indexing a const Json with a missing key is undefined, so this loop relies on
        // serialize() writing a member for each property, which the next test checks.
        for (const auto& info : fresh->property_table()) {
            if (std::holds_alternative<std::monostate>(info.get(*fresh))) continue; // a collection
            EXPECT_NE(initial[info.name], filled[info.name]) << info.name;
        }
    }
}

TEST(MetaModel, JsonFormListsEveryPropertyInTableOrderAndReadsBackUnchanged) {
    for (const auto& type : meta_type_names()) {
        SCOPED_TRACE(type);
        auto object = filled_meta_object(type);
        const Json json = serialize(*object);
        // Comparing the vectors checks the order as well as the names.
        EXPECT_EQ(member_names(json), property_names(*object));

        // The second object starts from initial values, and the filled scalars all differ from
        // those. A property that is not read back therefore shows as its initial value in the
        // second text.
        const auto text = to_data(*object);
        auto back = make_object(type);
        deserialize_into(*back, Json::parse(text));
        EXPECT_EQ(to_data(*back), text);
    }
}

TEST(MetaModel, CloneIsEqualDeepAndUnmarked) {
    for (const auto& type : meta_type_names()) {
        SCOPED_TRACE(type);
        auto source = filled_meta_object(type);
        // The mark is no part of the JSON text, or the equal texts and the unmarked copy below
        // could not both hold.
        source->set_filled(true);
        const auto text = to_data(*source);

        auto copy = source->clone();
        ASSERT_TRUE(copy);
        // clone() is called through the base class, so this shows that the copy has the source's
        // dynamic class and is not cut down to the base.
        EXPECT_EQ(typeid(*copy), typeid(*source));
        EXPECT_EQ(to_data(*copy), text);
        EXPECT_FALSE(copy->is_filled());
        EXPECT_EQ(copy->character(), source->character());

        // Nothing below the copy is shared: changing all of it leaves the source as it was.
        scramble_meta_object(*copy);
        // This first expectation shows that the scrambling changed something; without it, an
        // unchanged source would prove nothing.
        EXPECT_NE(to_data(*copy), text);
        EXPECT_EQ(to_data(*source), text);
    }
}

TEST(MetaModel, ResetClearsTheCommonBookkeepingAndTheCollectionsOfItsClass) {
    for (const auto& c : kind_cases()) {
        SCOPED_TRACE(c.type);
        auto object = filled_meta_object(c.type);
        object->set_filled(true);
        // Others may hold this shared map, so its address is kept to show that reset() clears the
        // map itself and does not swap in a new one.
        const auto* attributes = object->get_attributes().get();
        const Json before = serialize(*object);

        object->reset();
        const Json after = serialize(*object);

        EXPECT_FALSE(object->is_filled());
        EXPECT_EQ(object->get_attributes().get(), attributes); // emptied in place
        // Each member falls into one of three groups: the common bookkeeping goes back to its
        // initial value, the collections named in the row become empty, and whatever is left, such
        // as the name, must equal its value before the reset.
        for (const auto& [name, value] : after.items()) {
            SCOPED_TRACE(name);
            if (name == "comment" || name == "original") EXPECT_EQ(value, "");
            else if (name == "attributes") EXPECT_EQ(value, Json::object());
            else if (name == "version") EXPECT_EQ(value, 0);
            else if (c.reset_empties.count(name)) EXPECT_TRUE(value.empty());
            else EXPECT_EQ(value, before[name]);
        }
        // Shows that the named collections held something before the reset, so finding them empty
        // afterwards means something. The fixture has to fill each of them.
        for (const auto& name : c.reset_empties) EXPECT_FALSE(before[name].empty()) << name;
    }
}

TEST(MetaModel, ScalarSettersNotifyOnlyOnChangeCollectionSettersOnEveryCall) {
    MetaTable table;
    MetaIndex index;
    MetaUser user;
    std::vector<std::string> notified;
    // The three objects report into one list and only by property name, so the order of the calls
    // below decides which object an entry belongs to.
    for (Tavrin::PropertyObject* o : std::initializer_list<Tavrin::PropertyObject*>{&table, &index, &user}) {
        o->signal_notify().connect([&](const std::string& name) { notified.push_back(name); });
    }

    table.set_comment("c");
    table.set_comment("c");
    table.set_version(DataVersion::Update);
    table.set_version(DataVersion::Update);
    table.set_attributes(table.get_attributes()); // the same map: no change
    table.set_attributes(std::make_shared<StringMap>());
    // Handing back the same list still notifies, unlike the same attributes map above.
    table.set_columns(table.get_columns());
    table.set_options(table.get_options());
    index.set_kind("UNIQUE");
    index.set_kind("UNIQUE");
    index.set_columns(index.get_columns());
    // A new user's password is already empty, so this is no change and "password" is missing from
    // the expected names.
    user.set_password("");
    user.set_privileges(user.get_privileges());
    user.set_relations(nullptr);

    // Repeated scalar calls leave one entry each: two calls with "c" give one "comment". The first
    // "columns" comes from the table, the second from the index.
    EXPECT_EQ(notified, (std::vector<std::string>{"comment", "version", "attributes", "columns", "options", "kind",
                                                  "columns", "privileges", "relations"}));
    EXPECT_TRUE(user.get_relations()); // null stands for an empty map
    EXPECT_TRUE(user.get_relations()->empty());
}

TEST(MetaModel, ResetNotifiesOnlyForWhatItChanged) {
    MetaObject object;
    object.set_name("n");
    object.set_comment("c");
    object.set_original("o");
    object.set_version(DataVersion::Update);
    (*object.get_attributes())["DEFINER"] = "root@%";
    std::vector<std::string> notified;
    // Connected after the setters, so only what reset() reports is recorded.
    object.signal_notify().connect([&](const std::string& name) { notified.push_back(name); });

    object.reset();
    object.reset();

    // The second reset() finds nothing left to change and adds no entry. "attributes" is missing
    // although its map held one entry, because emptying the map in place does not notify.
    EXPECT_EQ(notified, (std::vector<std::string>{"comment", "original", "version"}));
    EXPECT_EQ(object.get_name(), "n");
}

TEST(MetaModel, ReadingIsLenient) {
    struct Case {
        const char* json;
        const char* type;
        const char* expected; // the object's JSON text after reading, members of interest only
        std::vector<std::string> members;
    };
    // A wrong type ends in one of three ways: a scalar keeps its value, a map entry keeps its key
    // with an empty text, and a list element is dropped. So the columns "x", 1, null, "y" leave
    // two entries, while four map entries stay four.
    const Case cases[] = {
        // unknown members are ignored; a member of the wrong JSON type leaves the property alone
        {R"({"name":"t","bogus":1,"comment":5,"version":"x"})", "TavrinVerdaneMetaModelMetaObject",
         R"({"name":"t","comment":"","version":0})", {"name", "comment", "version"}},
        // map values that are not strings read as ""
        {R"({"attributes":{"A":"x","B":5,"C":null,"D":[1]}})", "TavrinVerdaneMetaModelMetaObject",
         R"({"attributes":{"A":"x","B":"","C":"","D":""}})", {"attributes"}},
        {R"({"attributes":[1,2]})", "TavrinVerdaneMetaModelMetaObject", R"({"attributes":{}})", {"attributes"}},
        {R"({"options":{"ENGINE":"InnoDB","ROW_FORMAT":5}})", "TavrinVerdaneMetaModelMetaTable",
         R"({"options":{"ENGINE":"InnoDB","ROW_FORMAT":""}})", {"options"}},
        {R"({"relations":null,"privileges":{"*.*":7}})", "TavrinVerdaneMetaModelMetaRole",
         R"({"relations":{},"privileges":{"*.*":""}})", {"relations", "privileges"}},
        // list members that are not arrays read as empty lists; unreadable elements are skipped
        {R"({"columns":"id"})", "TavrinVerdaneMetaModelMetaIndex", R"({"columns":[]})", {"columns"}},
        {R"({"columns":["x",1,null,"y"]})", "TavrinVerdaneMetaModelMetaIndex", R"({"columns":["x","y"]})",
         {"columns"}},
        {R"({"parameters":{"a":1}})", "TavrinVerdaneMetaModelMetaFunction", R"({"parameters":[]})", {"parameters"}},
        {R"({"parameters":["IN a INT",false]})", "TavrinVerdaneMetaModelMetaFunction",
         R"({"parameters":["IN a INT"]})", {"parameters"}},
        {R"({"schemas":[{"name":"s"},3,"x"]})", "TavrinVerdaneMetaModelMetaDatabase",
         R"({"schemas":[{"name":"s"}]})", {"schemas"}},
        // a missing member keeps the initial value
        {R"({"check":"a > 0"})", "TavrinVerdaneMetaModelMetaCheck", R"({"no-inherit":true,"check":"a > 0"})",
         {"no-inherit", "check"}},
        {R"({})", "TavrinVerdaneMetaModelMetaTrigger", R"({"for-each":"ROW"})", {"for-each"}},
        {R"({})", "TavrinVerdaneMetaModelMaterialized", R"({"with-data":true})", {"with-data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Takes the warnings that reading may log while the case runs; their text is not checked.
        Tavrin::TestSupport::WarningCapture log;
        auto object = make_object(c.type);
        deserialize_into(*object, Json::parse(c.json));
        const Json written = serialize(*object);
        Json picked = Json::object();
        for (const auto& m : c.members) {
            // nested objects are compared on the members that were given
            if (m == "schemas") {
                // A schema is written with all its properties, so only its name is copied over.
                // The double braces build an object with one member, not an array of two.
                picked[m] = Json::array();
                for (const auto& s : written[m]) picked[m].push_back({{"name", s["name"]}});
            } else {
                picked[m] = written[m];
            }
        }
        // The comparison is on text, so the expected string must have its members in the order of
        // the members list, without spaces between them.
        EXPECT_EQ(picked.dump(), c.expected);
    }
}

TEST(MetaModel, MapsWriteTheSameTextWhateverTheInsertionOrder) {
    // The keys stand in descending order, so the reversed pass inserts them in ascending order and
    // the two passes share no insertion order.
    const std::vector<std::pair<std::string, std::string>> entries{
        {"ROW_FORMAT", "DYNAMIC"}, {"ENGINE", "InnoDB"}, {"COLLATE", "utf8mb4_bin"}, {"AVG_ROW_LENGTH", "10"}};
    auto fill = [&](bool reversed) {
        auto user = std::make_shared<MetaUser>("", "", "bob@%");
        auto table = std::make_shared<MetaTable>("db", "db", "t");
        auto put = [&](const std::pair<std::string, std::string>& e) {
            (*table->get_options())[e.first] = e.second;
            (*table->get_attributes())[e.first] = e.second;
            (*user->get_relations())[e.first] = e.second;
            (*user->get_privileges())[e.first] = e.second;
        };
        if (reversed) std::for_each(entries.rbegin(), entries.rend(), put);
        else std::for_each(entries.begin(), entries.end(), put);
        // The two texts are joined, so a difference in any of the four maps shows in one
        // comparison.
        return to_data(*table) + to_data(*user);
    };
    EXPECT_EQ(fill(false), fill(true));
}

TEST(MetaModel, ColumnOrdinalKeepsSixteenBits) {
    MetaColumn column;
    column.set_property("ordinal", std::uint64_t{65535});
    EXPECT_EQ(column.get_ordinal(), 65535);
    // The setter takes 64 bits and the column keeps the lower 16: 65543 is 65536 + 7, so 7
    // remains. The value is neither refused nor held at 65535.
    column.set_property("ordinal", std::uint64_t{65536 + 7});
    EXPECT_EQ(column.get_ordinal(), 7);
}

TEST(MetaModel, ConstructorsSetTheirNamesAndLeaveTheRestInitial) {
    MetaForeignKey fk("fk_order", "shop", "orders");
    EXPECT_EQ(fk.get_name(), "fk_order");
    EXPECT_EQ(fk.get_refer_schema(), "shop");
    EXPECT_EQ(fk.get_refer_table(), "orders");
    // The constructor takes the referred schema and table but no referred database, which stays
    // empty.
    EXPECT_EQ(fk.get_refer_database(), "");
    EXPECT_EQ(fk.get_local_columns(), "");

    MetaCheck check("ck", "a > 0");
    EXPECT_EQ(check.get_check(), "a > 0");
    EXPECT_FALSE(check.get_enforced());
    EXPECT_TRUE(check.get_no_inherit());

    MetaColumn column("id", DataType::Int64);
    EXPECT_EQ(column.get_name(), "id");
    EXPECT_EQ(column.get_data_type(), DataType::Int64);
    // The whole text is compared with that of a column built through setters, so a property the
    // constructor changed beyond the name and the type would show.
    EXPECT_EQ(to_data(column), [] {
        MetaColumn c;
        c.set_name("id");
        c.set_data_type(DataType::Int64);
        return to_data(c);
    }());

    MetaIndex index("db", "s", "orders", "ix");
    // The third argument is the owning table and the last one the index's own name; swapping them
    // would still compile.
    EXPECT_EQ(index.get_entity(), "orders");
    EXPECT_EQ(index.get_database(), "db");
    EXPECT_EQ(index.get_kind(), "");
    EXPECT_TRUE(index.get_columns()->empty());

    MetaTrigger trigger("tr", "");
    EXPECT_EQ(trigger.get_for_each(), "ROW");
    EXPECT_EQ(trigger.get_body(), "");
}

TEST(MetaModel, RoutineKindFollowsIsFunction) {
    MetaFunction routine("db", "s", "r");
    int notified = 0;
    // The counter takes notifications of every property, so a total of one shows that the repeated
    // call is silent and that the change of kind is not announced on its own.
    routine.signal_notify().connect([&](const std::string&) { ++notified; });
    EXPECT_EQ(routine.character(), DBObject::Procedure);
    routine.set_is_function(true);
    routine.set_is_function(true);
    EXPECT_EQ(routine.character(), DBObject::Function);
    EXPECT_EQ(notified, 1);
}

TEST(MetaModel, ClassifyGroupsTheGivenObjects) {
    auto a = std::make_shared<MetaTable>("db", "s", "a");
    auto b = std::make_shared<MetaView>("db", "s", "b");
    auto c = std::make_shared<MetaTable>("db", "s", "c");

    // The view b is accepted in a group of kind Table: the given kind describes the group and is
    // not checked against its children.
    auto group = MetaClassify::with_array(DBObject::Table, "db", "s", "Tables", {a, b, c});
    ASSERT_TRUE(group);
    EXPECT_EQ(group->get_name(), "Tables");
    EXPECT_EQ(group->get_schema(), "s");
    EXPECT_EQ(group->character(), DBObject::Table);
    EXPECT_EQ(*group->get_children(), (MetaList<MetaObject>{a, b, c}));

    auto list = std::make_shared<MetaList<MetaObject>>();
    auto shared = MetaClassify::with_model(DBObject::View, "db", "s", "Views", list);
    // The group holds the very list it was given, not a copy, so what is added to that list later
    // appears in the group.
    EXPECT_EQ(shared->get_children(), list);
    // A group made by the plain constructor has a null child list, not an empty one, so callers
    // must check before they use it.
    EXPECT_EQ(MetaClassify(DBObject::Event, "db", "s", "Events").get_children(), nullptr);

    Tavrin::TestSupport::WarningCapture log;
    EXPECT_EQ(MetaClassify::with_model(DBObject::View, "db", "s", "Views", nullptr), nullptr);
    // One null element refuses the whole array; the valid object beside it does not save the call.
    EXPECT_EQ(MetaClassify::with_array(DBObject::View, "db", "s", "Views", {a, nullptr}), nullptr);
    EXPECT_TRUE(log.contains("list_model != NULL"));
    // The capture starts just before the two refused calls, so the count of two covers them alone.
    EXPECT_EQ(log.messages().size(), 2u);

    // The kind is no property: a clone keeps it, the JSON form does not carry it.
    EXPECT_EQ(group->clone()->character(), DBObject::Table);
}

// Objects compare by value when every property but their children holds a value: each property,
// the mark and the attributes tell two objects apart unless skipped.
TEST(MetaModel, SameValuesTellsEveryPropertyApartUnlessSkipped) {
    for (const auto& type : meta_type_names()) {
        SCOPED_TRACE(type);
        auto object = filled_meta_object(type);
        auto other = object->clone();
        auto changed = object->clone();
        scramble_meta_object(*changed);
        bool comparable = true;
        for (const auto& info : object->property_table()) {
            const auto value = info.get(*object);
            // A collection reads as monostate and gives no value to compare, so one such property
            // makes even an exact clone count as different, and so does a date. The attributes are
            // exempt because same_values looks into that map itself, as the end of this loop
            // shows.
            if ((std::holds_alternative<std::monostate>(value) && info.name != "attributes") ||
                std::holds_alternative<Glib::DateTime>(value))
                comparable = false;
        }
        EXPECT_EQ(same_values(*object, *other), comparable);
        if (!comparable) continue;
        for (const auto& info : object->property_table()) {
            // A property without a setter cannot be changed on its own, and the attributes are a
            // map that gets its own check below.
            if (!info.set || info.name == "attributes") continue;
            SCOPED_TRACE(info.name);
            auto one = object->clone();
            // Takes a single property from the scrambled copy, so this clone differs from the
            // source in that one alone. Skipping its name must then make the two equal again.
            info.set(*one, info.get(*changed));
            EXPECT_FALSE(same_values(*object, *one));
            EXPECT_TRUE(same_values(*object, *one, {info.name}));
        }
        // The filled attributes have no ENGINE key, so this adds an entry and leaves the others
        // alone.
        auto one = object->clone();
        (*one->get_attributes())["ENGINE"] = "Aria";
        EXPECT_FALSE(same_values(*object, *one));
        EXPECT_TRUE(same_values(*object, *one, {"attributes"}));
    }
    // Objects of two classes are never the same, whatever they hold.
    auto column = std::make_shared<MetaColumn>();
    auto index = std::make_shared<MetaIndex>();
    // Checked both ways round, as a comparison led by the first object's class could pass in one
    // direction only.
    EXPECT_FALSE(same_values(*column, *index));
    EXPECT_FALSE(same_values(*index, *column));
}

// A comparison may leave out several properties at once (the patcher leaves out a column's mark,
// place and old name together): every one named is left out, and only those.
TEST(MetaModel, SameValuesLeavesOutEveryNamedPropertyTogether) {
    const auto source = std::static_pointer_cast<MetaColumn>(filled_meta_object(MetaColumn::type_name_v));
    auto moved = std::static_pointer_cast<MetaColumn>(source->clone());
    // Picks whichever of the two values the column does not have, so the version is sure to change
    // whatever the fixture gave it.
    moved->set_version(source->get_version() == DataVersion::Update ? DataVersion::Delete : DataVersion::Update);
    // The sum is an int and is cut back to sixteen bits; even 65535 would become 0 and so still
    // differ.
    moved->set_ordinal(static_cast<std::uint16_t>(source->get_ordinal() + 1));
    moved->set_original(source->get_original() + "_before");
    EXPECT_TRUE(same_values(*source, *moved, {"version", "ordinal", "original"}));
    // The order of the names does not matter, and naming a property that is equal anyway, here the
    // comment, does no harm.
    EXPECT_TRUE(same_values(*source, *moved, {"original", "ordinal", "version", "comment"}));
    // Each of these three calls leaves one changed property unnamed, in turn the version, the
    // ordinal and the original, and that one difference must be enough.
    EXPECT_FALSE(same_values(*source, *moved, {"ordinal", "original"}));
    EXPECT_FALSE(same_values(*source, *moved, {"version", "original"}));
    EXPECT_FALSE(same_values(*source, *moved, {"version", "ordinal"}));

    // With one of the column's own values changed too, and left out or not.
    moved->set_alias(source->get_alias() + "_other");
    EXPECT_FALSE(same_values(*source, *moved, {"version", "ordinal", "original"}));
    EXPECT_TRUE(same_values(*source, *moved, {"version", "ordinal", "original", "alias"}));
    // The alias is skipped here but the original is not, so the answer is again that they differ.
    EXPECT_FALSE(same_values(*source, *moved, {"version", "ordinal", "alias"}));
}
