/*
 * Drives a real Executor window through its methods, its Execute button and its preview text, and
 * checks what a script did with separate queries through `db`. The fixture creates and presents a
 * window for each test. A test that runs SQL opens the server first, which gives the window its
 * connection and schema, then sets the file path, starts the run and turns the main loop until the
 * run ends. The state of a run sits in a progress record shared with a worker, so its fields are
 * read under the record's mutex.
 */
#include "application/Tools/Executor.hpp"
#include "tests/application/Tools/ToolFixture.hpp"

#include <gtkmm/button.h>
#include <gtest/gtest.h>

using Tavrin::Executor;
namespace TS = Tavrin::TestSupport;

namespace {

class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        window = Executor::create();
        ASSERT_NE(window, nullptr);
        window->present();
        TS::run_main_loop_until([&] { return window->get_mapped(); });
        // The button is found by its label and wrapped as a C++ object; the cast gives null for
        // another kind of widget, and the assertion then keeps the test body from running.
        start = dynamic_cast<Gtk::Button*>(Glib::wrap(TS::find_button(GTK_WIDGET(window->gobj()), "Execute")));
        ASSERT_NE(start, nullptr);
    }
    // Runs before `db` is destroyed, so the window is gone before the connection closes and the
    // schema is dropped. A test that closed the window itself leaves null here, which delete
    // ignores.
    void TearDown() override { delete window; }

    // Returns false without touching the window when no server is configured. Otherwise the test's
    // schema is passed both as the database to open and as the last argument.
    bool open_server() {
        auto params = TS::test_server();
        if (!params) return false;
        db.open(*params);
        window->initialize(db.connection, db.schema, db.schema);
        return true;
    }
    // Uses the folder that `db` made when the server was opened, or creates one on first use, so
    // the preview tests can write files without a server.
    std::filesystem::path folder() {
        if (db.folder.empty()) {
            db.folder = std::filesystem::temp_directory_path() / TS::unique_schema_name("exec");
            std::filesystem::create_directories(db.folder);
        }
        return db.folder;
    }
    // Needs a live window, since it asks the window itself. After a close, use TS::wait_finished
    // with the progress record instead.
    bool wait_finished() {
        return TS::run_main_loop_until([&] { return !window->is_running(); }, std::chrono::seconds(60));
    }

    TS::ToolServer db;
    Executor* window = nullptr;
    Gtk::Button* start = nullptr;
};

// A macro because FAIL and GTEST_SKIP return from the function they stand in: inside a helper they
// would leave only the helper, and the test would go on without a server.
#define REQUIRE_SERVER_OPEN()                                                                             \
    if (!open_server()) {                                                                                 \
        if (TS::running_in_ci()) FAIL() << "TAVRIN_TEST_MARIADB_* is not set: run the tests through scripts/test"; \
        GTEST_SKIP() << "no test server (run scripts/test)";                                             \
    }

} // namespace

TEST_F(ExecutorTest, EncodingsComeFromTheEditorLibraryAndContinueOnErrorIsOff) {
    const auto encodings = window->get_encodings();
    ASSERT_GT(encodings.size(), 10u);
    EXPECT_EQ(window->get_encoding(), encodings.front());
    EXPECT_NE(std::find(encodings.begin(), encodings.end(), "ISO-8859-15"), encodings.end());
    EXPECT_FALSE(window->get_continue_on_error());
}

TEST_F(ExecutorTest, PreviewShowsTheFileInTheChosenEncoding) {
    const auto latin = folder() / "latin.sql";
    TS::write_file(latin, "SELECT 'caf\xe9';\n");
    ASSERT_TRUE(window->set_encoding("ISO-8859-15"));
    window->set_filepath(latin.string());
    // The file's own line feed is followed by the two that the preview adds, hence three.
    EXPECT_EQ(window->get_monitor().get_text(), "SELECT 'caf\xc3\xa9';\n\n\n");

    // Changing the encoding shows the file again.
    ASSERT_TRUE(window->set_encoding("UTF-8"));
    // In UTF-8 the byte e9 opens a three-byte character, but a quote follows it, so it is shown as
    // U+FFFD.
    EXPECT_EQ(window->get_monitor().get_text(), "SELECT 'caf\xef\xbf\xbd';\n\n\n");

    // At most the first 512 bytes; a character cut there is left out.
    const auto longer = folder() / "long.sql";
    // 511 bytes of x leave room for one more byte within 512. That is c3, the first half of the
    // two-byte character, so the preview ends after the last x.
    const std::string head(511, 'x');
    std::string bytes = head;
    bytes += "\xc3\xa9 and more";
    TS::write_file(longer, bytes);
    window->set_filepath(longer.string());
    std::string shown = head;
    shown += "\n\n";
    EXPECT_EQ(window->get_monitor().get_text(), shown);
}

TEST_F(ExecutorTest, PreviewOfBytesTheEncodingForbidsEmptiesTheView) {
    const auto bad = folder() / "bad.sql";
    TS::write_file(bad, "ab\xff\xff");
    window->set_filepath(bad.string());
    // The same bytes do give a preview in the encoding the window starts with, so the empty view
    // below comes from the change to EUC-JP.
    EXPECT_FALSE(window->get_monitor().get_text().empty());
    ASSERT_TRUE(window->set_encoding("EUC-JP"));
    EXPECT_EQ(window->get_monitor().get_text(), "");
    EXPECT_TRUE(TS::run_main_loop_until([] { return TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG) != nullptr; }));
    // Destroyed here so that the dialog does not stay open for a later test, whose search for a
    // visible dialog would find it.
    if (auto* box = TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG)) gtk_window_destroy(box);
}

TEST_F(ExecutorTest, StartNeedsAConnectionAndAnExistingFile) {
    const auto script = folder() / "one.sql";
    TS::write_file(script, "SELECT 1;");
    window->set_filepath(script.string());
    EXPECT_FALSE(start->get_sensitive()) << "no connection";
    // Calling start() goes past the greyed-out button, so the method has to refuse by itself when
    // there is no connection.
    window->start();
    EXPECT_FALSE(window->is_running());

    REQUIRE_SERVER_OPEN();
    struct Case {
        std::string path;
        bool can;
    };
    // With the connection open, only the path decides: an empty one, a missing file and a folder
    // are refused, a regular file is accepted. Each set_filepath must update the button at once.
    const Case cases[] = {{"", false}, {(folder() / "missing.sql").string(), false}, {folder().string(), false},
                          {script.string(), true}};
    for (const auto& c : cases) {
        window->set_filepath(c.path);
        EXPECT_EQ(start->get_sensitive(), c.can) << c.path;
    }
}

TEST_F(ExecutorTest, ScriptRunsInTheShownDatabaseAndClosingMidRunIsSafe) {
    REQUIRE_SERVER_OPEN();
    std::string script = "CREATE TABLE t (id INT, note VARCHAR(20));\n";
    // The semicolon inside the quotes must not end the statement. The count at the end matches the
    // whole value 'a;b', so it reaches 300 only if no INSERT was split or lost.
    for (int i = 1; i <= 300; ++i) script += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'a;b');\n";
    const auto file = folder() / "fill.sql";
    TS::write_file(file, script);
    window->set_filepath(file.string());

    g_signal_emit_by_name(start->gobj(), "clicked");
    ASSERT_TRUE(window->is_running());
    EXPECT_FALSE(start->get_sensitive());
    // Taken before the close, because the window cannot be asked for it afterwards.
    auto progress = window->get_progress();
    window->close();
    // Keeps TearDown from deleting a window that has already been closed.
    window = nullptr;
    ASSERT_TRUE(TS::wait_finished(progress));
    TS::let_timers_run(std::chrono::milliseconds(100), 3); // its refresh would have touched the window
    {
        std::lock_guard lock(progress->mutex);
        EXPECT_EQ(progress->error, 0u);
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + db.schema + "`.t WHERE note = 'a;b'"), "300");
}

TEST_F(ExecutorTest, FirstFailureEndsTheRunAndEveryLineIsShown) {
    REQUIRE_SERVER_OPEN();
    const auto file = folder() / "fails.sql";
    TS::write_file(file, "CREATE TABLE t (id INT);\nINSERT INTO no_such_table VALUES (1);\nINSERT INTO t VALUES (1);\n");
    window->set_filepath(file.string());

    window->start();
    ASSERT_TRUE(wait_finished());
    EXPECT_TRUE(start->get_sensitive());
    auto progress = window->get_progress();
    {
        std::lock_guard lock(progress->mutex);
        EXPECT_EQ(progress->error, 1u);
        // Messages move from the record to the monitor; one still queued here would be a line the
        // user never saw.
        EXPECT_TRUE(progress->messages.empty());
    }
    const std::string shown = window->get_monitor().get_text();
    EXPECT_NE(shown.find("no_such_table"), std::string::npos) << shown;
    EXPECT_NE(shown.find("===>"), std::string::npos) << shown;
    // The CREATE before the failure took effect, so the table can be queried; the INSERT after the
    // failure never ran, so it is empty.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + db.schema + "`.t"), "0");
    TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/executor.png");

    // The same file again, going on after the failure: a new record, the last statement runs.
    auto switches = TS::visible_switches(GTK_WIDGET(window->gobj()));
    // With exactly one switch visible, the first in the list must be the one for going on after
    // errors.
    ASSERT_EQ(switches.size(), 1u);
    gtk_switch_set_active(switches.front(), TRUE);
    EXPECT_TRUE(window->get_continue_on_error());
    // Without this the script's CREATE TABLE would fail as well, and the missing table would no
    // longer be the only error.
    db.run("DROP TABLE `" + db.schema + "`.t");
    window->start();
    EXPECT_NE(window->get_progress(), progress);
    ASSERT_TRUE(wait_finished());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + db.schema + "`.t"), "1") << window->get_monitor().get_text();
}

TEST_F(ExecutorTest, TheScriptRunsInTheDatabaseTheUserChose) {
    REQUIRE_SERVER_OPEN();
    const std::string other = TS::unique_schema_name("exec_other");
    db.run("CREATE DATABASE `" + other + "`");
    // The destructor drops the second database also when an assertion leaves the test early; `db`
    // is still open then, as it belongs to the fixture.
    struct Drop {
        TS::ToolServer& db;
        std::string name;
        ~Drop() { db.run("DROP DATABASE IF EXISTS `" + name + "`"); }
    } drop{db, other};
    // Opened again now that the other database exists (the set-up's list may have been read
    // before): opened for the test's database, the list of the others arrives in the background.
    window->initialize(db.connection, db.schema, db.schema);
    EXPECT_EQ(window->get_database(), db.schema);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !window->get_databases_loading(); }));
    const auto listed = window->get_databases();
    for (const auto& name : {db.schema, other})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    EXPECT_EQ(window->get_database(), db.schema) << "the list keeps the choice";

    EXPECT_FALSE(window->set_database("no such database"));
    ASSERT_TRUE(window->set_database(other));
    EXPECT_EQ(window->get_database(), other);

    const auto file = folder() / "where.sql";
    TS::write_file(file, "CREATE TABLE chosen (id INT);\n");
    window->set_filepath(file.string());
    window->start();
    ASSERT_TRUE(wait_finished());
    // Filters by schema name, so the answer does not depend on a current database. Both counts
    // matter: one table where the user chose, none in the database the window was opened with.
    const std::string count = "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME = 'chosen' AND TABLE_SCHEMA = ";
    EXPECT_EQ(db.scalar(count + "'" + other + "'"), "1") << window->get_monitor().get_text();
    EXPECT_EQ(db.scalar(count + "'" + db.schema + "'"), "0");
}
