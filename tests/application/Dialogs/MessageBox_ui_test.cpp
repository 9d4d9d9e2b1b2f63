#include "application/Dialogs/MessageBox.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

#include <functional>

using Tavrin::Dialogs::MessageBox;
using Tavrin::Verdane::AsyncResultPtr;
namespace TS = Tavrin::TestSupport;

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        window = new Gtk::Window();
        window->set_title("main");
        auto* box = Gtk::make_managed<Gtk::Box>();
        button = Gtk::make_managed<Gtk::Button>("go");
        box->append(*button);
        window->set_child(*box);
        window->present();
    }
    void TearDown() override {
        window->destroy();
        TS::drain_main_loop();
    }

    AdwMessageDialog* wait_for_alert() {
        AdwMessageDialog* d = nullptr;
        TS::run_main_loop_until([&] {
            d = ADW_MESSAGE_DIALOG(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
            return d != nullptr;
        });
        return d;
    }

    // Starts a question, answers it with `answer`, and returns the finished index.
    int answer_question(const std::function<void(Tavrin::Verdane::AsyncCallback)>& start,
                        const std::function<void(AdwMessageDialog*)>& answer,
                        int (*finish)(const AsyncResultPtr&)) {
        int result = -2;
        start([&](const AsyncResultPtr& r) { result = finish(r); });
        AdwMessageDialog* d = wait_for_alert();
        if (!d) return -3;
        // Let it map so the default button is in place.
        TS::run_main_loop_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(d)); });
        answer(d);
        TS::run_main_loop_until([&] { return result != -2; });
        // An answered alert goes away by itself.
        bool gone = TS::run_main_loop_until(
            [] { return TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG) == nullptr; });
        EXPECT_TRUE(gone);
        return result;
    }

    Gtk::Window* window = nullptr;
    Gtk::Button* button = nullptr;
};

void press_escape(AdwMessageDialog* d) { gtk_window_close(GTK_WINDOW(d)); }
void press_enter(AdwMessageDialog* d) {
    GtkWidget* def = gtk_window_get_default_widget(GTK_WINDOW(d));
    ASSERT_NE(def, nullptr);
    gtk_widget_activate(def);
}
std::function<void(AdwMessageDialog*)> click(const char* label) {
    return [label](AdwMessageDialog* d) {
        GtkWidget* b = TS::find_button(GTK_WIDGET(d), label);
        ASSERT_NE(b, nullptr) << label;
        gtk_widget_activate(b);
    };
}

} // namespace

TEST_F(MessageBoxTest, ConfirmAnswersByButtonPositionWithTheFirstAsEscapeAndEnter) {
    auto start = [&](Tavrin::Verdane::AsyncCallback cb) {
        MessageBox::ask_confirm(button, "Truncate table?", "All rows of `t` go.", {"Cancel", "Truncate"}, cb);
    };
    struct Case { const char* what; std::function<void(AdwMessageDialog*)> answer; int expected; };
    const Case cases[] = {
        {"escape", press_escape, 0},
        {"enter", press_enter, 0},
        {"click second", click("Truncate"), 1},
        {"click first", click("Cancel"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer_question(start, c.answer, &MessageBox::ask_confirm_finish), c.expected) << c.what;

    // Three buttons: indices follow the list.
    auto start3 = [&](Tavrin::Verdane::AsyncCallback cb) {
        MessageBox::ask_confirm(button, "Save changes?", "", {"Cancel", "Don't save", "Save"}, cb);
    };
    EXPECT_EQ(answer_question(start3, click("Save"), &MessageBox::ask_confirm_finish), 2);
}

TEST_F(MessageBoxTest, ProceedGivesOneOnlyForTheOkButton) {
    auto start = [&](Tavrin::Verdane::AsyncCallback cb) { MessageBox::ask_proceed(button, "Drop it?", "No", "Yes", cb); };
    EXPECT_EQ(answer_question(start, press_enter, &MessageBox::ask_proceed_finish), 0);
    EXPECT_EQ(answer_question(start, press_escape, &MessageBox::ask_proceed_finish), 0);
    EXPECT_EQ(answer_question(start, click("Yes"), &MessageBox::ask_proceed_finish), 1);
}

TEST_F(MessageBoxTest, TextsAreShownLiterallyOverTheCallersWindow) {
    const Glib::ustring text = "Unknown column '%s' near \"<b>100%</b> & co\" %d";
    MessageBox::error(button, text);
    AdwMessageDialog* d = wait_for_alert();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(adw_message_dialog_get_heading(d), text.c_str());
    EXPECT_FALSE(adw_message_dialog_get_heading_use_markup(d));
    EXPECT_FALSE(adw_message_dialog_get_body_use_markup(d));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(d)), window->gobj());
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d)));
    gtk_window_close(GTK_WINDOW(d));
    TS::run_main_loop_until([] { return TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG) == nullptr; });

    MessageBox::ask_confirm(button, "q", "detail with <i>markup</i> and %s", {"Cancel", "OK"}, nullptr);
    d = wait_for_alert();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(adw_message_dialog_get_body(d), "detail with <i>markup</i> and %s");
    gtk_window_close(GTK_WINDOW(d));
}

TEST_F(MessageBoxTest, ParentWindowIsFoundFromAnyWidget) {
    // A button inside a second (dialog) window: the alert goes over that window, not the main one.
    auto* dialog = new Gtk::Window();
    dialog->set_transient_for(*window);
    auto* inner_box = Gtk::make_managed<Gtk::Box>();
    auto* inner = Gtk::make_managed<Gtk::Button>("deep");
    inner_box->append(*inner);
    dialog->set_child(*inner_box);
    dialog->present();
    EXPECT_EQ(MessageBox::parent_of(inner), dialog);
    EXPECT_EQ(MessageBox::parent_of(window), window);

    // A widget in no window still gets its alert, without a parent.
    Gtk::Button loose("loose");
    EXPECT_EQ(MessageBox::parent_of(&loose), nullptr);
    MessageBox::warning(&loose, "still shown");
    AdwMessageDialog* d = wait_for_alert();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(d)), nullptr);
    gtk_window_close(GTK_WINDOW(d));
    dialog->destroy();
    EXPECT_EQ(MessageBox::parent_of(nullptr), nullptr);
}
