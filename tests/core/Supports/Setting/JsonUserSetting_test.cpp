/*
 * Tests the store for user settings, which holds seven sections as objects and saves them as
 * members of one JSON object. load() writes what it can use from the file into the existing
 * section objects and leaves the rest at their values, and save() writes the sections back to the
 * path given to load(). snapshot() turns a store into one text, so whole states can be compared,
 * and change_every_key() walks a property table to move a section away from its defaults.
 */
#include "core/Supports/Setting/JsonUserSetting.hpp"

#include "tests/core/Supports/Setting/LogCapture.hpp"
#include "tests/core/Supports/Setting/SettingFiles.hpp"

#include <nlohmann/json.hpp>

using namespace Tavrin;
using Tavrin::TestSupport::LogCapture;
using Tavrin::Verdane::Contracts::Serialization::serialize_properties;
using Tavrin::Verdane::Supports::Setting::JsonUserSetting;
using Json = nlohmann::ordered_json;

namespace {

class UserSetting : public Tavrin::TestSupport::SettingFolder {};

// Every section's values as one JSON text, the proxy password in clear.
std::string snapshot(const JsonUserSetting& store) {
    Json all = Json::object();
    serialize_properties(all["general"], *store.get_general());
    serialize_properties(all["editor"], *store.get_editor());
    serialize_properties(all["datagrid"], *store.get_datagrid());
    serialize_properties(all["network"], *store.get_network());
    serialize_properties(all["logging"], *store.get_logging());
    serialize_properties(all["datatool"], *store.get_datatool());
    serialize_properties(all["extension"], *store.get_extension());
    return all.dump(1);
}

// Gives every key of a section a value other than its default.
void change_every_key(PropertyObject& section) {
    for (const auto& p : section.property_table()) {
        PropertyValue v = p.get(section);
        switch (p.kind) {
        case PropertyKind::Boolean: v = !std::get<bool>(v); break;
        // The left window position goes from 0 to -7 here, the value EveryKeyRoundTrips looks for
        // at the start of the file.
        case PropertyKind::Integer: v = std::get<std::int64_t>(v) - 7; break;
        // Adds, since subtracting could wrap around below zero.
        case PropertyKind::Unsigned: v = std::get<std::uint64_t>(v) + 3; break;
        // A non-ASCII letter and a quote need correct encoding and escaping to come back the same.
        case PropertyKind::String: v = std::get<std::string>(v) + "-é\"x"; break;
        case PropertyKind::StringList: {
            auto list = std::get<std::vector<std::string>>(v);
            list.insert(list.end(), {"a \"b\"", "é", ""});
            v = list;
            break;
        }
        case PropertyKind::DateTime:
            // The fraction would be lost if saving cut the time to seconds; EveryKeyRoundTrips
            // looks for the 654321 microseconds. wrap() takes over the reference, so nothing is
            // freed here.
            v = Glib::wrap(g_date_time_new_from_iso8601("2023-11-12T10:09:08.654321+05:30", nullptr));
            break;
        // FAIL() returns at once, so a property of a kind not handled above fails the test and is
        // not set.
        default: FAIL() << p.name;
        }
        p.set(section, v);
    }
}

} // namespace

TEST_F(UserSetting, MalformedFilesAreReportedAndKept) {
    struct Case {
        const char* text;
        const char* warning;
    };
    const Case cases[] = {
        {"", "Load and get root object failed."},
        {"{}", "Root object is empty object"},
        {"[]", "Load and get root object failed."},
        {"42", "Load and get root object failed."},
        {"{\"general\": {\"window-left\": 5", "Unable to parse the string: "},
        {"{\"general\": {\"window-left\": 5}} trailing", "Unable to parse the string: "},
    };
    const std::string defaults = snapshot(JsonUserSetting());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("file: ") + c.text);
        // Exactly one copy is expected per case, so those of the case before have to go.
        for (const auto& f : kept("tavrin.json")) std::filesystem::remove(f);
        write("tavrin.json", c.text);
        JsonUserSetting store;
        {
            LogCapture log;
            EXPECT_FALSE(store.load(path("tavrin.json")));
            EXPECT_TRUE(log.contains(c.warning)) << log.joined();
        }
        // Nothing is taken from a refused file, not even from the last case, where a complete
        // object with window-left 5 comes before the stray text.
        EXPECT_EQ(snapshot(store), defaults);
        EXPECT_TRUE(store.save());
        auto backups = kept("tavrin.json");
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(read_path(backups[0]), c.text);
        EXPECT_EQ(Json::parse(read("tavrin.json")).size(), 7u);
    }
}

TEST_F(UserSetting, PartialAndWrongKindMembers) {
    write("tavrin.json", R"({"foo": 1, "editor": {"tab-width": 8, "style-scheme": 3, "nope": true},
                             "general": 5, "datagrid": {"records_limit": 50}})");
    JsonUserSetting store;
    int notified = 0;
    // Connected before load(), so changes made by loading are counted.
    store.get_editor()->signal_notify().connect([&](const std::string&) { ++notified; });
    auto editor = store.get_editor();
    {
        LogCapture log;
        EXPECT_TRUE(store.load(path("tavrin.json")));
    }
    EXPECT_EQ(store.get_editor(), editor); // sections are updated, never replaced
    EXPECT_EQ(editor->get_tab_width(), 8);
    EXPECT_EQ(editor->get_style_scheme(), ""); // a number where a text belongs
    EXPECT_EQ(editor->get_indent_width(), 4);
    // The section names two known keys, tab-width and style-scheme; the unknown nope adds no
    // notification.
    EXPECT_EQ(notified, 2);
    // A number in place of the section's object leaves its defaults.
    EXPECT_EQ(store.get_general()->get_snippet_mode(), 1u);
    EXPECT_EQ(store.get_datagrid()->get_records_limit(), 50);
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(kept("tavrin.json").empty());
}

TEST_F(UserSetting, EveryKeyRoundTrips) {
    JsonUserSetting store;
    {
        LogCapture log;
        // Neither the folder nor the file exists; the path is still remembered, and save() creates
        // both.
        EXPECT_FALSE(store.load(path("data/tavrin.json")));
        EXPECT_TRUE(log.lines().empty());
    }
    change_every_key(*store.get_general());
    change_every_key(*store.get_editor());
    change_every_key(*store.get_datagrid());
    change_every_key(*store.get_network());
    change_every_key(*store.get_logging());
    change_every_key(*store.get_datatool());
    change_every_key(*store.get_extension());
    ASSERT_TRUE(store.save());
    EXPECT_EQ(mode_of(path("data/tavrin.json")), 0600u);
    EXPECT_EQ(mode_of(path("data")), 0700u);

    JsonUserSetting again;
    ASSERT_TRUE(again.load(path("data/tavrin.json")));
    EXPECT_EQ(snapshot(again), snapshot(store));
    EXPECT_EQ(again.get_general()->get_broadcasting().get_microsecond(), 654321);

    std::string text = read("data/tavrin.json");
    EXPECT_EQ(text.rfind("{\n  \"general\": {\n    \"window-left\": -7,", 0), 0u) << text;
    std::vector<std::string> order;
    // Kept in a variable because items() refers to the parsed value, which as a temporary might
    // not outlive the loop.
    const Json parsed = Json::parse(text);
    for (const auto& [name, value] : parsed.items()) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"general", "editor", "datagrid", "network", "logging", "datatool",
                                               "extension"}));
}

TEST_F(UserSetting, ProxyPasswordIsStoredProtected) {
    JsonUserSetting store;
    store.load(path("tavrin.json"));
    ASSERT_TRUE(store.save());
    EXPECT_EQ(Json::parse(read("tavrin.json"))["network"]["proxy-password"], ""); // empty stays empty

    store.get_network()->set_proxy_password("prøxy secret");
    ASSERT_TRUE(store.save());
    std::string text = read("tavrin.json");
    EXPECT_EQ(text.find("secret"), std::string::npos);
    std::string stored = Json::parse(text)["network"]["proxy-password"];
    // The ø takes two bytes in UTF-8, so 12 characters make 13 bytes. Padding fills them up to 16,
    // and Base64 turns 16 bytes into 6 groups of 4 characters, 24 in all.
    EXPECT_EQ(stored.size(), 24u); // 13 bytes: one cipher block, in Base64

    JsonUserSetting again;
    ASSERT_TRUE(again.load(path("tavrin.json")));
    EXPECT_EQ(again.get_network()->get_proxy_password(), "prøxy secret");

    // a password typed into the file by hand is taken as it stands
    for (const char* plain : {"hunter2", "abcdefghijklmnopqrstuvwx", "AAAAAAAAAAAAAAAAAAAAAA=="}) {
        // The second value is 24 letters, as long as the stored form above, so length alone cannot
        // tell a protected password from a plain one.
        write("tavrin.json", std::string(R"({"network": {"proxy-password": ")") + plain + "\"}}");
        JsonUserSetting typed;
        ASSERT_TRUE(typed.load(path("tavrin.json")));
        EXPECT_EQ(typed.get_network()->get_proxy_password(), plain);
    }
}

TEST_F(UserSetting, SaveWithoutFileFails) {
    JsonUserSetting store;
    LogCapture log;
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(log.contains("Save app setting failed: ")) << log.joined();
}
