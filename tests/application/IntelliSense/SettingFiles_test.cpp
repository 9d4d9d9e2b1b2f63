// The keyword file and the snippet files: seeding from the bundle, reading what users write by
// hand, and never losing a file that could not be read.
#include "services/IntelliSense/DataHostManager.hpp"
#include "services/IntelliSense/IntelliSetting.hpp"
#include "services/IntelliSense/SnippetSetting.hpp"

#include "tests/support/MainLoop.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TempDir.hpp"

#include <giomm/init.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Tavrin::IntelliSense;
using Tavrin::TestSupport::TempDir;
namespace fs = std::filesystem;

namespace {

using Tavrin::TestSupport::read_file;
using Tavrin::TestSupport::write_file;

// The struct starts zeroed and the result of stat is not looked at, so a path that does not exist
// gives mode 0 and fails the comparison with 0700 or 0600. The mask 0777 drops the file type bits,
// which lets a folder and a file be compared by permissions alone.
int mode_of(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Finds the copies set aside for a file: rfind with start 0 matches only at the beginning, so
// "snippets.json.bad-" followed by anything counts, and "snippets.json" itself does not.
std::vector<fs::path> kept_aside(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(name + ".bad-", 0) == 0) out.push_back(e.path());
    return out;
}

TEST(KeywordFile, SeedsAMissingFileIntoNewPrivateFolders) {
    TempDir dir;
    const fs::path folder = dir.path / "Documents" / "Tavrin";
    // The constructor alone does the seeding: the file is checked right after it, before load() is
    // called. Neither "Documents" nor "Tavrin" exists yet, so both levels have to be made.
    IntelliSetting setting(folder.string());
    ASSERT_TRUE(fs::exists(folder / "intellisense.json"));
    EXPECT_EQ(mode_of(folder), 0700);
    EXPECT_EQ(mode_of(folder / "intellisense.json"), 0600);
    ASSERT_TRUE(setting.load());
    auto mariadb = setting.get_vendor("MARIADB");
    ASSERT_NE(mariadb, nullptr);
    // Lower bounds rather than exact counts, so the bundled lists can grow without a change here.
    // The two lookups below show the stored form: keywords are bare, function names carry their
    // parentheses.
    EXPECT_GT(mariadb->get_keywords().size(), 500u);
    EXPECT_GT(mariadb->get_functions().size(), 200u);
    EXPECT_NE(std::find(mariadb->get_keywords().begin(), mariadb->get_keywords().end(), "SELECT"),
              mariadb->get_keywords().end());
    EXPECT_NE(std::find(mariadb->get_functions().begin(), mariadb->get_functions().end(), "ABS()"),
              mariadb->get_functions().end());
    ASSERT_NE(setting.get_vendor("MYSQL"), nullptr);
}

TEST(KeywordFile, ReadsWhatAUserWrites) {
    struct Case {
        const char* what;
        const char* text;
        bool loaded;
        std::vector<std::string> keywords; // of "MARIADB"; none expected when empty and `vendor` is false
        bool vendor;
    };
    // load() reports whether the text could be used as a whole, not whether it held anything: an
    // object without "vendors" loads and gives no vendor, while broken JSON or a list as root
    // fails. Inside a usable file bad parts are passed over: from ["A",1,null,"B"] the list A, B
    // remains, and "functions" given as a string does not spoil the keywords beside it.
    const std::vector<Case> cases = {
        {"vendor in mixed case", R"({"vendors":[{"vendor":"MariaDB","keywords":["A","B"]}]})", true, {"A", "B"}, true},
        {"the last of two objects wins",
         R"({"vendors":[{"vendor":"MARIADB","keywords":["A"]},{"vendor":"mariadb","keywords":["B"]}]})", true, {"B"},
         true},
        {"strings only", R"({"vendors":[{"vendor":"MARIADB","keywords":["A",1,null,"B"],"functions":"x"}]})", true,
         {"A", "B"}, true},
        {"a root that is a list", R"([{"vendor":"MARIADB"}])", false, {}, false},
        {"not JSON", R"({"vendors":[)", false, {}, false},
        {"no vendors", R"({"other":1})", true, {}, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir.path / "intellisense.json", c.text);
        IntelliSetting setting(dir.path.string());
        EXPECT_EQ(setting.load(), c.loaded) << c.what;
        auto vendor = setting.get_vendor("MARIADB");
        // An ASSERT, because a mismatch here makes the keyword comparison below meaningless; the
        // cases that expect no vendor skip that comparison.
        ASSERT_EQ(vendor != nullptr, c.vendor) << c.what;
        if (vendor) {
            EXPECT_EQ(vendor->get_keywords(), c.keywords) << c.what;
        }
        // Neither the constructor nor load() may write over a file that is already there, and this
        // holds for the cases that fail to load too.
        EXPECT_EQ(read_file(dir.path / "intellisense.json"), c.text) << c.what << ": the user's file stays";
    }
}

// The model holds glibmm objects.
class SnippetFile : public ::testing::Test {
protected:
    void SetUp() override { Gio::init(); }
};

TEST_F(SnippetFile, SeedsTheDefaultsAndReadsPartialObjects) {
    TempDir dir;
    auto seeded = SnippetSetting::create((dir.path / "new").string());
    EXPECT_TRUE(seeded->load());
    ASSERT_EQ(seeded->get_model()->get_n_items(), 3u);
    auto update = seeded->get_model()->get_item(0);
    EXPECT_EQ(update->get_trigger(), "UPDATE");
    EXPECT_EQ(update->get_database(), "General");
    // Placeholders are start and end offsets into the text, the end not included: {7, 22} covers
    // 22 - 7 = 15 characters, which is the length of "table_reference" checked below.
    const std::vector<CodeUnit::TextUnit> ranges{{7, 22}, {28, 36}, {39, 44}, {52, 67}};
    EXPECT_EQ(update->get_placeholders(), ranges);
    EXPECT_EQ(update->get_text().substr(7, 15), "table_reference");

    write_file(dir.path / "snippets.json",
               R"([{"trigger":"t","placeholders":[{"start":3}]}, 5, {"trigger":"u","description":null}])");
    auto partial = SnippetSetting::create(dir.path.string());
    EXPECT_TRUE(partial->load());
    // Three elements were written and two come back: the bare 5 is no object and is skipped
    // without failing the load.
    ASSERT_EQ(partial->get_model()->get_n_items(), 2u);
    auto t = partial->get_model()->get_item(0);
    EXPECT_EQ(t->get_description(), "");
    // A placeholder with only a start gets 0 as its end, and the null description above became an
    // empty string. The extra parentheses keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(t->get_placeholders(), (std::vector<CodeUnit::TextUnit>{{3, 0}}));
    // Saving writes the fields out in full: the second entry had only a trigger and a null
    // description, yet on disk it has an empty description, an empty database and an empty
    // placeholder list.
    ASSERT_TRUE(partial->save());
    auto saved = nlohmann::json::parse(read_file(dir.path / "snippets.json"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1]["description"], "");
    EXPECT_EQ(saved[1]["placeholders"], nlohmann::json::array());
    EXPECT_EQ(saved[1]["database"], "");
}

TEST_F(SnippetFile, AnUnreadableFileSurvivesLoadAndSave) {
    // Two ways to be unreadable: JSON that breaks off, and valid JSON whose root is an object
    // where a list is needed. Both must leave the model empty and the original bytes recoverable.
    for (const char* text : {R"([{"trigger":)", R"({"trigger":"t"})"}) {
        TempDir dir;
        write_file(dir.path / "snippets.json", text);
        auto store = SnippetSetting::create(dir.path.string());
        store->load();
        EXPECT_EQ(store->get_model()->get_n_items(), 0u) << text;
        auto unit = CodeUnit::create();
        unit->set_trigger("mine");
        // Gives the store something of its own to write, so that the save would replace the user's
        // text if it were not moved aside first.
        store->get_model()->append(unit);
        ASSERT_TRUE(store->save()) << text;
        const auto aside = kept_aside(dir.path, "snippets.json");
        // Exactly one copy, holding the old text byte for byte, while the file under the usual
        // name now holds the new snippet.
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(read_file(aside[0]), text);
        EXPECT_EQ(nlohmann::json::parse(read_file(dir.path / "snippets.json"))[0]["trigger"], "mine");
    }
}

TEST_F(SnippetFile, AStoreNeverReadIsNotSaved) {
    TempDir dir;
    write_file(dir.path / "snippets.json", R"([{"trigger":"kept"}])");
    auto store = SnippetSetting::create(dir.path.string());
    // No load() came before, so the model is empty without the file being so. Saving it would wipe
    // the "kept" entry, which is why save() has to refuse and report false.
    EXPECT_FALSE(store->save());
    EXPECT_EQ(read_file(dir.path / "snippets.json"), R"([{"trigger":"kept"}])");
}

} // namespace

namespace {

using Tavrin::IntelliSense::DataHostManager;

TEST(SnippetPlace, EachModeHasItsKeyAndFolder) {
    struct Case {
        unsigned mode;
        const char* title;
        DataHostManager::SnippetPlace expected;
    };
    // Mode 1 is keyed by the connection's name, mode 2 by its id with a folder below the
    // connection's, and the other modes tried, 0 and 7, fall back to the global place. A title
    // becomes one folder name: slashes, backslash and newline each turn into "_", so "../a/b\c"
    // plus a newline gives ".._a_b_c_". A title of ".." gets "_" in front and an empty one becomes
    // "_", so neither can name the parent folder or the connection's own.
    const std::vector<Case> cases = {
        {0, "shop", {"GLOBAL", "/docs"}},
        {7, "shop", {"GLOBAL", "/docs"}},
        {1, "shop", {"MariaDB", "/docs/MariaDB"}},
        {2, "shop", {"u-1", "/docs/MariaDB/shop"}},
        {2, "../a/b\\c\n", {"u-1", "/docs/MariaDB/.._a_b_c_"}},
        {2, "..", {"u-1", "/docs/MariaDB/_.."}},
        {2, "", {"u-1", "/docs/MariaDB/_"}},
    };
    for (const auto& c : cases) {
        const auto place = DataHostManager::snippet_place(c.mode, "/docs", "MariaDB", "u-1", c.title);
        EXPECT_EQ(place.key, c.expected.key) << c.mode << " " << c.title;
        EXPECT_EQ(place.folder, c.expected.folder) << c.mode << " " << c.title;
    }
}

TEST_F(SnippetFile, TheRegistryKeepsOneStorePerKeyAndSavesOnShutDown) {
    TempDir first, second;
    auto& registry = DataHostManager::get_singleton();
    registry.register_snippets("test-key", first.path.string());
    registry.register_snippets("test-key", second.path.string());
    auto model = registry.get_snippets("test-key");
    ASSERT_TRUE(model);
    // The three default snippets may arrive only while the main loop runs, so the test waits for
    // them before it edits the first.
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return model->get_n_items() == 3; }));
    model->get_item(0)->set_trigger("edited");
    // The file is read straight after this call, so shutdown() has to have written it by the time
    // it returns. Dropping one key further down is waited for through the main loop instead.
    registry.shutdown();
    EXPECT_NE(read_file(first.path / "snippets.json").find("edited"), std::string::npos);
    EXPECT_FALSE(fs::exists(second.path / "snippets.json")) << "the second folder is ignored";
    model->get_item(0)->set_trigger("closed");
    registry.shutdown_snippets("test-key");
    EXPECT_FALSE(registry.get_snippets("test-key"));
    EXPECT_TRUE(Tavrin::TestSupport::run_main_loop_until(
        [&] { return read_file(first.path / "snippets.json").find("closed") != std::string::npos; }))
        << "a store that goes is saved";
    // A key that was never registered must be accepted quietly; the test passes if this call
    // simply returns.
    registry.shutdown_snippets("no-such-key");
}

} // namespace
