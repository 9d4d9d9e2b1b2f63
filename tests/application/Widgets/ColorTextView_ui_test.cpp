// The message log: each line a time stamp and the message as written, in its level's colour;
// the newest line in view; clearing and word wrapping from its toolbar.
#include "application/Widgets/ColorTextView.hpp"
#include "application/Widgets/Toolbar.hpp"

#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <regex>

using Tavrin::Widgets::ColorTextView;
using Level = Tavrin::Verdane::Contracts::Log::LogLevel;
namespace TS = Tavrin::TestSupport;

namespace {

// The foreground colour the tags at the start of `line` give it.
Gdk::RGBA colour_of_line(Gtk::TextView& view, int line) {
    // Tags come in ascending priority, so the last one that sets a foreground wins, as it does on
    // screen. Only the first character of the line is looked at.
    auto at = view.get_buffer()->get_iter_at_line(line);
    Gdk::RGBA colour;
    for (const auto& tag : at.get_tags())
        if (tag->property_foreground_set()) colour = tag->property_foreground_rgba();
    return colour;
}

} // namespace

TEST(ColorTextViewUi, LinesAreStampedPlainTextInTheirLevelsColour) {
    TS::init_gtk();
    ColorTextView log;
    struct Case {
        Level level;
        std::string message;
        const char* colour;
    };
    // Markup characters, quotes and ampersands must come back exactly as written. The two levels
    // made by casts both expect black, and the empty message must still give a stamped line.
    const std::vector<Case> cases = {
        {Level::RISKY, "Failed 1064 : near '<b>' & \"x\" at line 1", "red"},
        {Level::PLAIN, "SQL: SELECT 1 < 2 AND 'a' <> \"b\" & 3 > 2 -- it's", "blue"},
        {Level::DEBUG, "<span foreground=\"green\">not markup</span>", "green"},
        {static_cast<Level>(3), "level three", "black"},
        {static_cast<Level>(42), "", "black"},
    };
    for (const auto& c : cases) log.append_colored_text(c.level, c.message);

    const std::string text = TS::buffer_text(log.get_editor_message().get_buffer()->gobj());
    // Matches a line such as "12:34:56.789   level three": group 5 is whatever follows the three
    // spaces, and it may be empty.
    const std::regex line(R"((\d\d):(\d\d):(\d\d)\.(\d{3})   (.*))");
    // Walks the buffer one line at a time: `start` is the first character of a line and `end` its
    // line feed. No message here contains a line feed, so buffer line i belongs to case i.
    std::size_t start = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::smatch m;
        const std::string got = text.substr(start, end - start);
        ASSERT_TRUE(std::regex_match(got, m, line)) << got;
        // The pattern alone would accept 99 as an hour or a minute, so the limits are checked
        // separately.
        EXPECT_LT(std::stoi(m[1]), 24);
        EXPECT_LT(std::stoi(m[2]), 60);
        EXPECT_EQ(m[5], cases[i].message);
        EXPECT_EQ(colour_of_line(log.get_editor_message(), static_cast<int>(i)), Gdk::RGBA(cases[i].colour));
        start = end + 1;
    }
    // Equal only if nothing follows the last line feed; an extra blank line would leave `start`
    // short of the end.
    EXPECT_EQ(start, text.size()) << "one line each, each ending with a line feed";
}

TEST(ColorTextViewUi, BytesThatAreNotUtf8StillGiveALine) {
    TS::init_gtk();
    ColorTextView log;
    // In UTF-8 the byte e9 needs two continuation bytes, but a space follows. It must turn into
    // U+FFFD while the rest of the message survives, because a text buffer takes only valid UTF-8.
    log.append_colored_text(Level::RISKY, "caf\xe9 failed");
    const std::string text = TS::buffer_text(log.get_editor_message().get_buffer()->gobj());
    EXPECT_NE(text.find("caf\xef\xbf\xbd failed\n"), std::string::npos) << text;
}

TEST(ColorTextViewUi, ToolbarClearsAndSwitchesWrapping) {
    TS::init_gtk();
    ColorTextView log;
    auto& view = log.get_editor_message();
    EXPECT_FALSE(view.get_editable());
    // Starts wrapping, with the toggle on; the bar shows icons only, each button named for readers.
    EXPECT_EQ(view.get_wrap_mode(), Gtk::WrapMode::WORD);
    EXPECT_TRUE(log.get_wrap_button().get_active());
    EXPECT_EQ(log.get_toolbar().get_style(), Tavrin::Widgets::ToolbarStyle::Icon);
    EXPECT_EQ(log.get_toolbar().get_size(), Gtk::IconSize::NORMAL);
    EXPECT_TRUE(log.get_toolbar().has_css_class("slimbar"));
    EXPECT_TRUE(log.get_toolbar().has_css_class("border-top"));

    // Emitting the signal flips the toggle as a real click does. Two clicks check that the wrap
    // mode follows in both directions, from WORD to NONE and back.
    g_signal_emit_by_name(log.get_wrap_button().gobj(), "clicked");
    EXPECT_FALSE(log.get_wrap_button().get_active());
    EXPECT_EQ(view.get_wrap_mode(), Gtk::WrapMode::NONE);
    g_signal_emit_by_name(log.get_wrap_button().gobj(), "clicked");
    EXPECT_EQ(view.get_wrap_mode(), Gtk::WrapMode::WORD);

    log.append_colored_text(Level::PLAIN, "one");
    log.append_colored_text(Level::PLAIN, "two");
    g_signal_emit_by_name(log.get_clear_button().gobj(), "clicked");
    EXPECT_EQ(TS::buffer_text(view.get_buffer()->gobj()), "");
    // Clearing must leave the log usable: the next message again gets its stamp and the three
    // spaces before the text.
    log.append_colored_text(Level::PLAIN, "three");
    EXPECT_NE(TS::buffer_text(view.get_buffer()->gobj()).find("   three\n"), std::string::npos);
}

TEST(ColorTextViewUi, TheNewestLineIsInViewWithoutScrolling) {
    TS::init_gtk();
    Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->add_resource_path("/app/icons");
    auto* window = new Gtk::Window();
    // Far too low for the 200 lines added below, so the view has to scroll to show the last one.
    window->set_default_size(400, 150);
    auto* log = Gtk::make_managed<ColorTextView>();
    window->set_child(*log);
    window->present();
    ASSERT_TRUE(TS::run_main_loop_until([&] { return log->get_mapped(); }));

    // The text view must sit directly in the scrolled window, whose vertical adjustment tells
    // which part is in view.
    auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(log->get_editor_message().get_parent());
    ASSERT_NE(scrolled, nullptr);
    auto adjustment = scrolled->get_vadjustment();
    // The first condition rules out a pass where nothing needs scrolling. The second allows one
    // pixel of slack: with an upper bound of 3000 and a page of 100, a value of 2899 counts as the
    // end and 2898 does not.
    auto at_end = [&] {
        return adjustment->get_upper() > adjustment->get_page_size() &&
               adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
    };
    // All lines are added before the main loop turns again, so the height of the text is not yet
    // known when the last one arrives; the end has to be reached during the wait that follows.
    for (int i = 0; i < 200; ++i) log->append_colored_text(Level::PLAIN, "line " + std::to_string(i));
    EXPECT_TRUE(TS::run_main_loop_until(at_end))
        << adjustment->get_value() << " + " << adjustment->get_page_size() << " of " << adjustment->get_upper();
    // Still there once the text view has laid out every line.
    TS::run_main_loop_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(at_end());
    TS::save_screenshot(GTK_WIDGET(window->gobj()), "screenshots/color_text_view.png");

    // A user reading further up stays there until the next line arrives.
    adjustment->set_value(0);
    // The condition stays false, so this simply lets the main loop run for 100 ms, time enough for
    // a pending scroll to pull the view back down if there were one.
    TS::run_main_loop_until([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(adjustment->get_value(), 0);
    log->append_colored_text(Level::RISKY, "newest");
    EXPECT_TRUE(TS::run_main_loop_until(at_end));
    // Takes the log with it, since the log is a managed child of the window.
    delete window;
}
