#include "Providers/Contract/PropertyObject.hpp"

#include <gtest/gtest.h>

using namespace Tavrin;

namespace {

enum class Shade { Light = 1, Dark = 2 };

class Sample : public PropertyObject {
public:
    const PropertyTable& property_table() const override {
        static const PropertyTable table{
            property("title", &Sample::get_title, &Sample::set_title),
            property("port", &Sample::get_port, &Sample::set_port),
            property("read-only", &Sample::get_read_only, &Sample::set_read_only),
            property("shade", &Sample::get_shade, &Sample::set_shade),
        };
        return table;
    }
    const std::string& get_title() const { return title_; }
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
    s.set_property("read-only", true);
    s.set_property("read-only", true);
    EXPECT_EQ(notified, (std::vector<std::string>{"title", "port", "shade", "read-only"}));
}

TEST(PropertyObject, TableKeepsInstallOrderAndBaseComesFirst) {
    Derived d;
    std::vector<std::string> names;
    for (const auto& p : d.property_table()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"title", "port", "read-only", "shade", "extra"}));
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
    EXPECT_EQ(std::get<std::int64_t>(a.get_property("port")), 3310);
    EXPECT_EQ(std::get<std::int64_t>(a.get_property("shade")), 2);

    Derived b;
    b.copy_properties_from(a);
    EXPECT_EQ(b.get_title(), "prod");
    EXPECT_EQ(b.get_port(), 3310);
    EXPECT_EQ(b.get_shade(), Shade::Dark);
    EXPECT_DOUBLE_EQ(b.get_extra(), 2.25);

    // A value of the wrong kind gives the neutral value; an unknown name is ignored.
    b.set_property("port", std::string("x"));
    EXPECT_EQ(b.get_port(), 0);
    b.set_property("no-such", 1.0);
}
