// Running the SQL of an editor against the throwaway server and showing every result: the lines
// of the message log, the result tabs, the statements reported as executed, one run at a time,
// and a main loop that keeps ticking while the server works.
#include "tests/application/Contracts/ExecutableHost.hpp"
#include "application/Contracts/IViewExecutable.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Widgets/ColorTextView.hpp"
#include "application/Widgets/TitleBar.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>
#include <gtkmm/window.h>

#include <regex>

namespace TS = Tavrin::TestSupport;
using Tavrin::Verdane::AsyncResultPtr;

namespace {

using Host = TS::ExecutableHost;


class ViewExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        // As the application's start-up does, for the screenshots.
        Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->add_resource_path("/app/icons");
        TAVRIN_REQUIRE_SERVER(server);
        db.open(server);
        db.run("USE `" + db.schema + "`");
    }
    // A table of three rows, made again for each case.
    void reset_table() {
        db.run("DROP PROCEDURE IF EXISTS p");
        db.run("DROP TABLE IF EXISTS t");
        db.run("CREATE TABLE t (id INT PRIMARY KEY, v INT)");
        db.run("INSERT INTO t VALUES (1, 10), (2, 20), (3, 30)");
    }
    std::unique_ptr<Host> show_host() {
        auto host = std::make_unique<Host>(db.connection);
        host->window().present();
        TS::run_main_loop_until([&] { return host->window().get_mapped(); });
        return host;
    }

    TS::ToolServer db;
};

} // namespace

TEST_F(ViewExecutableTest, ScriptsRunStatementByStatementAndShowEachResult) {
    struct Case {
        const char* name;
        std::string script;
        std::string selected; // the part of the script selected before the run; empty: none
        std::vector<std::string> messages;
        std::vector<Host::Tab> tabs;
        std::vector<std::string> executed;
        bool output_shown;
    };
    const std::string db_name = db.schema;
    const std::vector<Case> cases = {
        {"two statements, the second sent with its blank, nothing for the tail",
         "SELECT 1; SELECT 2;",
         "",
         {"SQL: SELECT 1", "affected rows: 1, time cost: T", "SQL:  SELECT 2", "affected rows: 1, time cost: T"},
         {{"Result 1", 1, 1, "1"}, {"Result 2", 1, 1, "2"}},
         {"SELECT 1", " SELECT 2"},
         true},
        {"a statement without a result set: its count, no tab",
         "UPDATE t SET v = v + 1",
         "",
         {"SQL: UPDATE t SET v = v + 1", "affected rows: 3, time cost: T"},
         {},
         {"UPDATE t SET v = v + 1"},
         false},
        {"no rows but columns: an empty grid",
         "SELECT id, v FROM t WHERE id > 10",
         "",
         {"SQL: SELECT id, v FROM t WHERE id > 10", "affected rows: 0, time cost: T"},
         {{"Result 1", 0, 2, ""}},
         {"SELECT id, v FROM t WHERE id > 10"},
         true},
        {"a failing statement ends the run; its text and the server's are shown as written",
         "SELECT 1;\nSELECT * FROM `missing<b>&amp;`;\nSELECT 3;",
         "",
         {"SQL: SELECT 1", "affected rows: 1, time cost: T", "SQL: \nSELECT * FROM `missing<b>&amp;`",
          "Failed 1146 : Table '" + db_name + ".missing<b>&amp;' doesn't exist"},
         {{"Result 1", 1, 1, "1"}},
         {"SELECT 1"},
         true},
        {"a first statement that fails shows the output area",
         "SELECT * FROM nowhere",
         "",
         {"SQL: SELECT * FROM nowhere", "Failed 1146 : Table '" + db_name + ".nowhere' doesn't exist"},
         {},
         {},
         true},
        {"a routine defined between DELIMITER lines, then called",
         "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1 AS a; SELECT v AS b FROM t WHERE id = 2; END$$\n"
         "DELIMITER ;\nCALL p();",
         "",
         {"SQL: \nCREATE PROCEDURE p() BEGIN SELECT 1 AS a; SELECT v AS b FROM t WHERE id = 2; END",
          "affected rows: 0, time cost: T", "SQL: \nCALL p()", "affected rows: 1, time cost: T"},
         {{"Result 1", 1, 1, "20"}},
         {"\nCREATE PROCEDURE p() BEGIN SELECT 1 AS a; SELECT v AS b FROM t WHERE id = 2; END", "\nCALL p()"},
         true},
        {"\";\" inside strings and comments does not cut a statement",
         "SELECT 'a;b' AS s, 'it\\'s;' AS q; /* x; y */ SELECT 2 AS n -- c;d\n;",
         "",
         {"SQL: SELECT 'a;b' AS s, 'it\\'s;' AS q", "affected rows: 1, time cost: T",
          "SQL:  /* x; y */ SELECT 2 AS n -- c;d\n", "affected rows: 1, time cost: T"},
         {{"Result 1", 1, 2, "a;b"}, {"Result 2", 1, 1, "2"}},
         {"SELECT 'a;b' AS s, 'it\\'s;' AS q", " /* x; y */ SELECT 2 AS n -- c;d\n"},
         true},
        {"a selection limits the run",
         "SELECT 1;\nSELECT 22;\nSELECT 3;",
         "SELECT 22;",
         {"SQL: SELECT 22", "affected rows: 1, time cost: T"},
         {{"Result 1", 1, 1, "22"}},
         {"SELECT 22"},
         true},
        {"blank text runs nothing", " \n\t ", "", {}, {}, {}, false},
        {"a blank selection runs nothing, not the whole text", "SELECT 1;   SELECT 2;", "   ", {}, {}, {}, false},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_table();
        Host host(db.connection);
        int runs = 0;
        host.signal_running_changed().connect([&runs](bool running) { runs += running; });
        host.get_view_editor()->set_text(c.script);
        if (!c.selected.empty()) {
            const auto at = c.script.find(c.selected);
            ASSERT_NE(at, std::string::npos);
            auto* buffer = GTK_TEXT_BUFFER(host.get_view_editor()->get_buffer());
            GtkTextIter from, to;
            gtk_text_buffer_get_iter_at_offset(buffer, &from, static_cast<int>(at));
            gtk_text_buffer_get_iter_at_offset(buffer, &to, static_cast<int>(at + c.selected.size()));
            gtk_text_buffer_select_range(buffer, &from, &to);
        }
        ASSERT_TRUE(host.finish([&](auto cb) { host.parse_and_execute_sql(std::move(cb)); }));

        EXPECT_EQ(host.messages(), c.messages);
        EXPECT_EQ(host.tabs(), c.tabs);
        EXPECT_EQ(host.executed, c.executed);
        EXPECT_EQ(host.get_book_results()->get_visible(), c.output_shown);
        EXPECT_EQ(runs, c.messages.empty() ? 0 : 1);
        EXPECT_FALSE(host.get_running());
        // The page of the last result, or the message page when the run showed none.
        EXPECT_EQ(host.get_book_results()->get_current_page(), static_cast<int>(c.tabs.size()));
        if (c.output_shown) {
            EXPECT_EQ(host.get_book_results()->get_show_tabs(), !c.tabs.empty());
        }
    }
}

TEST_F(ViewExecutableTest, RunIsInsensitiveWhileAStatementRunsAndTheLoopKeepsTicking) {
    auto host = show_host();
    // The toolkit reads the pointer theme the first time the process shows the "wait" cursor: a
    // one-time cost of the display, not of a run, so a first run goes before the measured one.
    ASSERT_TRUE(host->run("SELECT 1"));
    host->get_view_editor()->set_text("SELECT SLEEP(2) AS s; SELECT 5 AS n");
    host->get_view_message()->button_clear_clicked_handler();
    host->executed.clear();
    TS::drain_main_loop();

    TS::StallProbe probe;
    g_signal_emit_by_name(host->run_button().gobj(), "clicked");
    EXPECT_TRUE(host->get_running());
    EXPECT_FALSE(host->run_button().get_sensitive());
    ASSERT_TRUE(host->get_view_paned()->get_cursor());
    EXPECT_EQ(host->get_view_paned()->get_cursor()->get_name(), "wait");

    // A second run while the first goes on does nothing, and still completes.
    ASSERT_TRUE(host->finish([&](auto cb) { host->execute_and_show("SELECT 99", std::move(cb)); }));
    EXPECT_TRUE(host->get_running());

    ASSERT_TRUE(TS::run_main_loop_until([&] { return !host->get_running(); }, std::chrono::seconds(30)));
    EXPECT_LT(probe.longest().count(), 100);
    EXPECT_TRUE(host->run_button().get_sensitive());
    EXPECT_EQ(host->get_view_paned()->get_cursor()->get_name(), "default");
    EXPECT_EQ(host->messages(), (std::vector<std::string>{"SQL: SELECT SLEEP(2) AS s", "affected rows: 1, time cost: T",
                                                          "SQL:  SELECT 5 AS n", "affected rows: 1, time cost: T"}));
    EXPECT_EQ(host->executed, (std::vector<std::string>{"SELECT SLEEP(2) AS s", " SELECT 5 AS n"}));
    EXPECT_EQ(host->tabs(), (std::vector<Host::Tab>{{"Result 1", 1, 1, "0"}, {"Result 2", 1, 1, "5"}}));

    // The time cost of the long statement is written out in seconds. The server times its sleep by
    // the wall clock, which the machine may step a few milliseconds forward meanwhile (seen: 1S 992ms).
    const std::string log = TS::buffer_text(host->get_view_message()->get_editor_message().get_buffer()->gobj());
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(affected rows: 1, time cost: [12]S \d+ms\n)"))) << log;

    TS::wait_for_frames(GTK_WIDGET(host->window().gobj()));
    TS::save_screenshot(GTK_WIDGET(host->window().gobj()), "screenshots/view_executable_result.png");
    host->get_book_results()->set_current_page(0);
    TS::wait_for_frames(GTK_WIDGET(host->window().gobj()));
    TS::save_screenshot(GTK_WIDGET(host->window().gobj()), "screenshots/view_executable_message.png");
}

// A script of megabytes is cut into statements away from the main loop: the window keeps drawing
// while it is read from the editor, split and while its first statements run. Many tiny statements
// and tens of megabytes of longer ones.
TEST_F(ViewExecutableTest, ALargeScriptIsSplitWithoutStallingTheWindow) {
    struct Case { std::size_t size; std::string statement; };
    const Case cases[] = {
        {5u << 20, "DO 1"},
        {50u << 20, "DO '" + std::string(1000, 'x') + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto host = show_host();
        ASSERT_TRUE(host->run("SELECT 1"));
        {
            std::string script;
            script.reserve(c.size + c.statement.size() + 2);
            while (script.size() < c.size) script += c.statement + ";\n";
            host->get_view_editor()->set_text(script);
        }
        host->get_view_message()->button_clear_clicked_handler();
        host->executed.clear();
        // The editor's own work on the text it was just given (highlighting, the overview map) goes
        // on in the background for a while and is not the run's: wait until a second goes by quietly.
        // (Waiting for nothing to be pending would wait out its whole timeout: that work is always
        // pending until it ends.)
        for (int i = 0; i < 60; ++i) {
            TS::StallProbe quiet;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            TS::run_main_loop_until([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::seconds(2));
            if (quiet.longest().count() < 40) break;
        }

        TS::StallProbe probe;
        g_signal_emit_by_name(host->run_button().gobj(), "clicked");
        EXPECT_TRUE(host->get_running());
        ASSERT_TRUE(TS::run_main_loop_until([&] { return host->executed.size() >= 200; }, std::chrono::seconds(60)));
        EXPECT_LT(probe.longest().count(), 100);
        EXPECT_EQ(host->executed.front(), c.statement);
        EXPECT_EQ(host->executed[199], "\n" + c.statement);
        // Closing the view ends the run after the statement on its way.
        host.reset();
        TS::drain_main_loop();
    }
}

TEST_F(ViewExecutableTest, LaterRunsReuseTabsByPositionAndExplainTitlesItsTabs) {
    auto host = show_host();
    ASSERT_TRUE(host->run("SELECT 1 AS a; SELECT 2 AS b; SELECT 3 AS c"));
    ASSERT_EQ(host->tabs().size(), 3u);

    // Fewer results: the surplus tab keeps what the earlier run showed.
    host->executed.clear();
    host->get_view_editor()->set_text("SELECT 1;SELECT 2");
    ASSERT_TRUE(host->finish([&](auto cb) { host->parse_and_explain_sql("JSON", std::move(cb)); }));
    EXPECT_EQ(host->executed,
              (std::vector<std::string>{"EXPLAIN FORMAT=JSON SELECT 1", "EXPLAIN FORMAT=JSON SELECT 2"}));
    auto tabs = host->tabs();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].title, "Explain 1");
    EXPECT_EQ(tabs[1].title, "Explain 2");
    EXPECT_NE(tabs[0].first_cell.find("\"query_block\""), std::string::npos) << tabs[0].first_cell;
    EXPECT_EQ(tabs[2], (Host::Tab{"Result 3", 1, 1, "3"}));
    EXPECT_EQ(host->get_book_results()->get_current_page(), 2);

    host->executed.clear();
    ASSERT_TRUE(host->finish([&](auto cb) { host->parse_and_analyze_sql("", std::move(cb)); }));
    EXPECT_EQ(host->executed, (std::vector<std::string>{"ANALYZE SELECT 1", "ANALYZE SELECT 2"}));
    tabs = host->tabs();
    EXPECT_EQ(tabs[0].title, "Result 1");
    EXPECT_EQ(tabs[1].title, "Result 2");

    // A closed tab takes its page with it; the next run fills the pages left and appends the rest.
    auto* first = host->get_book_results()->get_nth_page(1);
    auto* bar = dynamic_cast<Tavrin::Widgets::BookTitleBar*>(host->get_book_results()->get_tab_label(*first));
    ASSERT_NE(bar, nullptr);
    g_signal_emit_by_name(bar->get_close_button().gobj(), "clicked");
    ASSERT_EQ(host->get_book_results()->get_n_pages(), 3);
    ASSERT_TRUE(host->run("SELECT 'x' AS a; SELECT 'y' AS b; SELECT 'z' AS c; SELECT 'w' AS d"));
    EXPECT_EQ(host->tabs(), (std::vector<Host::Tab>{{"Result 1", 1, 1, "x"},
                                                    {"Result 2", 1, 1, "y"},
                                                    {"Result 3", 1, 1, "z"},
                                                    {"Result 4", 1, 1, "w"}}));
    for (int i = 1; i < host->get_book_results()->get_n_pages(); ++i)
        EXPECT_FALSE(host->get_book_results()->get_tab_reorderable(*host->get_book_results()->get_nth_page(i)));
}

TEST_F(ViewExecutableTest, AViewClosedDuringARunIsLeftAlone) {
    reset_table();
    auto host = std::make_unique<Host>(db.connection);
    host->get_view_editor()->set_text("SELECT SLEEP(1); INSERT INTO t VALUES (4, 40)");
    bool completed = false;
    host->parse_and_execute_sql([&completed](const AsyncResultPtr&) { completed = true; });
    ASSERT_TRUE(host->get_running());
    host.reset();

    // The statement comes back to a view that is gone: nothing is shown, nothing more is sent.
    // Time for the statement to have come back, had the view still been there.
    TS::let_timers_run(std::chrono::milliseconds(100), 15);
    EXPECT_FALSE(completed);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM t"), "3");
}
