// A name choice filled by slices: the first slice at once, the rest from the next frame on, in
// order (in idle turns for a choice not shown, which has no frames); a name still waiting can be
// chosen; a new fill stops the old one's slices.
#include "application/Objects/PageRows.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace PageRowsUiTest {

using Tavrin::Objects::PageRows::NameChoice;
namespace TS = Tavrin::TestSupport;

namespace {

std::vector<Glib::ustring> numbered(const std::string& prefix, std::size_t count) {
    std::vector<Glib::ustring> names;
    for (std::size_t n = 0; n < count; ++n) names.emplace_back(prefix + std::to_string(n));
    return names;
}

std::vector<std::string> listed(const NameChoice& choice) {
    std::vector<std::string> out;
    for (guint n = 0; n < choice.get_names()->get_n_items(); ++n) out.push_back(choice.get_names()->get_string(n));
    return out;
}

} // namespace

TEST(NameChoiceUi, ALongListComesInSlicesAndAWaitingNameCanBeChosen) {
    TS::init_gtk();
    Gtk::Window window;
    auto* choice = Gtk::make_managed<NameChoice>("Names");
    window.set_child(*choice);
    window.present();
    TS::wait_for_frames(GTK_WIDGET(window.gobj()));

    // A short list goes in at once.
    choice->set_names_by_slices(numbered("s", 3));
    EXPECT_TRUE(choice->get_filled());
    EXPECT_EQ(listed(*choice), (std::vector<std::string>{"s0", "s1", "s2"}));

    const std::size_t count = NameChoice::slice * 3 + 7;
    const auto names = numbered("n", count);
    choice->set_names_by_slices(names);
    EXPECT_EQ(choice->get_names()->get_n_items(), NameChoice::slice);
    EXPECT_FALSE(choice->get_filled());
    EXPECT_EQ(choice->get_active_id(), "n0");
    // A name not in yet is chosen with those before it.
    const std::string late = "n" + std::to_string(NameChoice::slice + 10);
    EXPECT_TRUE(choice->set_active_id(late));
    EXPECT_EQ(choice->get_active_id(), late);
    EXPECT_EQ(choice->get_names()->get_n_items(), NameChoice::slice + 11);
    EXPECT_FALSE(choice->set_active_id("absent"));
    EXPECT_EQ(choice->get_active_id(), late);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return choice->get_filled(); }));
    std::vector<std::string> expected(names.begin(), names.end());
    EXPECT_EQ(listed(*choice), expected) << "every name once, in order";
    EXPECT_EQ(choice->get_active_id(), late) << "the choice stays through the slices";

    // A new fill replaces a fill still coming in: none of the old names joins later.
    choice->set_names_by_slices(numbered("a", count));
    choice->set_names(numbered("b", 2));
    TS::wait_for_frames(GTK_WIDGET(window.gobj()), 4);
    EXPECT_EQ(listed(*choice), (std::vector<std::string>{"b0", "b1"}));
    EXPECT_TRUE(choice->get_filled());
}

TEST(NameChoiceUi, AChoiceNotShownTakesEveryNameWithoutFrames) {
    TS::init_gtk();
    // As on an editor's tab not shown yet: in a window, but never realized.
    Gtk::Window window;
    auto* choice = Gtk::make_managed<NameChoice>("Names");
    window.set_child(*choice);
    const std::size_t count = NameChoice::slice * 5 + 3;
    const auto names = numbered("h", count);
    choice->set_names_by_slices(names);
    EXPECT_FALSE(choice->get_filled());
    ASSERT_TRUE(TS::run_main_loop_until([&] { return choice->get_filled(); }));
    EXPECT_FALSE(choice->get_realized());
    std::vector<std::string> expected(names.begin(), names.end());
    EXPECT_EQ(listed(*choice), expected) << "every name once, in order";

    // A new fill replaces one still coming in.
    choice->set_names_by_slices(numbered("a", count));
    choice->set_names(numbered("b", 2));
    TS::drain_main_loop();
    EXPECT_EQ(listed(*choice), (std::vector<std::string>{"b0", "b1"}));
}

} // namespace PageRowsUiTest
