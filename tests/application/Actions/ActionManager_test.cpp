// Shortcut files in and out, without a display: an application object holds the accelerators,
// test groups stand in for the main window's groups.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Actions/WorkbenchActions.hpp"
#include "tests/core/Supports/Setting/LogCapture.hpp"
#include "tests/support/Files.hpp"

#include <giomm/simpleaction.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using Tavrin::Actions::ActionManager;
using Tavrin::Actions::ActionsBase;
using Tavrin::TestSupport::LogCapture;
using nlohmann::ordered_json;
namespace fs = std::filesystem;
using Accels = std::vector<std::string>;

namespace {

// A group built from plain data: the constructor body sets the base's name, title and description,
// then turns every listed action into an entry with the same callback. The using declarations make
// the entry type and add_action_entries public here, so a test can add richer entries from
// outside.
class TestGroup : public ActionsBase {
public:
    TestGroup(const std::string& name, const std::string& title, const std::vector<const char*>& actions,
              int* activations = nullptr) {
        name_ = name;
        title_ = title;
        description_ = title + " description";
        std::vector<ActionEntry> entries;
        // The callback copies the counter pointer, not the count, so the counter has to live as
        // long as the actions can be activated. With the default null pointer an activation does
        // nothing.
        for (const char* action : actions)
            entries.push_back({action, [activations](const Glib::VariantBase&) {
                                   if (activations) ++*activations;
                               }});
        add_action_entries(entries);
    }
    using ActionsBase::ActionEntry;
    using ActionsBase::add_action_entries;
};

using Tavrin::TestSupport::read_file;

// The seed as compiled into the program, or an empty string when the resource is not found. The
// bytes carry a length and need not end in a zero, so the text is built from pointer and size, and
// copied before the reference is dropped because the pointer belongs to the bytes object.
std::string seed_text() {
    GBytes* bytes = g_resources_lookup_data(ActionManager::seed_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return {};
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data, size);
    g_bytes_unref(bytes);
    return text;
}

class ActionManagerTest : public ::testing::Test {
protected:
    // Leaves a manager with groups registered but nothing loaded, and no shortcut file in the new
    // folder. A test that writes no file first therefore exercises the missing-file path.
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tavrin-actions-XXXXXX";
        dir = mkdtemp(tmpl);
        file = dir / "shortcut.json";
        // The wrappers without a display: the C++ constructor would open one.
        Gtk::init_gtkmm_internals();
        // Glib::wrap takes over the reference gtk_application_new returns, so there is no unref
        // here. NON_UNIQUE keeps parallel test runs from meeting under one application id.
        app = Glib::wrap(gtk_application_new("org.gnome.Tavrin.ActionsTest", G_APPLICATION_NON_UNIQUE));
        // The manager gets a bare pointer to the application, which must therefore outlive it.
        manager = std::make_unique<ActionManager>(app.get(), nullptr, nullptr, file.string());
        manager->register_group(std::make_shared<TestGroup>("app", "Application", std::vector<const char*>{"quit", "notification"}));
        manager->register_builtin();
    }
    // The manager goes before the folder its file path points into. The application stays until
    // the next SetUp replaces it or the fixture is destroyed.
    void TearDown() override {
        manager.reset();
        fs::remove_all(dir);
    }

    // Asks the application and not the manager, so the strings come back in the toolkit's
    // spelling: "<Ctrl><Shift>w" in a file reads "<Shift><Control>w" here. An action nobody set
    // gives an empty list, the same as one whose keys were cleared.
    Accels accels(const std::string& detailed) {
        Accels out;
        for (const auto& a : app->get_accels_for_action(detailed)) out.push_back(a.raw());
        return out;
    }
    // Rewrites the file as a side effect, so anything about the old content has to be read before.
    // The ordered JSON type keeps keys in file order, which the tests on group and action order
    // depend on; text that is not JSON throws and fails the test.
    ordered_json saved() {
        manager->save_shortcut();
        return ordered_json::parse(read_file(file));
    }

    // Members are destroyed in reverse order, so the manager is gone before the application even
    // if TearDown did not run.
    fs::path dir, file;
    Glib::RefPtr<Gtk::Application> app;
    std::unique_ptr<ActionManager> manager;
};

} // namespace

// Each case goes through a full round: write the text, load, compare log and accelerators, save,
// compare the file. For the malformed case, three strings go in, "nonsense" is named in the log,
// the application holds "<Control>m" alone, and the saved array has that one element.
TEST_F(ActionManagerTest, ShortcutFileInputsGiveTheseAcceleratorsAndAreWrittenBackSo) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<std::string, Accels>> expected; // full action name -> accelerators
        // Null is a check too: the load must then log nothing at all.
        const char* warning;                                  // part of a logged line, or none
        bool kept = false;                                    // the file is moved aside at the save
    };
    // Whether the file has a group decides between no keys and the seed's keys. With "app" given
    // as {} or even as an array, app.quit ends up empty; when the whole text is unusable no group
    // counts as present, and app.quit gets the seed's "<Control>q" and "<Alt>F4".
    const Case cases[] = {
        {"arrays", R"({"app": {"quit": ["<Control>w", "<Alt>F4"]}, "workbench": {"tab_new": ["F2"]}})",
         {{"app.quit", {"<Control>w", "<Alt>F4"}}, {"workbench.tab_new", {"F2"}}, {"workbench.tab_pin", {}}}, nullptr},
        {"a single string, stripped", R"({"app": {"quit": "  <Control>w \t"}})", {{"app.quit", {"<Control>w"}}}, nullptr},
        {"the toolkit's own spelling is written", R"({"app": {"quit": "<Ctrl><Shift>w"}})",
         {{"app.quit", {"<Shift><Control>w"}}}, nullptr},
        {"empty string, object, null and number are none",
         R"({"app": {"quit": "", "notification": {}}, "workbench": {"tab_new": null, "about": 7}})",
         {{"app.quit", {}}, {"app.notification", {}}, {"workbench.tab_new", {}}, {"workbench.about", {}}}, nullptr},
        {"empty and non-string elements are left out", R"({"app": {"quit": ["", " F9 ", 3, true, null]}})",
         {{"app.quit", {"F9"}}}, nullptr},
        {"a group that is not an object is skipped", R"({"app": ["<Control>q"], "workbench": {"tab_new": "<Control>n"}})",
         {{"app.quit", {}}, {"workbench.tab_new", {"<Control>n"}}}, nullptr},
        {"an action of a group the file has: none, whatever the seed says", R"({"app": {}, "workbench": {}})",
         {{"workbench.tab_new", {}}, {"app.quit", {}}}, nullptr},
        {"malformed accelerators are skipped, the others kept",
         R"({"app": {"quit": ["nonsense", "<Control>m", "<Control><Bogus>k"]}})", {{"app.quit", {"<Control>m"}}},
         "\"nonsense\" of app.quit"},
        {"a name that is no action name is skipped", R"({"a b": {"c": "F2"}, "app": {"quit": "F3"}})",
         {{"app.quit", {"F3"}}}, "\"a b.c\""},
        {"not JSON: the seed serves", R"({"app": {"quit": )",
         {{"app.quit", {"<Control>q", "<Alt>F4"}}, {"workbench.tab_new", {"<Control>t"}}, {"query.execute", {"F5"}}},
         "Failed to load shortcut file", true},
        {"a root that is no object: the seed serves", R"(["app"])", {{"workbench.tab_new", {"<Control>t"}}},
         "Load and get root object failed.", true},
        {"an empty file: the seed serves", "  \n", {{"workbench.tab_new", {"<Control>t"}}},
         "Load and get root object failed.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets the fixture up once for the whole test, so it is rebuilt by hand
        // here. Without that, accelerators and files of one case would show up in the next.
        TearDown();
        SetUp();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the load opens the file.
        std::ofstream(file) << c.text;
        // Starts after SetUp, so that lines logged while groups are registered cannot upset the
        // cases that expect silence.
        LogCapture log;
        manager->load_shortcut();
        if (c.warning) EXPECT_TRUE(log.contains(c.warning)) << log.joined();
        else EXPECT_TRUE(log.lines().empty()) << log.joined();

        for (const auto& [name, expected] : c.expected) EXPECT_EQ(accels(name), expected) << name;

        const ordered_json written = saved();
        for (const auto& [name, expected] : c.expected) {
            const std::string group = name.substr(0, name.find('.'));
            const std::string action = name.substr(name.find('.') + 1);
            if (!manager->lookup(group)) {
                EXPECT_FALSE(written.contains(group)) << name;
                continue;
            }
            // The JSON value is const, and looking up a missing key in a const object is
            // undefined, so this has to stop the test and not just record a failure.
            ASSERT_TRUE(written[group].contains(action)) << name;
            EXPECT_EQ(written[group][action].get<Accels>(), expected) << name;
        }
        // A file that could not be used is kept beside the new one.
        bool kept = false;
        // rfind with position 0 tests for a prefix, leaving the rest of the name open. The content
        // must equal the input exactly, so a file moved aside but altered counts as not kept.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind("shortcut.json.bad-", 0) == 0)
                kept = read_file(entry.path()) == c.text;
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(ActionManagerTest, SavingWritesEveryActionOfEveryRegisteredGroupAndOtherGroupsAsRead) {
    std::ofstream(file) << R"({"app": {"quit": "<Control>q"}, "inspector": {"save": ["F9"], "old": "F3"}})";
    manager->load_shortcut();
    EXPECT_EQ(accels("inspector.save"), Accels{"F9"}); // handed over although no group has it

    const ordered_json written = saved();
    std::vector<std::string> groups;
    for (auto it = written.begin(); it != written.end(); ++it) groups.push_back(it.key());
    // The two groups the file had come first, in its order, and the other registered ones follow.
    // The list has 26 names: the 25 registered groups and "inspector".
    EXPECT_EQ(groups, (std::vector<std::string>{"app", "inspector", "canvas", "content", "database", "datagrid", "diagram", "explorer",
                                               "message", "history", "index", "query", "repository", "role", "routine", "schema",
                                               "search", "snippet", "sqlview", "starter", "table", "tools", "trigger", "user",
                                               "workbench", "workspace"}));
    // A later version that registers "inspector" finds the user's keys as they were.
    EXPECT_EQ(written["inspector"], ordered_json::parse(R"({"save": ["F9"], "old": "F3"})"));
    // Comparing whole vectors checks order as well as completeness: a missing, extra or moved
    // action fails. The values must be arrays here, while "old" in the unregistered group above
    // stays the plain string it was.
    for (const auto& group : manager->groups()) {
        std::vector<std::string> actions;
        for (auto it = written[group->get_name()].begin(); it != written[group->get_name()].end(); ++it) {
            actions.push_back(it.key());
            EXPECT_TRUE(it.value().is_array());
        }
        EXPECT_EQ(actions, group->get_action_names());
    }
    EXPECT_EQ(written["app"]["quit"], ordered_json::parse(R"(["<Control>q"])"));
    // The file had no "workbench" group: it took the seed's keys, and keeps them from now on.
    EXPECT_EQ(written["workbench"]["tab_new"], ordered_json::parse(R"(["<Control>t"])"));
    EXPECT_EQ(written["workbench"]["tab_pin"], ordered_json::array());

    // Read back, the saved file gives the same accelerators.
    app->set_accels_for_action("app.quit", {});
    // The key of app.quit was just cleared on the application, so finding it again shows that this
    // load set it from the file.
    manager->load_shortcut();
    EXPECT_EQ(accels("app.quit"), Accels{"<Control>q"});
}

// A file written by a version that knew fewer groups: the groups it lacks take the seed's keys,
// except keys the file gives to another action.
TEST_F(ActionManagerTest, AGroupTheFileLacksTakesTheSeedsKeysThatAreFree) {
    // The key is written "<Ctrl>t" where the seed has "<Control>t", so the clash can be found only
    // by comparing what the two spellings mean, not their text.
    std::ofstream(file) << R"({"app": {"quit": ["<Ctrl>t"], "notification": []}})";
    manager->load_shortcut();
    EXPECT_EQ(accels("app.quit"), Accels{"<Control>t"});
    EXPECT_EQ(accels("app.notification"), Accels{});
    EXPECT_EQ(accels("workbench.tab_new"), Accels{}); // its default is app.quit's in this file
    EXPECT_EQ(accels("query.execute"), Accels{"F5"});
    // Same letter as app.quit's key but with Shift added, so it is a different accelerator and
    // stays free for the seed's action.
    EXPECT_EQ(accels("datagrid.copy_as_table"), Accels{"<Shift><Control>t"});

    // Saved, the registered group keeps what it got; a seed group no one registers is not added.
    const ordered_json written = saved();
    // Written as an empty array, so "workbench" is now a group the file has. Freeing the key in
    // app.quit later would not bring this default back at the next load.
    EXPECT_EQ(written["workbench"]["tab_new"], ordered_json::array());
    EXPECT_EQ(written["app"]["quit"], ordered_json::parse(R"(["<Control>t"])"));
    EXPECT_EQ(written["query"]["execute"], ordered_json::parse(R"(["F5"])"));
    EXPECT_EQ(written["diagram"]["save"], ordered_json::parse(R"(["<Control>s"])"));
    EXPECT_FALSE(written.contains("inspector"));
}

TEST_F(ActionManagerTest, AMissingFileIsSeededPrivatelyFromTheResource) {
    manager->load_shortcut();
    ASSERT_TRUE(fs::exists(file));
    // Compared as text, not as parsed JSON: the new file has to be a byte-for-byte copy of the
    // resource.
    EXPECT_EQ(read_file(file), seed_text());
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file-type bits from st_mode. 0600 leaves reading and writing to the
    // owner, with nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(accels("app.quit"), (Accels{"<Control>q", "<Alt>F4"}));
    EXPECT_EQ(accels("workbench.tab_new"), Accels{"<Control>t"});
    EXPECT_EQ(accels("query.execute"), Accels{"F5"});
    EXPECT_EQ(accels("datagrid.copy_as_table"), Accels{"<Shift><Control>t"});
    EXPECT_EQ(accels("datagrid.value_year"), Accels{"F7"});
    // The key itself is Control_L, held with Control and Alt, so this checks that a modifier key
    // can serve as the final key.
    EXPECT_EQ(accels("datagrid.value_guid_raw"), Accels{"<Control><Alt>Control_L"});
}

TEST_F(ActionManagerTest, SeedListsTheBuiltInGroupsWithTheirDefaults) {
    const ordered_json seed = ordered_json::parse(seed_text());
    ASSERT_TRUE(seed.is_object());
    EXPECT_EQ(seed.size(), 25u);
    // The full list of actions that have default keys. Any action not named here must have an
    // empty array in the seed, so a new default needs an entry in this map as well.
    const std::map<std::string, Accels> defaults = {
        {"app.quit", {"<Control>q", "<Alt>F4"}},      {"query.execute", {"F5"}},
        {"datagrid.copy_as_table", {"<Shift><Control>t"}}, {"datagrid.value_guid_raw", {"<Control><Alt>Control_L"}},
        {"datagrid.value_year", {"F7"}},              {"diagram.export", {"<Control><Alt>s"}},
        {"diagram.save", {"<Control>s"}},             {"diagram.save_as", {"<Shift><Control>s"}},
        {"workbench.tab_new", {"<Control>t"}},
    };
    size_t actions = 0;
    for (auto group = seed.begin(); group != seed.end(); ++group) {
        for (auto action = group->begin(); action != group->end(); ++action) {
            ++actions;
            const std::string name = group.key() + "." + action.key();
            const auto found = defaults.find(name);
            // Reading the value as a list of strings throws when it is something else, so a bare
            // string or null in the seed fails the test too, although a user's file may hold them.
            EXPECT_EQ(action->get<Accels>(), found == defaults.end() ? Accels{} : found->second) << name;
            for (const auto& accel : action->get<Accels>()) {
                guint key = 0;
                GdkModifierType mods{};
                EXPECT_TRUE(gtk_accelerator_parse(accel.c_str(), &key, &mods)) << accel;
            }
        }
    }
    // Totals the actions of all 25 groups, "app" included. Adding or removing an action in the
    // seed changes this number.
    EXPECT_EQ(actions, 303u);
    // Every action a registered group has is in the seed.
    for (const auto& group : manager->groups()) {
        if (group->get_name() == "app") continue; // the test's own stand-in
        ASSERT_TRUE(seed.contains(group->get_name())) << group->get_name();
        std::vector<std::string> listed;
        for (auto it = seed[group->get_name()].begin(); it != seed[group->get_name()].end(); ++it)
            listed.push_back(it.key());
        // Equality works both ways: an action missing from the seed fails, and so does one the
        // seed lists but the group lacks, or a different order.
        EXPECT_EQ(listed, group->get_action_names()) << group->get_name();
    }
}

TEST_F(ActionManagerTest, ASecondGroupUnderATakenNameIsRefused) {
    LogCapture log;
    manager->register_group(std::make_shared<TestGroup>("app", "Second", std::vector<const char*>{"other"}));
    EXPECT_TRUE(log.contains("Action group exist: app\n\tSecond, Second description")) << log.joined();
    // Still 25, so the refused group was not appended. The checks below show that it did not
    // replace the first one either, and that the first still points to its manager.
    ASSERT_EQ(manager->groups().size(), 25u); // the test's "app" and the built-in groups
    EXPECT_EQ(manager->lookup("app")->get_title(), "Application");
    EXPECT_EQ(manager->lookup("app")->get_manager(), manager.get());
}

TEST_F(ActionManagerTest, AFileThatCannotBeWrittenIsLoggedAndNothingElse) {
    // A regular file in the middle of a path stops both creating a folder and opening a file below
    // it, whatever rights the user running the test has. Permission bits would not stop root.
    std::ofstream(dir / "blocker") << "a file where a folder should be";
    // A second manager on the same application. The fixture's own manager never loads in this
    // test, so the accelerators seen below come from this one.
    ActionManager blocked(app.get(), nullptr, nullptr, (dir / "blocker" / "shortcut.json").string());
    blocked.register_builtin();
    LogCapture log;
    blocked.load_shortcut(); // seeding fails too; the seed still serves
    EXPECT_TRUE(log.contains("failed to handle shortcut file")) << log.joined();
    EXPECT_EQ(accels("workbench.tab_new"), Accels{"<Control>t"});
    // Has to return normally, since an exception would fail the test. Its message differs from the
    // one for the failed load, so the earlier line cannot satisfy the check below.
    blocked.save_shortcut();
    EXPECT_TRUE(log.contains("Failed to save shortcut file")) << log.joined();
}

// Runs without the fixture: the group is never registered, which is why its manager and
// application are null. The toolkit's wrappers therefore have to be initialised here as well.
TEST(ActionsBase, EntriesGiveParameterTypesAndInitialStatesAndOutliveNoGroup) {
    Gtk::init_gtkmm_internals();
    int activations = 0;
    auto group = std::make_unique<TestGroup>("workspace", "Workspace", std::vector<const char*>{}, &activations);
    EXPECT_EQ(group->get_manager(), nullptr);
    EXPECT_EQ(group->get_app(), nullptr);
    // After the callback come the parameter type and the initial state, both as GVariant text.
    // That is why the string state carries its own quotes, "'tab'", while "-1" and "true" do not.
    // Leaving both out, as "query" does, gives an action with neither.
    group->add_action_entries({
        {"auto-indent", [&](const Glib::VariantBase&) { ++activations; }, nullptr, "true"},
        {"indent-style", nullptr, "s", "'tab'"},
        {"indent-width", nullptr, "i", "-1"},
        {"query", nullptr},
    });
    EXPECT_EQ(group->get_action_names(), (std::vector<std::string>{"auto-indent", "indent-style", "indent-width", "query"}));
    GActionGroup* actions = G_ACTION_GROUP(group->get_group()->gobj());
    struct Expect { const char* name; const char* parameter; const char* state; };
    for (const Expect& e : {Expect{"auto-indent", nullptr, "true"}, Expect{"indent-style", "s", "'tab'"},
                            Expect{"indent-width", "i", "-1"}, Expect{"query", nullptr, nullptr}}) {
        SCOPED_TRACE(e.name);
        // The type belongs to the action and is not freed. Its string has no terminating zero, so
        // it is copied with its length.
        const GVariantType* parameter = g_action_group_get_action_parameter_type(actions, e.name);
        EXPECT_EQ(parameter ? std::string(g_variant_type_peek_string(parameter), g_variant_type_get_string_length(parameter))
                            : std::string(),
                  e.parameter ? e.parameter : "");
        // Unlike the type, the state comes with a reference of our own to release. g_free accepts
        // null but g_variant_unref does not, hence the single check below.
        GVariant* state = g_action_group_get_action_state(actions, e.name);
        gchar* text = state ? g_variant_print(state, FALSE) : nullptr;
        EXPECT_EQ(text ? std::string(text) : std::string(), e.state ? e.state : "");
        g_free(text);
        if (state) g_variant_unref(state);
    }

    g_action_group_activate_action(actions, "auto-indent", nullptr);
    EXPECT_EQ(activations, 1);
    // The window may keep the actions after the group is gone; activating them then does nothing.
    auto kept = group->get_group();
    // Another reference to the action group is held in kept, so the actions survive this. The
    // count staying at 1 shows that the callback was not run again after its owner went.
    group.reset();
    g_action_group_activate_action(G_ACTION_GROUP(kept->gobj()), "auto-indent", nullptr);
    EXPECT_EQ(activations, 1);
}
