/*
 * Checks a server connection record from its starting values through cloning to its change
 * signals, and then the fixed vendor lists. The record is read both by typed getters and by
 * walking its property table, where same() compares two values and the table's order is part of
 * the expectation. The helper notified() runs an action and returns the property names signalled
 * meanwhile, which lets a test state in one line what a change announces.
 */
#include "Providers/Contract/ServerSetting.hpp"
#include "Providers/Contract/ServerVendors.hpp"

#include <gtest/gtest.h>

#include <cctype>

using namespace Tavrin::Providers::Contract;
using Tavrin::PropertyValue;

namespace {

// Listens just while act runs, so earlier changes to s do not show up. The handler writes to the
// local names by reference and must be disconnected before the function returns.
std::vector<std::string> notified(ServerSetting& s, const std::function<void()>& act) {
    std::vector<std::string> names;
    auto c = s.signal_notify().connect([&](const std::string& n) { names.push_back(n); });
    act();
    c.disconnect();
    return names;
}

// Accepts the 8-4-4-4-12 form: 36 characters with hyphens at 8, 13, 18 and 23. std::isxdigit also
// takes a to f, so lower case is refused separately. The casts matter because the cctype functions
// are undefined for negative char values.
bool is_upper_uuid(const std::string& u) {
    if (u.size() != 36) return false;
    for (size_t i = 0; i < u.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (u[i] != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(u[i])) || std::islower(static_cast<unsigned char>(u[i]))) {
            return false;
        }
    }
    return true;
}

// Property values compared by kind; the variant as a whole has no ==.
bool same(const PropertyValue& a, const PropertyValue& b) {
    // Once the indexes match, b holds the same alternative as a, so the std::get below cannot
    // throw.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The comparison is dropped at compile time for this type, and two times count as
            // different even when they are equal.
            if constexpr (std::is_same_v<T, Glib::DateTime>) return false;
            else return x == std::get<T>(b);
        },
        a);
}

} // namespace

TEST(ServerSetting, NewRecordHoldsTheInitialValuesInInstallOrder) {
    ServerSetting s;
    // The alternative matters as well as the number: a port of std::int64_t(0) would fail in
    // same() before the values were compared.
    const std::vector<std::pair<std::string, PropertyValue>> expected = {
        {"uuid", std::string()},        {"provider", std::string("UNKNOWN")},
        {"driver", std::string()},      {"title", std::string()},
        {"host", std::string()},        {"port", std::uint64_t(0)},
        {"username", std::string()},    {"password", std::string()},
        {"initial", std::string()},     {"filename", std::string()},
        {"location", std::string()},    {"extensions", std::string()},
        {"databases", std::vector<std::string>()}, {"options", std::string()},
        {"ssh-using", false},           {"ssh-process", std::string()},
        {"ssh-host", std::string()},    {"ssh-port", std::uint64_t(22)},
        {"ssh-auth-type", std::string("password")}, {"ssh-username", std::string()},
        {"ssh-password", std::string()}, {"ssh-key-private-file", std::string()},
        {"ssl-using", false},           {"ssl-ca-file", std::string()},
        {"ssl-cert-file", std::string()}, {"ssl-key-file", std::string()},
        {"ssl-mode", std::string("require")}, {"ssl-password", std::string()},
    };
    // Must stop the test on a mismatch, since the loop indexes expected by the position in the
    // table.
    ASSERT_EQ(s.property_table().size(), expected.size());
    size_t i = 0;
    for (const auto& p : s.property_table()) {
        EXPECT_EQ(p.name, expected[i].first);
        EXPECT_TRUE(same(p.get(s), expected[i].second)) << p.name;
        ++i;
    }
}

TEST(ServerSetting, NewWithProviderGetsADistinctUpperCaseUuid) {
    // Both records name the same provider, so the difference in uuid cannot come from the input.
    auto a = ServerSetting::create_with_provider("MariaDB");
    auto b = ServerSetting::create_with_provider("MariaDB");
    EXPECT_EQ(a->get_provider(), "MariaDB");
    EXPECT_TRUE(is_upper_uuid(a->get_uuid())) << a->get_uuid();
    EXPECT_TRUE(is_upper_uuid(b->get_uuid())) << b->get_uuid();
    EXPECT_NE(a->get_uuid(), b->get_uuid());
}

TEST(ServerSetting, CloneIsIndependentAndKeepsOrRenewsTheUuid) {
    auto src = ServerSetting::create_with_provider("MariaDB");
    // These values differ from the initial ones, so a clone that left them at their defaults would
    // be noticed.
    src->set_host("db.example");
    src->set_port(3307);
    src->set_ssh_using(true);
    src->set_databases({"a", "b"});
    src->set_ssl_mode("verify_full");

    for (bool renew : {false, true}) {
        auto copy = src->clone(renew);
        for (const auto& p : src->property_table()) {
            if (p.name == "uuid") continue;
            EXPECT_TRUE(same(p.get(*copy), p.get(*src))) << p.name;
        }
        // The uuids must be equal exactly when renew is false; that is why the loop above leaves
        // "uuid" out.
        EXPECT_EQ(copy->get_uuid() == src->get_uuid(), !renew);
        EXPECT_TRUE(is_upper_uuid(copy->get_uuid()));

        copy->set_host("other");
        copy->set_databases({"c"});
        // The copy was changed after cloning, so this shows that host and list are not shared. It
        // also leaves src as it was for the second round.
        EXPECT_EQ(src->get_host(), "db.example");
        EXPECT_EQ(src->get_databases(), (std::vector<std::string>{"a", "b"}));
    }
}

TEST(ServerSetting, NotifiesOnlyOnChangeAndPortsKeepTheLow16Bits) {
    ServerSetting s;
    EXPECT_EQ(notified(s, [&] { s.set_port(3306); s.set_port(3306); }), std::vector<std::string>{"port"});
    // A new record's title is already empty, so setting it to "" is no change.
    EXPECT_TRUE(notified(s, [&] { s.set_title(""); }).empty());
    EXPECT_EQ(notified(s, [&] { s.set_title("x"); s.set_title("x"); }), std::vector<std::string>{"title"});

    s.set_property("port", std::uint64_t(70000));
    // 70000 - 65536 = 4464: the value wraps to 16 bits and is neither refused nor capped at 65535.
    EXPECT_EQ(s.get_port(), 4464);
    s.set_property("ssh-port", std::uint64_t(65536 + 22));
    EXPECT_EQ(s.get_ssh_port(), 22);

    // databases: another list with equal entries still notifies; the very same list does not.
    s.set_databases({"x"});
    EXPECT_EQ(notified(s, [&] { s.set_databases({"x"}); }), std::vector<std::string>{"databases"});
    EXPECT_TRUE(notified(s, [&] { s.set_databases(s.get_databases()); }).empty());
}

TEST(ServerVendors, Lists) {
    EXPECT_EQ(ServerVendors::array_support[0], "MariaDB");
    EXPECT_EQ(ServerVendors::array_structure.size(), 5u);
    EXPECT_EQ(ServerVendors::array_local.size(), 3u);
    // Guards the indexing below, which reaches up to 3 + 4 = 7.
    ASSERT_EQ(ServerVendors::array_database.size(), 8u);
    // The combined list is the local vendors at 0 to 2 followed by the structure vendors at 3 to
    // 7, each in its own order.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ServerVendors::array_database[i], ServerVendors::array_local[i]);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ServerVendors::array_database[3 + i], ServerVendors::array_structure[i]);
}
