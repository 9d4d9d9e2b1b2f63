// Tab labels of notebook and stack pages: closing exactly their page, the dirty mark of a
// worksheet, and their properties.
#include "application/Widgets/TitleBar.hpp"

#include "application/Contracts/Ide/IWorksheet.hpp"
#include "tests/support/Gtk.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace TitleBarUiTest {

using Tavrin::Widgets::BookTitleBar;
using Tavrin::Widgets::StackTitleBar;

namespace {

// Drives the tab labels of a notebook and of a stack the way a user would, by emitting "clicked"
// on their close buttons, and checks which pages remain. This class stands for a worksheet page:
// it is a widget, so a notebook can hold it, and it reports a dirty flag that the test sets by
// hand. Changing the flag announces nothing; the bar learns of it when the sheet's changed signal
// is emitted.
class Sheet : public Gtk::Box, public Tavrin::Contracts::Ide::IWorksheet {
public:
    bool get_dirty() const override { return dirty; }
    bool dirty = false;
};

} // namespace

TEST(TitleBarUi, BookBarClosesExactlyItsPage) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Notebook book;
    std::vector<Gtk::Label*> pages;
    std::vector<BookTitleBar*> bars;
    for (int i = 0; i < 4; ++i) {
        auto* page = Gtk::make_managed<Gtk::Label>("page " + std::to_string(i));
        // The bar comes before its page is added, because append_page takes it as the tab label.
        auto* bar = BookTitleBar::create(&book, page, "tavrin-object-result", "Result " + std::to_string(i + 1));
        ASSERT_NE(bar, nullptr);
        book.append_page(*page, *bar);
        pages.push_back(page);
        bars.push_back(bar);
    }
    EXPECT_EQ(bars[2]->get_text(), "Result 3");
    // The signal is emitted on the button's C object, which runs the close handler without a
    // pointer event.
    g_signal_emit_by_name(bars[2]->get_close_button().gobj(), "clicked");
    ASSERT_EQ(book.get_n_pages(), 3);
    EXPECT_EQ(book.get_nth_page(0), pages[0]);
    EXPECT_EQ(book.get_nth_page(1), pages[1]);
    // Closing index 2 moves the last page from 3 to 2. The pointers are only compared: the closed
    // page was managed, so it may no longer exist.
    EXPECT_EQ(book.get_nth_page(2), pages[3]);
}

TEST(TitleBarUi, BookBarPropertiesAndRefusals) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Notebook book;
    auto* page = Gtk::make_managed<Gtk::Label>("page");
    auto* bar = BookTitleBar::create(&book, page, "tavrin-object-result", "Result 1");
    book.append_page(*page, *bar);
    std::string notified;
    // Connected after create, so the record holds only what the two setters below announce, in
    // their order.
    bar->signal_property_notify().connect([&](const std::string& n) { notified += n + ";"; });
    bar->set_text("Explain 2");
    EXPECT_EQ(bar->get_text(), "Explain 2");
    bar->set_can_close(false);
    EXPECT_FALSE(bar->get_can_close());
    EXPECT_FALSE(bar->get_close_button().get_visible());
    EXPECT_EQ(notified, "text;can-close;");

    // The expected message has to be registered before the call that logs it, since an unexpected
    // critical would abort the test. The assertion afterwards fails if nothing was logged. What is
    // refused here is the empty icon name.
    g_test_expect_message(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL, "*required*");
    EXPECT_EQ(BookTitleBar::create(&book, page, "", "x"), nullptr);
    g_test_assert_expected_messages();
}

TEST(TitleBarUi, BookBarFollowsTheWorksheetsDirtyState) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Notebook book;
    auto* sheet = Gtk::make_managed<Sheet>();
    auto* bar = BookTitleBar::create(&book, sheet, "tavrin-object-result", "Sheet");
    book.append_page(*sheet, *bar);
    // Until the first changed signal the bar carries neither class, not even the one for a clean
    // sheet.
    EXPECT_FALSE(bar->has_css_class("document-dirty") || bar->has_css_class("document-normal"));
    // Going to dirty, back and to dirty again shows that each class is taken off when the other is
    // set.
    for (bool dirty : {true, false, true}) {
        sheet->dirty = dirty;
        sheet->signal_changed().emit();
        EXPECT_EQ(bar->has_css_class("document-dirty"), dirty);
        EXPECT_EQ(bar->has_css_class("document-normal"), !dirty);
    }
}

TEST(TitleBarUi, StackBarShowsAndClosesItsPage) {
    Tavrin::TestSupport::init_gtk();
    Gtk::Window window;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* strip = Gtk::make_managed<Gtk::Box>();
    auto* stack = Gtk::make_managed<Gtk::Stack>();
    box->append(*strip);
    box->append(*stack);
    window.set_child(*box);
    auto* first = Gtk::make_managed<Gtk::Label>("first");
    auto* second = Gtk::make_managed<Gtk::Label>("second");
    stack->add(*first);
    stack->add(*second);
    auto* bar = StackTitleBar::create(stack, second, "text-x-generic-symbolic", "Second");
    ASSERT_NE(bar, nullptr);
    strip->append(*bar);
    window.present();
    EXPECT_EQ(bar->get_title(), "Second");
    bar->set_title("Renamed");
    EXPECT_EQ(bar->get_title(), "Renamed");
    // Title and text are separate values: renaming the title leaves the text given to create as it
    // was.
    EXPECT_EQ(bar->get_text(), "Second");

    // A stack shows the first visible page added to it, so "first" is in view until select
    // switches.
    bar->select();
    EXPECT_EQ(stack->get_visible_child(), second);

    Gtk::Widget* closed = nullptr;
    bool gone_when_told = false;
    bar->signal_tab_closed().connect([&](Gtk::Widget& page) {
        closed = &page;
        // The parent is read inside the handler, because only there can the test see that the page
        // had left the stack before the signal went out.
        gone_when_told = page.get_parent() == nullptr;
    });
    g_signal_emit_by_name(bar->get_close_button().gobj(), "clicked");
    EXPECT_EQ(closed, second);
    EXPECT_TRUE(gone_when_told);
    EXPECT_EQ(stack->get_first_child(), first);
    EXPECT_EQ(stack->get_first_child()->get_next_sibling(), nullptr);
}

} // namespace TitleBarUiTest
