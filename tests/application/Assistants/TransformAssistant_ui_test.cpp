// The transform wizard in a real window: each mode's pages, profiles read and written, the two
// connections of its own against the throwaway server (two schemas there serve as source and
// target), the options dialog, and a run from a loaded profile, to its end and closed half-way.
#include "application/Assistants/Transform/ConnectionPage.hpp"
#include "application/Assistants/Transform/ObjectsPage.hpp"
#include "application/Assistants/Transform/SummaryPage.hpp"
#include "application/Assistants/Transform/OptionsDialog.hpp"
#include "application/Assistants/Transform/OutputPage.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "tests/application/Assistants/TransformFixture.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtkmm/button.h>
#include <gtkmm/switch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Tavrin::Assistants::Transform::ConnectionPage;
using Tavrin::Assistants::Transform::OptionsDialog;
using Tavrin::Assistants::Transform::OutputPage;
using Tavrin::Assistants::Transform::TransformAssistant;
using Tavrin::Assistants::Transform::TransformMode;
using Tavrin::Business::ConnectionManager;

namespace {

// Tells how many result switches a map holds. rfind with start position 0 can match only at the
// beginning, so "OPTION|RESULT|TABLE" counts while "OPTION|TARGET|DATABASE" and "table|t|MODE" do
// not.
std::size_t switch_keys(const Tavrin::Verdane::Transform::OptionMap::Map& map) {
    return static_cast<std::size_t>(std::count_if(
        map.begin(), map.end(), [](const auto& e) { return e.first.rfind("OPTION|RESULT|", 0) == 0; }));
}

// Reads one key for a comparison. A missing key comes back as "(none)", which keeps it apart from
// a key stored with an empty text and lets the tests check absence with a plain EXPECT_EQ.
std::string value(const TransformAssistant& wizard, const std::string& key) {
    return wizard.get_option_map()->get(key).value_or("(none)");
}

// With a server, two saved records of it ("Source <1>" and "Target & 2") and a target schema.
class TransformAssistantTest : public TS::TransformWizardTest {
protected:
    // The tab goes first because the base class then waits for the registry of open connections to
    // reach zero. A tab still open would hold that count up and the wait would run to its limit.
    void TearDown() override {
        if (tab) tab->close();
        TransformWizardTest::TearDown();
    }
    // Hides the base version and fixes its arguments. The suffix "_t" makes one extra schema, so
    // schemas.front() is db.schema + "_t". The titles carry <, > and & because the checks of the
    // information lines look for them escaped. False means there is no server, and each caller
    // then skips its test.
    bool with_server() {
        if (!TransformWizardTest::with_server({"Source <1>", "Target & 2"}, {"_t"})) return false;
        target_schema = schemas.front();
        return true;
    }
    // What a tab showing the first saved connection holds.
    void open_tab() {
        // Opens the first saved record through the same registry the wizard uses, so the tab is
        // part of every count taken afterwards. The callback stores the connection before it sets
        // `done`, so once the wait succeeds `tab` has been assigned. A failed ASSERT leaves only
        // this helper; the test body goes on.
        auto manager = app.connections;
        bool done = false;
        manager->open_async(link->get_servers().front(), false, [&](const Tavrin::Verdane::AsyncResultPtr& r) {
            tab = manager->open_finish(r);
            done = true;
        });
        ASSERT_TRUE(TS::run_main_loop_until([&] { return done; }));
    }
    // Shows a wizard and waits until it is mapped and drawn. With a tab open its saved record is
    // handed over and becomes the preselected source; otherwise the wizard gets null. `wizard` is
    // overwritten here, so a test that opens several must delete the previous one first.
    void open(TransformMode mode) {
        wizard = TransformAssistant::create(app, mode, tab ? tab->get_server()->get_saved_record() : nullptr);
        wizard->present();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return wizard->get_mapped(); }));
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    }
    ConnectionPage& page() { return wizard->get_connection_page(); }
    // Both sides on the server, the target on its schema.
    void choose_target() { choose(Side::Target, "Target & 2", target_schema); }
    // Clicks Next and waits for one of three outcomes: another page in front that is initialized,
    // a message dialog, or a new toast. Page and toast are noted before the click, since the
    // handler may change them at once. The wait's result is not asserted, so the caller must check
    // which page it is on.
    void press_next() {
        const std::string toast = wizard->get_last_toast();
        auto* before = wizard->get_current_page();
        g_signal_emit_by_name(wizard->get_next_button().gobj(), "clicked");
        TS::run_main_loop_until([&] {
            return (wizard->get_current_page()->get_is_initialized() && wizard->get_current_page() != before) ||
                   TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG) || wizard->get_last_toast() != toast;
        });
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    }
    // Keeps a picture of the wizard (screenshots/transform-<name>.png), left out of the stall figure.
    void shot(const std::string& name, TS::StallProbe& probe) {
        // Frames are awaited outside set_aside, so the drawing still counts towards the stall
        // figure and only the saving of the picture is left out.
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
        probe.set_aside(
            [&] { TS::save_screenshot(GTK_WIDGET(wizard->gobj()), "screenshots/transform-" + name + ".png"); });
    }
    // Writes the text unaltered into the test's temporary folder, so that broken JSON reaches the
    // loader as it stands. An existing file of that name is the one the wizard then saves over.
    fs::path profile(const std::string& name, const std::string& text) {
        const fs::path file = dir.path / name;
        TS::write_file(file, text);
        return file;
    }
    // Turns a failed query into its message instead of letting it throw. A table that was never
    // created then shows up as the server's text in the failed comparison.
    std::string count(const std::string& schema, const std::string& table) {
        try {
            return db.scalar("SELECT COUNT(*) FROM " + Sql::quote_name(schema, table));
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // Empty until with_server() succeeds. The same name is in `schemas`, through which the base
    // class drops the schema at the end.
    std::string target_schema;
    // Null unless open_tab() ran. It stands for a connection the user already has open, which the
    // wizard must neither take over nor close.
    ConnectionManager::IConnectionPtr tab;
};

// Runs without a server or saved records, so only what the wizard sets up by itself is compared:
// title, size, page order and the state of the first page.
TEST_F(TransformAssistantTest, EachModeHasItsTitlePagesAndSize) {
    TS::StallProbe probe;
    const struct {
        TransformMode mode;
        const char* title;
        std::vector<std::string> pages;
        bool job;
    } cases[] = {
        {TransformMode::Transfer, "Connections - Data transfer",
         {"Connections", "Choose objects", "Summary", "Message output"}, true},
        {TransformMode::SynchronizeData, "Connections - Data synchronization",
         {"Connections", "Table mapping", "Result preview", "Deployment script", "Message output"}, true},
        {TransformMode::SynchronizeStructure, "Connections - Structure synchronization",
         {"Connections", "Result preview", "Deployment script", "Message output"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        open(c.mode);
        // Reset after the window is up, so the limit of 100 ms applies to the checks that follow
        // and not to building and drawing the wizard.
        probe.reset();
        EXPECT_EQ(wizard->get_title().raw(), c.title);
        EXPECT_EQ(wizard->get_mode(), c.mode);
        int width = 0, height = 0;
        wizard->get_default_size(width, height);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 550);
        std::vector<std::string> pages;
        for (int i = 0; i < wizard->get_n_pages(); ++i) pages.push_back(wizard->get_page(i)->get_title());
        EXPECT_EQ(pages, c.pages);
        EXPECT_TRUE(page().get_is_initialized()) << "the first page is initialized at once";
        // Each row sets `job`, so a transformer must exist in every mode as soon as the wizard is
        // open, before any connection is chosen.
        EXPECT_EQ(c.job, wizard->get_transformer() != nullptr);
        // Without saved connections nothing opens, and the target starts on the empty entry.
        EXPECT_FALSE(page().get_options_button().get_sensitive());
        // The single title in a transfer is that empty entry. The two synchronizations offer no
        // such entry, so with nothing saved their list has length zero.
        EXPECT_EQ(page().connection_titles(Side::Target).size(), c.mode == TransformMode::Transfer ? 1u : 0u);
        EXPECT_LT(probe.longest().count(), 100);
        // Deleted and set to null in each round, because the next open() overwrites the pointer
        // and TearDown deletes whatever it still holds.
        delete wizard;
        wizard = nullptr;
    }
}

// All rows load into the same wizard, so the map carries entries from one row to the next. That is
// what shows a merge: "kept" must survive each load, also one that fails. Only text members are
// taken over; in number.dts the 5 and the null are left out with one warning each, which makes
// two. An array as the top level loads nothing, gives one warning and still counts as a successful
// load.
TEST_F(TransformAssistantTest, ProfilesMergeTheirTextMembersIntoTheMap) {
    open(TransformMode::Transfer);
    TS::StallProbe probe;
    int changed = 0;
    wizard->signal_changed().connect([&] { ++changed; });
    const struct {
        const char* name;
        const char* text;                                   // null: no file
        std::vector<std::pair<std::string, std::string>> set; // keys that then hold these values
        std::vector<std::string> absent;
        // Any other text, such as "parse", asks only for some error; its wording is not compared.
        const char* error;    // "" when it loads; "path" for the file's path
        // Compared only for rows that load; the figure in a failing row has no effect.
        int warnings;
        // Whether the wizard names this file as its profile afterwards. A file that was read but
        // could not be parsed is remembered, one that does not exist is not.
        bool remembered;
    } cases[] = {
        {"strings.dts", R"({"OPTION|RESULT|CONTINUE": "true", "table|a;b|MODE": "false"})",
         {{"OPTION|RESULT|CONTINUE", "true"}, {"table|a;b|MODE", "false"}, {"kept", "yes"}}, {}, "", 0, true},
        {"number.dts", R"({"OPTION|TARGET|SCHEMA": "t", "table|x|BATCH": 5, "n": null})",
         {{"OPTION|TARGET|SCHEMA", "t"}, {"kept", "yes"}}, {"table|x|BATCH", "n"}, "", 2, true},
        {"broken.dts", R"({"OPTION|TARGET|SCHEMA": )", {{"kept", "yes"}}, {}, "parse", 0, true},
        {"array.dts", R"(["OPTION|RESULT|CONTINUE", "true"])", {{"kept", "yes"}}, {"OPTION|RESULT|CONTINUE"}, "", 1, true},
        {"missing.dts", nullptr, {{"kept", "yes"}}, {}, "path", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row stores this key as "true". Without the erase it would still be there at
        // array.dts, which expects it absent.
        wizard->get_option_map()->erase("OPTION|RESULT|CONTINUE");
        wizard->get_option_map()->set("kept", "yes");
        const fs::path file = dir.path / c.name;
        if (c.text) TS::write_file(file, c.text);
        // Taken before the load, since a missing file must leave the earlier name in place: after
        // missing.dts the wizard still names array.dts.
        const std::string before = wizard->get_profile_file();
        const int changed_before = changed;
        std::string error;
        try {
            wizard->load_profile(file.string());
        } catch (const Tavrin::Error& e) {
            error = e.what();
        }
        if (std::string(c.error) == "path") {
            EXPECT_EQ(error, file.string());
        } else if (*c.error) {
            EXPECT_NE(error, "");
        } else {
            EXPECT_EQ(error, "");
        }
        // One signal per successful load, however many keys it brings: strings.dts sets two and
        // signals once. A failed load signals nothing.
        EXPECT_EQ(changed - changed_before, *c.error ? 0 : 1);
        for (const auto& [key, v] : c.set) EXPECT_EQ(value(*wizard, key), v) << key;
        for (const auto& key : c.absent) EXPECT_EQ(value(*wizard, key), "(none)") << key;
        if (!*c.error) {
            EXPECT_EQ(static_cast<int>(wizard->get_profile_warnings().size()), c.warnings);
        }
        EXPECT_EQ(wizard->get_profile_file(), c.remembered ? file.string() : before);
    }
    // The suffix is appended unless it is there exactly.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"/p/settings", "/p/settings.dts"}, {"/p/a.DTS", "/p/a.DTS.dts"}, {"/p/b.dts", "/p/b.dts"}, {"ts", "ts.dts"}})
        EXPECT_EQ(TransformAssistant::with_suffix(in), out);
    EXPECT_LT(probe.longest().count(), 100);
    // A loaded profile completes the page, but Next needs both connections open: the page stays.
    EXPECT_TRUE(page().get_is_completed());
    // Ends through the message dialog branch of press_next(), as no page change follows.
    press_next();
    EXPECT_EQ(TS::alert_heading(), "Choose a source and a target connection that are open.");
    EXPECT_EQ(wizard->get_current_page(), &page());
}

// Loading gives the wizard a file name, and that name is what lets save() go ahead without asking.
// The test then compares the written bytes, reads them back and provokes a failed write.
TEST_F(TransformAssistantTest, SavingAfterALoadWritesTheLoadedFileWithoutADialog) {
    open(TransformMode::Transfer);
    const fs::path file = profile("saved.dts", R"({"OPTION|SOURCE|DATABASE": "s"})");
    wizard->load_profile(file.string());
    wizard->get_option_map()->set("OPTION|RESULT|CONTINUE", "true");
    wizard->get_option_map()->set("quote\"d", "line\nbreak");
    TS::StallProbe probe;
    // save() reports through its callback, with an empty text for success. The starting value
    // therefore has to be something else, or the wait would end before the callback had run.
    std::string error = "(pending)";
    wizard->save([&](const std::string& e) { error = e; });
    // Asked before the main loop runs again, so a dialog opened directly by save() would be seen
    // here.
    EXPECT_EQ(TS::visible_window_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG), nullptr);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return error != "(pending)"; }));
    EXPECT_EQ(error, "");
    EXPECT_LT(probe.longest().count(), 100);
    // The order is by key and not by time of setting: CONTINUE was added after the load and still
    // comes first. Four blanks of indent, escaped quote and line break, and a final newline belong
    // to the expected form.
    EXPECT_EQ(TS::read_file(file), "{\n"
                          "    \"OPTION|RESULT|CONTINUE\": \"true\",\n"
                          "    \"OPTION|SOURCE|DATABASE\": \"s\",\n"
                          "    \"quote\\\"d\": \"line\\nbreak\"\n"
                          "}\n");
    // What was written reads back the same.
    auto again = TransformAssistant::read_profile(file.string());
    EXPECT_EQ(again.entries.size(), 3u);
    EXPECT_TRUE(again.warnings.empty());
    // A profile that cannot be written is a failure shown over the wizard.
    fs::create_directories(dir.path / "folder.dts");
    wizard->load_profile(file.string());
    wizard->save_profile(file.string());
    // The target path is a folder, so the file cannot be opened for writing and save_profile()
    // throws, where save() would hand the error to its callback.
    EXPECT_THROW(wizard->save_profile((dir.path / "folder.dts").string()), Tavrin::Error);
    // With no source connection the dialogs start in the documents folder itself.
    EXPECT_EQ(wizard->profile_folder(), (dir.path / "documents").string());
}

// Follows the number of open connections through the wizard's life. The tab is counted in
// `before`, so the source makes it before + 1, source and target before + 2, and closing the
// wizard must bring it back to `before`.
TEST_F(TransformAssistantTest, ConnectionsAreTheWizardsOwnAndCloseWithIt) {
    if (!with_server()) GTEST_SKIP() << "no test server";
    auto manager = app.connections;
    open_tab();
    ASSERT_TRUE(tab);
    const std::size_t before = manager->count();
    open(TransformMode::Transfer);
    TS::StallProbe probe;
    // The tab's connection is preselected and opened again as the wizard's own.
    EXPECT_EQ(page().selected_connection(Side::Source), "Source <1>");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(wizard->get_server_source());
    // Same saved record, different connection object. Sharing the tab's would let the wizard's
    // closing cut off the tab.
    EXPECT_NE(wizard->get_server_source(), tab);
    EXPECT_EQ(manager->count(), before + 1);
    EXPECT_EQ(page().information(Side::Source, 1), "<b>Source &lt;1&gt;</b>");
    EXPECT_EQ(page().information(Side::Source, 0), "<b>MariaDB</b>");
    // The empty target opens nothing, and the page waits for a target database.
    EXPECT_EQ(page().selected_connection(Side::Target), "");
    EXPECT_FALSE(wizard->get_server_target());
    EXPECT_FALSE(page().get_options_button().get_sensitive());
    EXPECT_FALSE(page().get_is_completed());
    press_next();
    EXPECT_EQ(wizard->get_current_page(), &page());
    // A choice overtaken by another: only the last one's connection stays open.
    ASSERT_TRUE(page().choose_connection(Side::Target, "Source <1>"));
    // Chosen without waiting for the previous choice to settle, so the first opening may still be
    // under way when the second begins.
    ASSERT_TRUE(page().choose_connection(Side::Target, "Target & 2"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(page().information(Side::Target, 1), "<b>Target &amp; 2</b>");
    // Waited for and not compared at once, because the overtaken connection closes in its own
    // time. If it stayed open the count would remain at before + 3.
    EXPECT_TRUE(TS::run_main_loop_until([&] { return manager->count() == before + 2; }));
    EXPECT_TRUE(page().get_options_button().get_sensitive());
    const auto dbs = page().databases(Side::Target);
    EXPECT_NE(std::find(dbs.begin(), dbs.end(), target_schema), dbs.end());
    ASSERT_TRUE(page().choose_database(Side::Target, target_schema));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(page().get_is_completed());
    EXPECT_EQ(value(*wizard, "OPTION|TARGET|DATABASE"), target_schema);
    // Only a database was chosen; on this server its name serves as the schema as well.
    EXPECT_EQ(page().selected_schema(Side::Target), target_schema);
    // Replacing a side closes the one it replaced.
    ASSERT_TRUE(page().choose_connection(Side::Source, "Target & 2"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(TS::run_main_loop_until([&] { return manager->count() == before + 2; }));
    EXPECT_LT(probe.longest().count(), 100);

    // The pointer is dropped right after close(), so that TearDown does not delete a window that
    // has already been closed.
    wizard->close();
    wizard = nullptr;
    EXPECT_TRUE(TS::run_main_loop_until([&] { return manager->count() == before; }, std::chrono::seconds(10)));
    ASSERT_TRUE(manager->find(tab->get_server()->get_uuid()));
    EXPECT_EQ(tab->execute_as_scalar("SELECT 7")->to_string(), "7") << "the tab's connection still works";
}

// First the defaults each mode writes into an empty set of switches, then the dialog on a transfer
// with two switches stored: Cancel must leave the map as it was, Ok must write every switch it
// shows.
TEST_F(TransformAssistantTest, OptionDefaultsPerModeAndTheDialogShowsWhatIsStored) {
    if (!with_server()) GTEST_SKIP() << "no test server";
    const struct {
        TransformMode mode;
        std::size_t keys;
        std::vector<std::pair<std::string, std::string>> some;
    } cases[] = {
        {TransformMode::Transfer, 24,
         {{"TABLE", "true"}, {"RECORD", "true"}, {"OTHERS", "false"}, {"DROP_OBJECT", "false"}, {"AUTOINC", "true"},
          {"CONTINUE", "false"}}},
        {TransformMode::SynchronizeStructure, 19, {{"METHOD", "false"}, {"IDENTIFIER", "true"}, {"DEFINER", "true"}}},
        {TransformMode::SynchronizeData, 4, {{"RECORD", "false"}, {"DELETE", "true"}, {"INSERT", "true"}, {"UPDATE", "true"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        open(c.mode);
        // A transfer starts with an empty target and needs a choice. The other two modes get a
        // target connection without one, and the wait below relies on that.
        if (c.mode == TransformMode::Transfer) choose_target();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !page().is_busy() && wizard->get_server_target(); }));
        OptionsDialog::make_options_as_default(*wizard);
        const auto map = wizard->get_option_map()->snapshot();
        EXPECT_EQ(switch_keys(map), c.keys);
        for (const auto& [name, v] : c.some) EXPECT_EQ(value(*wizard, "OPTION|RESULT|" + name), v) << name;
        // Once a switch is stored the defaults write nothing more.
        wizard->get_option_map()->set("OPTION|RESULT|AUTOINC", "maybe");
        // "maybe" is no value the defaults would write, so finding it unchanged shows that the
        // second call stopped at the switches already stored.
        OptionsDialog::make_options_as_default(*wizard);
        EXPECT_EQ(value(*wizard, "OPTION|RESULT|AUTOINC"), "maybe");
        delete wizard;
        wizard = nullptr;
    }

    open(TransformMode::Transfer);
    choose_target();
    TS::StallProbe probe;
    wizard->get_option_map()->set("OPTION|RESULT|TABLE", "true");
    wizard->get_option_map()->set("OPTION|RESULT|AUTOINC", "false");
    const auto stored = wizard->get_option_map()->snapshot();
    // Finds a switch by its widget name, which equals the last part of its key: "AUTOINC" for
    // "OPTION|RESULT|AUTOINC". Null when the dialog has no such switch.
    const auto find = [](OptionsDialog& d, const std::string& name) -> Gtk::Switch* {
        for (auto* s : d.get_switches())
            if (s->get_name().raw() == name) return s;
        return nullptr;
    };
    // Shown as stored; a flip of the group sets its options; Cancel keeps the map.
    auto* dialog = OptionsDialog::create(*wizard);
    dialog->present();
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    TS::save_screenshot(GTK_WIDGET(dialog->gobj()), "screenshots/transform-options.png");
    probe.reset();
    EXPECT_EQ(dialog->get_switches().size(), 23u) << "21 options and the two groups with a switch";
    ASSERT_TRUE(find(*dialog, "AUTOINC"));
    EXPECT_FALSE(find(*dialog, "AUTOINC")->get_active());
    EXPECT_TRUE(find(*dialog, "TABLE")->get_active());
    EXPECT_FALSE(find(*dialog, "DROP_OBJECT")->get_active()) << "absent counts as off once switches are stored";
    find(*dialog, "TABLE")->set_active(false);
    EXPECT_FALSE(find(*dialog, "INDEX")->get_active());
    EXPECT_TRUE(find(*dialog, "BLOB")->get_active() == false) << "BLOB is stored nowhere: off";
    g_signal_emit_by_name(TS::find_button(GTK_WIDGET(dialog->gobj()), "Cancel"), "clicked");
    // Lets the click's work finish before the map is compared, so a late write would still be
    // noticed.
    TS::drain_main_loop();
    EXPECT_EQ(wizard->get_option_map()->snapshot(), stored);
    // Ok writes every switch.
    dialog = OptionsDialog::create(*wizard);
    dialog->present();
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    find(*dialog, "AUTOINC")->set_active(true);
    find(*dialog, "CONTINUE")->set_active(true);
    g_signal_emit_by_name(TS::find_button(GTK_WIDGET(dialog->gobj()), "Ok"), "clicked");
    TS::drain_main_loop();
    EXPECT_EQ(value(*wizard, "OPTION|RESULT|AUTOINC"), "true");
    EXPECT_EQ(value(*wizard, "OPTION|RESULT|CONTINUE"), "true");
    EXPECT_EQ(value(*wizard, "OPTION|RESULT|INDEX"), "false") << "stored nowhere: shown and written off";
    // Two switches were stored before; Ok brings them to 23, one for each switch in the dialog.
    // The defaults of a transfer write 24, so the two figures are not interchangeable.
    EXPECT_EQ(switch_keys(wizard->get_option_map()->snapshot()), 23u);
    EXPECT_LT(probe.longest().count(), 100);
}

// A profile alone drives the whole wizard: it picks both connections and databases and ticks the
// table, so each page lets Next through without further input.
TEST_F(TransformAssistantTest, AProfileTransferRunsFromTheConnectionPageToTheEnd) {
    if (!with_server()) GTEST_SKIP() << "no test server";
    db.run("CREATE TABLE " + Sql::quote_name(db.schema, "t") + " (id INT PRIMARY KEY, v VARCHAR(10))");
    // seq_1_to_2500 is a table of MariaDB's sequence engine and is looked up in the current
    // database, which the fixture has set with USE. The count is no multiple of 1000, so the last,
    // partly filled page has to arrive too.
    db.run("INSERT INTO " + Sql::quote_name(db.schema, "t") + " SELECT seq, CONCAT('v', seq) FROM seq_1_to_2500");
    open(TransformMode::Transfer);
    ASSERT_TRUE(settled());
    const fs::path file = profile("run.dts", "{\"OPTION|SOURCE|CHANNEL\": \"Source <1>\", \"OPTION|SOURCE|DATABASE\": \"" +
                                                 db.schema + "\", \"OPTION|TARGET|CHANNEL\": \"Target & 2\", "
                                                 "\"OPTION|TARGET|DATABASE\": \"" + target_schema + "\", \"schema|" + db.schema +
                                                 "|MODE\": \"false\", \"table|t|MODE\": \"false\"}");
    TS::StallProbe probe;
    wizard->load_profile(file.string());
    // Loading makes the page open the named connections by itself, so its choices can be compared
    // only once that work is done.
    ASSERT_TRUE(settled());
    EXPECT_EQ(page().selected_connection(Side::Target), "Target & 2");
    EXPECT_EQ(page().selected_database(Side::Source), db.schema);
    EXPECT_EQ(page().selected_database(Side::Target), target_schema);
    EXPECT_TRUE(page().get_is_completed());
    shot("connections", probe);

    // The profile ticked the objects: "Choose objects" and "Summary" let Next through.
    press_next();
    ASSERT_EQ(wizard->get_current_page(), wizard->get_objects_page());
    shot("objects", probe);
    press_next();
    ASSERT_EQ(wizard->get_current_page(), wizard->get_summary_page());
    shot("summary", probe);
    press_next();
    auto& output = wizard->get_output_page();
    ASSERT_EQ(wizard->get_current_page(), &output);
    // The profile holds no result switch. All 24 were filled in on the way here and match the
    // number of defaults expected of a transfer.
    EXPECT_EQ(switch_keys(wizard->get_option_map()->snapshot()), 24u);
    EXPECT_EQ(output.get_summary(), "Total: <b>0           </b> Processed: <b>0           </b> Error: <b>0           "
                                    "</b> Time: <b>00:00:00</b>");
    EXPECT_FALSE(output.is_started()) << "the run waits three seconds";
    // Skips the waiting time, so the summary above could be compared while its counters were still
    // zero.
    output.start_now();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return output.is_done(); }, std::chrono::seconds(60)));
    shot("output", probe);
    EXPECT_LT(probe.longest().count(), 100);
    const std::string log = output.get_messages();
    SCOPED_TRACE(log);
    EXPECT_EQ(count(target_schema, "t"), "2500");
    EXPECT_NE(log.find("The run ended:"), std::string::npos) << log;
    // The leading blank matters: without it "10 failed." would match as well.
    EXPECT_NE(log.find(" 0 failed."), std::string::npos) << log;
    // Back and on again: the job does not run twice.
    g_signal_emit_by_name(wizard->get_back_button().gobj(), "clicked");
    TS::drain_main_loop();
    EXPECT_TRUE(output.is_done());
    // The argument is in microseconds: 3725000000 is 3725 seconds, which is 3600 + 120 + 5, or one
    // hour, two minutes and five seconds.
    EXPECT_EQ(OutputPage::time_span(3725000000LL), "01:02:05");
}

// The table has a million rows so that the run is still going when the window closes. The tab
// supplies the source connection, which is why the profile names a channel for the target only.
TEST_F(TransformAssistantTest, ClosingMidRunStopsTheWorkerAndLeavesWholePages) {
    if (!with_server()) GTEST_SKIP() << "no test server";
    db.run("CREATE TABLE " + Sql::quote_name(db.schema, "big") + " (id INT PRIMARY KEY, v CHAR(20))");
    db.run("INSERT INTO " + Sql::quote_name(db.schema, "big") + " SELECT seq, 'xxxxxxxxxxxxxxxxxxxx' FROM seq_1_to_1000000");
    open_tab();
    auto manager = app.connections;
    const std::size_t before = manager->count();
    open(TransformMode::Transfer);
    ASSERT_TRUE(settled());
    const fs::path file = profile("big.dts", "{\"OPTION|SOURCE|DATABASE\": \"" + db.schema +
                                                 "\", \"OPTION|TARGET|CHANNEL\": \"Target & 2\", "
                                                 "\"OPTION|TARGET|DATABASE\": \"" + target_schema + "\", \"schema|" + db.schema +
                                                 "|MODE\": \"false\", \"table|big|MODE\": \"false\"}");
    wizard->load_profile(file.string());
    ASSERT_TRUE(settled());
    // The profile ticked the objects: "Choose objects" and "Summary" let Next through.
    press_next();
    ASSERT_EQ(wizard->get_current_page(), wizard->get_objects_page());
    press_next();
    ASSERT_EQ(wizard->get_current_page(), wizard->get_summary_page());
    press_next();
    auto& output = wizard->get_output_page();
    ASSERT_EQ(wizard->get_current_page(), &output);
    TS::StallProbe probe;
    output.start_now();
    // Taken out of the page before the wizard closes. `output` must not be used after that, while
    // the progress is still needed to learn when the worker has ended.
    auto progress = output.get_progress();
    // Some pages are in.
    ASSERT_TRUE(TS::run_main_loop_until(
        [&] {
            // The worker updates these fields while the test reads them, so both are read under
            // the lock. `finished` is part of the condition so that a run ending early does not
            // use up the whole minute.
            std::lock_guard lock(progress->mutex);
            return progress->processed > 3 || progress->finished;
        },
        std::chrono::seconds(60)));
    wizard->close();
    wizard = nullptr;
    // The rows are counted only after this, since a worker still writing would change the number
    // between the checks.
    ASSERT_TRUE(TS::wait_finished(progress)) << "the worker ends";
    EXPECT_LT(probe.longest().count(), 100);
    EXPECT_TRUE(TS::run_main_loop_until([&] { return manager->count() == before; }, std::chrono::seconds(10)));
    const std::string counted = count(target_schema, "big");
    // count() may have returned an error message. Checking for a leading digit prints that
    // message, where std::stol would throw on it.
    ASSERT_TRUE(!counted.empty() && std::isdigit(static_cast<unsigned char>(counted[0]))) << counted;
    const long rows = std::stol(counted);
    EXPECT_LT(rows, 1000000) << "the run was stopped";
    // Rows arrive a thousand at a time, and a stop may fall only between two such pages: 37000
    // passes, 37512 would mean a page was left half written.
    EXPECT_EQ(rows % 1000, 0) << "only whole pages";
    EXPECT_EQ(tab->execute_as_scalar("SELECT 7")->to_string(), "7") << "the tab's connection still works";
}

} // namespace
