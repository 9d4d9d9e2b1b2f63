// The log history worksheet on a connection's log: what was logged before it opened, then new
// records coloured by level, filtered, cleared; records of worker threads in order and in bounded
// batches; and a worksheet closed while a worker still logs.
#include "services/Business/ManagedConnection.hpp"
#include "application/Objects/History/HistoryView.hpp"
#include "application/TApplication.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "Providers/Contract/Threads.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <atomic>

namespace {

namespace TS = Tavrin::TestSupport;
using namespace std::chrono_literals;
using Tavrin::Objects::HistoryView;
using Tavrin::Verdane::Foundation::LoggingService;

// Each test gets its own log folder, connection and window. open_view() adds the worksheet, so a
// test can log before calling it to have earlier lines in the file.
class HistoryViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        // SetUp runs for each test, but the service classes are registered once in the process;
        // the static's initialiser sees to that.
        static bool registered = [] {
            Tavrin::register_service_classes();
            return true;
        }();
        (void)registered;
        // The log goes into the test's temporary folder, and logging must be running before a test
        // writes its first record.
        LoggingService::initialize("org.gnome.Tavrin", Tavrin::Verdane::Contracts::Log::LogLevel::RISKY,
                                   (dir.path / "logs").string(), 1048576);
        // The program's own icons, as start-up adds them.
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
        window = new Gtk::Window();
        window->set_default_size(700, 400);
    }
    void TearDown() override {
        // The order matters: the window goes first, then the workers finish, and logging stops
        // last because both may still use it. The window is null when a test has already destroyed
        // it.
        if (window) window->destroy();
        TS::wait_for_background_work();
        LoggingService::shutdown();
    }
    // A worksheet on a connection whose log is kept under `key` (the saved record's identifier).
    HistoryView* open_view() {
        // The worksheet is managed, so the container it is put into owns it. It keeps no claim on
        // the caller, and the pointer is good until the window is destroyed.
        auto* view = Gtk::make_managed<HistoryView>(&application);
        gtk_window_set_child(window->gobj(), GTK_WIDGET(view->get_panel())); // the dock page holds the worksheet
        view->initialize(connection, "Unknown", "Unknown", "Unknown", "");
        window->present();
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
        // The log's tail is read in the background; new records show from then on.
        EXPECT_TRUE(TS::run_main_loop_until([&] { return view->get_following(); }));
        return view;
    }
    // Runs the main loop until the text appears and gives false when it does not come in time. It
    // is a search for a part of the text, so a caller that means a whole line has to include the
    // line's end.
    bool shows(HistoryView* view, const std::string& text) {
        return TS::run_main_loop_until([&] { return view->get_text().find(text) != std::string::npos; });
    }

    // Declared first and therefore destroyed last: the folder is still there while the other
    // members go.
    TS::TempDir dir{"tavrin-history"};
    TS::ApplicationDouble application;
    // Must stay above the connection, whose initialiser reads it: members are built in the order
    // they are declared.
    const std::string key = "saved-record-key";
    std::shared_ptr<Tavrin::Business::ManagedConnection> connection = Tavrin::Business::ManagedConnection::create(key);
    Gtk::Window* window = nullptr;
};

} // namespace

TEST_F(HistoryViewTest, EarlierLinesThenNewOnesColouredByLevelFilteredAndCleared) {
    LoggingService::info(key, "SQL: %s", std::string("SELECT 1"));
    // Goes to the same log under another key, to show that the worksheet picks out its own
    // connection's records.
    LoggingService::info("another-record", "SQL: %s", std::string("not this connection"));
    HistoryView* view = open_view();
    TS::StallProbe probe;
    EXPECT_NE(view->get_text().find("SQL: SELECT 1"), std::string::npos);
    EXPECT_EQ(view->get_text().find("not this connection"), std::string::npos);
    // Lines count from 0, so the number of lines present is also the index at which the next
    // record lands.
    const int earlier = view->get_line_count();

    // Level 2 lets debug records through, which the third record below needs; level 1, used
    // further down, stops at info.
    view->update_level_filter(2);
    EXPECT_EQ(view->get_level_label().get_text(), "Level debug");
    const struct {
        void (*log)(const std::string& key, const std::string& text);
        const char* text;
        const char* colour;
    } records[] = {
        {[](const std::string& k, const std::string& t) { LoggingService::error(k, "%s", t); }, "x < 1 && y > 2", "red"},
        {[](const std::string& k, const std::string& t) { LoggingService::info(k, "%s", t); }, "<b>plain</b>", "blue"},
        {[](const std::string& k, const std::string& t) { LoggingService::debug(k, "%s", t); }, "a & b", "green"},
    };
    // The text is passed as an argument to "%s", so a percent sign in it would not be read as a
    // format. Records arrive in the order they were logged, so waiting for the last one is enough
    // for all three.
    for (const auto& r : records) r.log(key, r.text);
    ASSERT_TRUE(shows(view, "a & b"));
    for (size_t i = 0; i < std::size(records); ++i) {
        const int line = earlier + static_cast<int>(i);
        EXPECT_EQ(view->color_at_line(line), records[i].colour) << records[i].text;
        // "12:03:04.005   text": the time of arrival, three blanks, the text as it was, not markup.
        const std::string text = view->get_text();
        const auto at = text.find(records[i].text);
        ASSERT_NE(at, std::string::npos) << records[i].text;
        EXPECT_EQ(text.substr(at - 3, 3), "   ");
        // In the sample line the time takes positions 0 to 11 with its dot at 8, the blanks 12 to
        // 14, and the text starts at 15: the blanks start at 15 - 3 and the dot is at 15 - 7.
        EXPECT_EQ(text[at - 7], '.');
    }

    view->update_level_filter(1);
    // The record to be hidden is logged before the visible one. Once the second has arrived, the
    // first would be there too if the filter had let it through.
    LoggingService::debug(key, "%s", std::string("hidden debug"));
    LoggingService::info(key, "%s", std::string("shown plain"));
    ASSERT_TRUE(shows(view, "shown plain"));
    EXPECT_EQ(view->get_text().find("hidden debug"), std::string::npos);
    EXPECT_LT(probe.longest(), 100ms);
    TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    TS::save_screenshot(GTK_WIDGET(view->gobj()), "screenshots/history-view.png");
    probe.reset(); // the screenshot is not what is measured

    // The handler runs inside the emission, so the text must be empty without a turn of the main
    // loop.
    g_signal_emit_by_name(view->get_clear_button().gobj(), "clicked");
    EXPECT_EQ(view->get_text(), "");
    LoggingService::info(key, "%s", std::string("after clear"));
    ASSERT_TRUE(shows(view, "after clear"));
    // Exactly one line: the cleared records must not return with the next one.
    EXPECT_EQ(view->get_line_count(), 1);
    EXPECT_LT(probe.longest(), 100ms);

    view->get_wrap_button().set_active(false);
    EXPECT_EQ(view->get_editor().get_wrap_mode(), Gtk::WrapMode::NONE);
}

TEST_F(HistoryViewTest, AWorkersRecordsArriveInOrderAndTheViewStaysBounded) {
    HistoryView* view = open_view();
    view->update_level_filter(1);
    TS::StallProbe probe;
    constexpr int records = 200000;
    std::atomic<bool> done{false};
    // The worker uses the flag on this test's stack and the fixture's key. The wait below sees the
    // flag set, which is the last thing the worker does.
    Tavrin::Threads::spawn("History test", [this, &done] {
        for (int i = 0; i < records; ++i) LoggingService::info(key, "SQL: INSERT %d", i);
        done = true;
    });
    // The text is searched only after the worker has finished. The line end in it asks for the
    // complete last line, and the longer limit allows for the number of records.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return done && shows(view, "SQL: INSERT 199999\n"); }, 120s));
    EXPECT_LE(view->get_line_count(), HistoryView::max_lines);
    // The last lines are the last records, in order.
    const std::string text = view->get_text();
    size_t at = 0;
    // Looks for 199995 to 199999, each search starting at the previous hit, so a record out of
    // order is not found. Earlier records may have been dropped to keep to the limit and are not
    // asked for.
    for (int i = records - 5; i < records; ++i) {
        const auto found = text.find("SQL: INSERT " + std::to_string(i) + "\n", at);
        ASSERT_NE(found, std::string::npos) << i;
        at = found;
    }
    EXPECT_LT(probe.longest(), 100ms);

    // A new worksheet reads only the tail of the long log.
    auto* second = Gtk::make_managed<HistoryView>(&application);
    second->initialize(connection, "Unknown", "Unknown", "Unknown", "");
    EXPECT_TRUE(TS::run_main_loop_until([&] { return second->get_following(); }));
    EXPECT_LE(second->get_line_count(), HistoryView::max_lines);
    EXPECT_NE(second->get_text().find("SQL: INSERT 199999"), std::string::npos);
    // This worksheet was never put into a window, so no container will dispose of it and it has to
    // be released by hand.
    second->release_unplaced();
}

TEST_F(HistoryViewTest, AWorksheetClosedWhileAWorkerLogsIsNotTouchedAgain) {
    HistoryView* view = open_view();
    view->update_level_filter(1);
    // The worker refers to both flags on this test's stack, so it must have ended before the test
    // returns.
    std::atomic<bool> stop{false}, started{false};
    Tavrin::Threads::spawn("History test", [this, &stop, &started] {
        for (int i = 0; !stop; ++i) {
            LoggingService::info(key, "SQL: SELECT %d", i);
            started = true;
        }
    });
    // Waits until records really reach the worksheet, so that closing it falls in the middle of
    // the traffic and not before it.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return started && view->get_line_count() > 10; }));
    window->destroy(); // the worksheet goes while records are still queued for it
    // Tells TearDown that there is no window left to destroy.
    window = nullptr;
    // The worker goes on logging while the main loop runs without the worksheet. A delivery that
    // still used the old view would do so here.
    TS::let_timers_run(20ms, 5);
    stop = true;
    // Only after the stop flag is set can this wait end, since the worker's loop has no other way
    // out.
    TS::wait_for_background_work();
    // Runs whatever the worker queued last, so that a late delivery shows up in this test and not
    // in the next one.
    EXPECT_TRUE(TS::drain_main_loop());
}
