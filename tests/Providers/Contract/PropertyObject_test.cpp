/*
 * Puts objects with named properties through typed setters, access by name and whole-object
 * copying, and checks that these ways agree on values and change signals. Sample, Derived and
 * Listed each hand out one static table through property_table(), and Derived builds its own on
 * top of Sample's. The tests look entries up in those tables, compare the kinds deduced from the
 * accessors, and read or write fields through them. The last test runs a chain of look-ups whose
 * order is part of what it checks.
 */
#include "Providers/Contract/PropertyObject.hpp"

#include <gtest/gtest.h>

using namespace Tavrin;

namespace {

enum class Shade { Light = 1, Dark = 2 };

class Sample : public PropertyObject {
public:
    const PropertyTable& property_table() const override {
        // The table is built on the first call and shared by all objects of the class. It outlives
        // them, so a reference to it stays valid after the object it was asked from is gone.
        static const PropertyTable table{
            property("title", &Sample::get_title, &Sample::set_title),
            property("port", &Sample::get_port, &Sample::set_port),
            property("read-only", &Sample::get_read_only, &Sample::set_read_only),
            property("shade", &Sample::get_shade, &Sample::set_shade),
        };
        return table;
    }
    const std::string& get_title() const { return title_; }
    // The name given to update is the one signal handlers receive, so it must match the name in
    // the table.
    void set_title(const std::string& v) { update(title_, v, "title"); }
    int get_port() const { return port_; }
    void set_port(int v) { update(port_, v, "port"); }
    bool get_read_only() const { return read_only_; }
    void set_read_only(bool v) { update(read_only_, v, "read-only"); }
    Shade get_shade() const { return shade_; }
    void set_shade(Shade v) { update(shade_, v, "shade"); }

private:
    std::string title_;
    int port_ = 3306;
    bool read_only_ = false;
    Shade shade_ = Shade::Light;
};

class Derived : public Sample {
public:
    const PropertyTable& property_table() const override {
        // Sample's table goes in first, which puts its four entries ahead of "extra". The call
        // must be qualified: a plain property_table() would come back to this override while its
        // static is still being built.
        static const PropertyTable table{Sample::property_table(),
                                         {property("extra", &Derived::get_extra, &Derived::set_extra)}};
        return table;
    }
    double get_extra() const { return extra_; }
    void set_extra(double v) { update(extra_, v, "extra"); }

private:
    double extra_ = 0.5;
};

} // namespace

TEST(PropertyObject, NotifiesOnlyWhenTheValueChanges) {
    Sample s;
    std::vector<std::string> notified;
    s.signal_notify().connect([&](const std::string& n) { notified.push_back(n); });
    s.set_title("a");
    s.set_title("a");
    s.set_port(3306); // the default: no change
    s.set_port(3307);
    s.set_shade(Shade::Dark);
    // Setting by name passes the same change check as the typed setter, so the second true sends
    // nothing.
    s.set_property("read-only", true);
    s.set_property("read-only", true);
    // Seven set calls give four signals: the repeated title, the default port and the repeated
    // flag are silent.
    EXPECT_EQ(notified, (std::vector<std::string>{"title", "port", "shade", "read-only"}));
}

TEST(PropertyObject, TableKeepsInstallOrderAndBaseComesFirst) {
    Derived d;
    std::vector<std::string> names;
    for (const auto& p : d.property_table()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"title", "port", "read-only", "shade", "extra"}));
    // No kind is passed to property(); int gives Integer and the enum gives Enum.
    EXPECT_EQ(d.property_table().find("port")->kind, PropertyKind::Integer);
    EXPECT_EQ(d.property_table().find("shade")->kind, PropertyKind::Enum);
    EXPECT_EQ(d.property_table().find("nope"), nullptr);
}

TEST(PropertyObject, GenericAccessAndCopy) {
    Derived a;
    a.set_title("prod");
    a.set_port(3310);
    a.set_shade(Shade::Dark);
    a.set_extra(2.25);
    EXPECT_EQ(std::get<std::string>(a.get_property("title")), "prod");
    // Integers come out as std::int64_t although the field is an int, and an enum comes out as its
    // number, so Dark reads as 2. std::get throws if the variant holds another type.
    EXPECT_EQ(std::get<std::int64_t>(a.get_property("port")), 3310);
    EXPECT_EQ(std::get<std::int64_t>(a.get_property("shade")), 2);

    // b starts with an empty title, port 3306, Light and 0.5, so the values checked below can only
    // have come from a.
    Derived b;
    b.copy_properties_from(a);
    EXPECT_EQ(b.get_title(), "prod");
    EXPECT_EQ(b.get_port(), 3310);
    EXPECT_EQ(b.get_shade(), Shade::Dark);
    EXPECT_DOUBLE_EQ(b.get_extra(), 2.25);

    // A value of the wrong kind gives the neutral value; an unknown name is ignored.
    b.set_property("port", std::string("x"));
    // The port was 3310 just before, so 0 shows that a value of the wrong kind overwrites the
    // field and is not skipped.
    EXPECT_EQ(b.get_port(), 0);
    b.set_property("no-such", 1.0);
}

namespace {

class Listed : public PropertyObject {
public:
    const PropertyTable& property_table() const override {
        // "fixed" is given a getter alone, which leaves the set member of its entry empty.
        static const PropertyTable table{
            property("names", &Listed::get_names, &Listed::set_names),
            property("when", &Listed::get_when, &Listed::set_when),
            property("fixed", &Listed::get_fixed),
        };
        return table;
    }
    const std::vector<std::string>& get_names() const { return names_; }
    void set_names(const std::vector<std::string>& v) { update(names_, v, "names"); }
    const Glib::DateTime& get_when() const { return when_; }
    // Assigns directly, so a new time sends no notification, unlike a new list of names.
    void set_when(const Glib::DateTime& v) { when_ = v; }
    int get_fixed() const { return 7; }

private:
    std::vector<std::string> names_;
    Glib::DateTime when_;
};

} // namespace

TEST(PropertyObject, ListsDateTimesAndReadOnlyEntries) {
    Listed a;
    EXPECT_EQ(a.property_table().find("names")->kind, PropertyKind::StringList);
    EXPECT_EQ(a.property_table().find("when")->kind, PropertyKind::DateTime);
    EXPECT_FALSE(a.property_table().find("fixed")->set);

    a.set_property("names", std::vector<std::string>{"x", "y"});
    a.set_property("when", Glib::DateTime::create_now_utc());
    a.set_property("fixed", std::int64_t{1}); // read-only: ignored, not a crash
    Listed b;
    // The copy has to pass over "fixed", which has no setter to call.
    b.copy_properties_from(a);
    EXPECT_EQ(b.get_names(), (std::vector<std::string>{"x", "y"}));
    // Copies of a Glib::DateTime share one reference-counted GDateTime, so equal pointers show
    // that the same time arrived.
    EXPECT_EQ(b.get_when().gobj(), a.get_when().gobj());
    EXPECT_EQ(std::get<std::int64_t>(b.get_property("fixed")), 7);
}

// Look-ups in the table's order take a short way; any other order, another table between two
// look-ups, and names that are not there must find the same as a look-up on its own.
TEST(PropertyObject, FindGivesTheNamedPropertyInAnyOrderOfLookUps) {
    // Both objects are temporaries that die at the end of their statement; the references stay
    // good because the tables are static.
    const PropertyTable& sample = Sample().property_table();
    const PropertyTable& derived = Derived().property_table();
    struct Case {
        const PropertyTable* table;
        const char* name;
        bool found;
    };
    // The cases run in sequence and each look-up follows on from the one before, so moving a line
    // changes what is tested. "sha" is there because it is a prefix of "shade" and must not match
    // it.
    const Case cases[] = {
        {&sample, "title", true},     {&sample, "port", true},       {&sample, "read-only", true},
        {&sample, "shade", true},     {&sample, "extra", false},     // past the last, and not there
        {&derived, "read-only", true}, {&sample, "shade", true},     // the other table between
        {&derived, "shade", true},    {&derived, "extra", true},     {&sample, "title", true},
        {&sample, "title", true},     {&sample, "shade", true},      {&sample, "port", true}, // backwards
        {&sample, "read-only", true}, {&sample, "sha", false},       {&sample, "shade", true},
        {&derived, "title", true},    {&derived, "", false},         {&derived, "port", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table == &sample ? "Sample " : "Derived ") + c.name);
        const PropertyInfo* info = c.table->find(c.name);
        if (!c.found) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->name, c.name);
        // Both tables hold a "title", so the name alone would not tell a hit in the wrong table;
        // the address must lie within the items of the table asked.
        EXPECT_GE(info, c.table->items().data());
        EXPECT_LT(info, c.table->items().data() + c.table->size()) << "a property of the table asked";
    }
}
