/*
 * Drives an Assistant in a real window through its Next and Back buttons and checks where it
 * stands afterwards. Each test fills a fresh wizard with counting pages, shows it, presses buttons
 * by signal and then reads the index, title, button states and last toast. The pages record how
 * often the wizard initialized and completed them, which shows the order of those calls. Pages
 * must be added before the window is shown, because showing starts from page 0.
 */
#include "application/Assistants/Assistant.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace AssistantUiTest {

namespace TS = Tavrin::TestSupport;
using Tavrin::Assistants::Assistant;
using Tavrin::Assistants::BasePage;
using Tavrin::Assistants::PageState;

namespace {

// A page that counts its calls, holds an entry (something Tab can reach) and may run a hook at
// completion.
class CountingPage : public BasePage {
public:
    CountingPage(Assistant& assistant, std::string title, PageState state) : BasePage(assistant) {
        title_ = std::move(title);
        state_ = state;
        entry = Gtk::make_managed<Gtk::Entry>();
        append(*entry);
    }
    void initialize() override {
        ++initialized;
        // The count above still goes up, but the base class's part is skipped.
        if (stay_original) return;
        BasePage::initialize();
    }
    void completion() override {
        ++completed;
        // The hook runs before the base completion, so it can change the wizard's pages while Next
        // is still being handled.
        if (hook) hook();
        BasePage::completion();
    }
    int initialized = 0;
    int completed = 0;
    bool stay_original = false;
    std::function<void()> hook;
    Gtk::Entry* entry = nullptr;
};

// Owns one wizard per test and keeps the added pages in order, so that pages[i] is the page at
// index i as long as none is removed.
class AssistantTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        wizard = Assistant::create();
        wizard->set_default_size(800, 500);
    }
    void TearDown() override { delete wizard; }

    // The page is managed by GTK, so the pointers kept here are only valid while the wizard holds
    // the page.
    CountingPage* add(const std::string& title, PageState state) {
        auto* page = Gtk::make_managed<CountingPage>(*wizard, title, state);
        wizard->append_page(page);
        pages.push_back(page);
        return page;
    }
    void show() {
        // The title is set by hand for the first page, as no button press has led to it.
        wizard->update_title(*wizard->get_page(0));
        wizard->present();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return wizard->get_mapped(); }));
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    }
    // Emits the signal directly, so the handler runs even when the button is insensitive. The loop
    // is then drained and frames awaited, so that callers see the settled state.
    void press(Gtk::Button& button) {
        g_signal_emit_by_name(button.gobj(), "clicked");
        TS::drain_main_loop();
        TS::wait_for_frames(GTK_WIDGET(wizard->gobj()));
    }
    void next() { press(wizard->get_next_button()); }
    void back() { press(wizard->get_back_button()); }

    Assistant* wizard = nullptr;
    std::vector<CountingPage*> pages;
};

// Each case: page states, what to press, and where the wizard stands then.
struct Walk {
    const char* name;
    std::vector<PageState> states;
    std::string presses; // n = Next, b = Back
    int index;
    bool back_on;
    bool next_on;
    std::string toast; // "" when none is expected
};

TEST_F(AssistantTest, NextAndBackFollowThePagesStates) {
    const PageState C = PageState::Completed, O = PageState::Original;
    // Example: "nbb" over three completed pages goes 0, 1, 0 and stays at 0, where Back is off. In
    // "nb" the first Next is refused, so Back is pressed on page 0 and the toast of the refusal is
    // still the last one.
    const Walk walks[] = {
        {"only page, completed: no next page", {C}, "n", 0, true, true, "P0 not yet completed."},
        {"first page not completed", {O, C}, "n", 0, true, true, "P0 not yet completed."},
        {"refused Next, then Back", {O, C}, "nb", 0, true, true, "P0 not yet completed."},
        {"to the last page", {C, C, C}, "nn", 2, true, false, ""},
        {"back from the last page", {C, C, C}, "nnb", 1, true, true, ""},
        {"back to the first page", {C, C, C}, "nbb", 0, false, true, ""},
        {"blocked in the middle", {C, O, C}, "nn", 1, true, true, "P1 not yet completed."},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.name);
        // The fixture has already made a wizard, so each case deletes it and builds its own. The
        // page pointers die with it and must be cleared before new pages are added; the fixture
        // deletes the last wizard.
        TearDown();
        pages.clear();
        SetUp();
        for (std::size_t i = 0; i < walk.states.size(); ++i) add("P" + std::to_string(i), walk.states[i]);
        show();
        TS::StallProbe probe;
        for (char c : walk.presses) c == 'n' ? next() : back();
        EXPECT_EQ(wizard->get_current_index(), walk.index);
        EXPECT_EQ(wizard->get_back_button().get_sensitive(), walk.back_on);
        EXPECT_EQ(wizard->get_next_button().get_sensitive(), walk.next_on);
        EXPECT_EQ(wizard->get_last_toast(), walk.toast);
        // The page's title is followed by a separator with nothing behind it, so page 2 gives "P2
        // - ".
        std::string expected_title = "P";
        expected_title += std::to_string(walk.index);
        expected_title += " - ";
        EXPECT_EQ(wizard->get_title().raw(), expected_title);
        EXPECT_LT(probe.longest().count(), 100);
    }
}

TEST_F(AssistantTest, PagesAreInitializedOnShowAndCompletedByNext) {
    auto* first = add("First", PageState::Completed);
    auto* second = add("Second", PageState::Original);
    auto* third = add("Third", PageState::Original);
    second->stay_original = true;
    show();
    EXPECT_EQ(first->completed, 0);
    // Refused: the page stays original, its completion is not called.
    next();
    EXPECT_EQ(first->completed, 1);
    EXPECT_EQ(second->initialized, 1);
    // Second is still original, so this press leaves the wizard on it and its completion count
    // stays 0.
    next();
    EXPECT_EQ(wizard->get_current_index(), 1);
    EXPECT_EQ(second->completed, 0);
    // An original page is initialized again on every show.
    back();
    // This is the second time Second is shown, and the second time First is left through Next, so
    // both counts become 2.
    next();
    EXPECT_EQ(second->initialized, 2);
    EXPECT_EQ(first->completed, 2) << "Next after Back completes the page again";
    second->set_state(PageState::Completed);
    next();
    EXPECT_EQ(wizard->get_current_index(), 2);
    EXPECT_EQ(second->completed, 1);
    EXPECT_EQ(third->initialized, 1);
    EXPECT_EQ(wizard->get_title().raw(), "Third - ");
}

TEST_F(AssistantTest, ACompletionMayRemoveTheNextPage) {
    auto* first = add("First", PageState::Completed);
    auto* doomed = add("Doomed", PageState::Completed);
    add("After", PageState::Completed);
    // Next has to pick its target after the completion has run, otherwise it would land on the
    // page just removed. With Doomed gone, After moves from index 2 to 1 and is the last of two
    // pages.
    first->hook = [&] { wizard->remove_page(doomed); };
    show();
    next();
    EXPECT_EQ(wizard->get_n_pages(), 2);
    EXPECT_EQ(wizard->get_current_page()->get_title(), "After");
    EXPECT_FALSE(wizard->get_next_button().get_sensitive()) << "the page reached is the last one";
}

TEST_F(AssistantTest, TabNeverReachesAHiddenPage) {
    add("First", PageState::Completed);
    add("Second", PageState::Completed);
    add("Third", PageState::Completed);
    show();
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE(shown);
        // The first round looks at page 0 as shown; the later ones move one page on.
        if (shown) next();
        bool reached_own_entry = false;
        // Twelve steps go round the chain of widgets. At its end gtk_widget_child_focus returns
        // false, and the second call enters the chain again from the start.
        for (int step = 0; step < 12; ++step) {
            // What Tab does: the focus moves to the next widget of the chain.
            if (!gtk_widget_child_focus(GTK_WIDGET(wizard->gobj()), GTK_DIR_TAB_FORWARD))
                gtk_widget_child_focus(GTK_WIDGET(wizard->gobj()), GTK_DIR_TAB_FORWARD);
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(wizard->gobj()));
            for (int i = 0; i < 3; ++i) {
                if (i == shown || !focus) continue;
                EXPECT_FALSE(gtk_widget_is_ancestor(focus, GTK_WIDGET(pages[i]->gobj())) ||
                             focus == GTK_WIDGET(pages[i]->gobj()))
                    << "Tab reached page " << i;
            }
            // A GtkEntry gives the focus to the text widget inside it, so the focus is looked for
            // below the entry and not compared with the entry itself.
            reached_own_entry = reached_own_entry || (focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(pages[shown]->entry->gobj())));
        }
        EXPECT_TRUE(reached_own_entry) << "the shown page's entry is in the chain";
        // Only the page in front may take the focus, which keeps the hidden entries out of the
        // chain.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[i]->get_can_focus(), i == shown);
    }
}

} // namespace

} // namespace AssistantUiTest
