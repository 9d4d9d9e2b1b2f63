/*
 * Tests the store that keeps server records in a JSON file. load() remembers the path even when it
 * fails and appends the records it finds, append() and remove() change the list in memory and emit
 * the changed signal, and save() or save_async() writes the list to the remembered path. That is
 * why several tests call load() on a missing file first: without it save() has no target and
 * fails. The tests run in a temporary folder and judge the outcome by the file's text, its mode
 * and the copies kept aside.
 */
#include "core/Supports/Setting/JsonLinkSetting.hpp"

#include "core/Helpers/PasswordHelper.hpp"
#include "tests/core/Supports/Setting/LogCapture.hpp"
#include "tests/core/Supports/Setting/SettingFiles.hpp"
#include "tests/support/MainLoop.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

using namespace Tavrin;
using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Providers::Contract::ServerSettingPtr;
using Tavrin::TestSupport::LogCapture;
using Tavrin::Verdane::Helpers::PasswordHelper;
using Tavrin::Verdane::Supports::Setting::JsonLinkSetting;

namespace {

class LinkSetting : public Tavrin::TestSupport::SettingFolder {};

// Sets values that differ from the initial ones, such as SSH port 2222 against 22 and SSL mode
// verify_full against require, so a member lost on the way to or from the file shows up. The three
// passwords are the texts that SavedRecordsReadBackAsTheyWere searches for in the saved file.
ServerSettingPtr full_record() {
    auto s = ServerSetting::create_with_provider("MariaDB");
    s->set_driver("drv");
    s->set_title("Production");
    s->set_host("db.example.org");
    s->set_port(3307);
    s->set_username("app");
    s->set_password("pa55word");
    s->set_initial("shop");
    s->set_filename("f.db");
    s->set_location("rack 4");
    s->set_extensions("ext");
    s->set_databases({"one", "two"});
    s->set_options("A=1,B=2");
    s->set_ssh_using(true);
    s->set_ssh_process("ssh");
    s->set_ssh_host("bastion");
    s->set_ssh_port(2222);
    s->set_ssh_auth_type("key_file");
    s->set_ssh_username("jump");
    s->set_ssh_password("tunnel-secret");
    s->set_ssh_key_private_file("/home/u/.ssh/id");
    s->set_ssl_using(true);
    s->set_ssl_ca_file("ca.pem");
    s->set_ssl_cert_file("cert.pem");
    s->set_ssl_key_file("key.pem");
    s->set_ssl_mode("verify_full");
    s->set_ssl_password("TLS_AES_256_GCM_SHA384");
    return s;
}

// Compared through their JSON form, which holds every writable property.
void expect_same_properties(const ServerSetting& a, const ServerSetting& b) {
    nlohmann::ordered_json ja, jb;
    Tavrin::Verdane::Contracts::Serialization::serialize_properties(ja, a);
    Tavrin::Verdane::Contracts::Serialization::serialize_properties(jb, b);
    EXPECT_EQ(ja.dump(2), jb.dump(2));
}

} // namespace

TEST_F(LinkSetting, MalformedFilesAreReportedAndKept) {
    struct Case {
        const char* text;
        bool loaded;
        const char* warning; // nullptr: none
        std::size_t records;
    };
    const Case cases[] = {
        {"", false, "Load and get object array failed.", 0},
        {"  \n", false, "Load and get object array failed.", 0},
        {"{}", false, "Load and get object array failed.", 0},
        {"\"servers\"", false, "Load and get object array failed.", 0},
        {"[{\"title\": \"cut", false, "Unable to parse the string: ", 0},
        {"[1, {\"title\": \"a\"},", false, "Unable to parse the string: ", 0},
        {"[]", true, nullptr, 0},
        {"[1, null, \"x\", [], {\"title\": \"only\"}]", true, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("file: ") + c.text);
        for (const auto& f : kept("servers.json")) std::filesystem::remove(f);
        write("servers.json", c.text);
        JsonLinkSetting store;
        // A record held before load() shows that loading adds behind it and that a failed load
        // leaves the list alone. The last case has five elements but one object, so 1 + 1 records
        // are expected.
        auto previous = ServerSetting::create();
        previous->set_title("in memory");
        store.append(previous);
        {
            LogCapture log;
            EXPECT_EQ(store.load(path("servers.json")), c.loaded);
            if (c.warning) EXPECT_TRUE(log.contains(c.warning)) << log.joined();
            else EXPECT_TRUE(log.lines().empty()) << log.joined();
        }
        auto servers = store.get_servers();
        ASSERT_EQ(servers.size(), 1 + c.records);
        EXPECT_EQ(servers[0], previous); // records held before stay in front

        {
            LogCapture log;
            EXPECT_TRUE(store.save());
        }
        auto backups = kept("servers.json");
        // Whether the old file loaded decides what save() does with it: a usable one is simply
        // replaced, an unusable one is kept byte for byte under another name.
        if (c.loaded) {
            EXPECT_TRUE(backups.empty());
        } else {
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_EQ(read_path(backups[0]), c.text);
            EXPECT_EQ(mode_of(backups[0]), 0600u);
        }
        EXPECT_EQ(nlohmann::json::parse(read("servers.json")).size(), servers.size());
    }
}

TEST_F(LinkSetting, ARecordOfFewMembersKeepsInitialValues) {
    write("servers.json", R"([{"title": "t", "class": "Other", "nope": 1, "port": "x", "ssh-using": 1, "databases": "a"}])");
    JsonLinkSetting store;
    ASSERT_TRUE(store.load(path("servers.json")));
    ASSERT_EQ(store.get_servers().size(), 1u);
    const auto& s = *store.get_servers()[0];
    EXPECT_EQ(s.get_title(), "t");
    EXPECT_EQ(s.get_provider(), "UNKNOWN");
    EXPECT_EQ(s.get_ssh_port(), 22);
    EXPECT_EQ(s.get_ssl_mode(), "require");
    EXPECT_EQ(s.get_port(), 0);
    // A number is accepted for this Boolean, while the text "x" for the port and "a" for the list
    // are dropped.
    EXPECT_TRUE(s.get_ssh_using());
    EXPECT_TRUE(s.get_databases().empty());

    // loading the same file again appends its records once more
    ASSERT_TRUE(store.load(path("servers.json")));
    EXPECT_EQ(store.get_servers().size(), 2u);
}

TEST_F(LinkSetting, MissingFileAndSaveWithoutFile) {
    JsonLinkSetting store;
    {
        LogCapture log;
        EXPECT_FALSE(store.save());
        EXPECT_TRUE(log.contains("Save app setting failed: ")) << log.joined();
    }
    {
        LogCapture log;
        EXPECT_FALSE(store.load(path("sub/dir/servers.json")));
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_TRUE(store.save()); // to the path remembered by the failed load, folders created
    EXPECT_EQ(read("sub/dir/servers.json"), "[]\n");
    EXPECT_EQ(mode_of(path("sub/dir/servers.json")), 0600u);
    EXPECT_EQ(mode_of(path("sub/dir")), 0700u);

    JsonLinkSetting again;
    EXPECT_TRUE(again.load(path("sub/dir/servers.json")));
    EXPECT_TRUE(again.get_servers().empty());
}

TEST_F(LinkSetting, AppendAndRemoveWorkOnIdentity) {
    JsonLinkSetting store;
    int changed = 0;
    store.signal_changed().connect([&] { ++changed; });
    auto a = full_record();
    store.append(a);
    store.append(a);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(store.get_servers().size(), 2u);

    store.remove(a->clone(false)); // equal content, another object
    EXPECT_EQ(store.get_servers().size(), 2u);
    // The signal is emitted though nothing was removed.
    EXPECT_EQ(changed, 3);

    {
        // Each null call leaves one log line, and the unchanged counter afterwards shows that
        // neither emitted the signal.
        LogCapture log;
        store.append(nullptr);
        store.remove(nullptr);
        EXPECT_EQ(log.lines().size(), 2u);
    }
    EXPECT_EQ(changed, 3);

    // Of the two entries for the same object one call removes just one.
    store.remove(a);
    ASSERT_EQ(store.get_servers().size(), 1u);
    EXPECT_EQ(store.get_servers()[0], a);
    EXPECT_EQ(changed, 4);
    EXPECT_FALSE(std::filesystem::exists(path("servers.json"))); // nothing is saved by these
}

TEST_F(LinkSetting, SavedRecordsReadBackAsTheyWere) {
    JsonLinkSetting store;
    store.load(path("servers.json"));
    auto record = full_record();
    // Copied before encrypt_password() changes the record in place, so the decrypted result at the
    // end has something to be compared with.
    auto plain = record->clone(false);
    store.append(record);
    store.append(record); // written twice
    // save() writes the passwords as the record holds them, so they are encrypted here. One call
    // covers both entries, which share the object.
    PasswordHelper::encrypt_password(record);
    ASSERT_TRUE(store.save());

    std::string text = read("servers.json");
    for (const char* secret : {"pa55word", "tunnel-secret", "TLS_AES_256_GCM_SHA384"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(mode_of(path("servers.json")), 0600u);
    // the record's members in its property order, pretty-printed with two spaces
    EXPECT_EQ(text.rfind("[\n  {\n    \"uuid\": \"", 0), 0u) << text;
    // The default json type sorts members by name, which would hide the order compared below.
    auto json = nlohmann::ordered_json::parse(text);
    ASSERT_EQ(json.size(), 2u);
    std::vector<std::string> names;
    for (const auto& [name, value] : json[0].items()) names.push_back(name);
    std::vector<std::string> expected;
    for (const auto& p : record->property_table()) expected.push_back(p.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(json[0]["databases"], nlohmann::json::array({"one", "two"}));
    EXPECT_EQ(json[0]["port"], 3307);

    JsonLinkSetting again;
    ASSERT_TRUE(again.load(path("servers.json")));
    ASSERT_EQ(again.get_servers().size(), 2u);
    auto loaded = again.get_servers()[0];
    // Loading does not decrypt: the record first matches the encrypted one, and the plain copy
    // only after decrypt_password().
    expect_same_properties(*loaded, *record);
    PasswordHelper::decrypt_password(loaded);
    expect_same_properties(*loaded, *plain);
}

TEST_F(LinkSetting, EditsOfHandedOutRecordsAreSaved) {
    JsonLinkSetting store;
    store.load(path("servers.json"));
    store.append(full_record());
    // get_servers() gives shared pointers, so the title changes in the record that the store
    // itself will save.
    store.get_servers()[0]->set_title("renamed");
    ASSERT_TRUE(store.save());
    EXPECT_EQ(nlohmann::json::parse(read("servers.json"))[0]["title"], "renamed");
}

TEST_F(LinkSetting, SavesOffTheCallersThreadKeepTheirOrderAndNeverGoBack) {
    JsonLinkSetting store;
    store.load(path("servers.json"));
    auto record = full_record();
    store.append(record);
    // Each save takes the list as it is when it starts; the file ends with the newest.
    std::vector<bool> done;
    const auto note = [&](const Tavrin::Verdane::AsyncResultPtr& r) { done.push_back(store.save_finish(r)); };
    record->set_title("first");
    store.save_async(note);
    record->set_title("second");
    store.save_async(note);
    // A save made here while the others wait is not undone by them.
    record->set_title("third");
    ASSERT_TRUE(store.save());
    // Completions are delivered by the main loop, so it has to run until both are in. Checking the
    // file after that shows that neither queued save put "first" or "second" over "third".
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (std::vector<bool>{true, true}));
    EXPECT_EQ(nlohmann::json::parse(read("servers.json"))[0]["title"], "third");

    // A file that cannot be written is reported to the completion.
    JsonLinkSetting blocked;
    // A regular file takes the folder's name, so the folder of servers.json cannot be created.
    std::ofstream(path("blocker")) << "a file where a folder should be";
    blocked.load(path("blocker") + "/servers.json");
    blocked.append(full_record());
    // Starts as true so that the false expected at the end must come from the completion.
    bool saved = true;
    blocked.save_async([&](const Tavrin::Verdane::AsyncResultPtr& r) { saved = blocked.save_finish(r); done.push_back(saved); });
    // done already holds the two earlier results, so the third entry marks this save.
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return done.size() == 3; }));
    EXPECT_FALSE(saved);
}
