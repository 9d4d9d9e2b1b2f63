// The small prompts in real windows: the input prompt, the go-to-cell prompt and the attach dialog.
#include "application/Dialogs/AttachDatabaseDialog.hpp"
#include "application/Dialogs/SmallPrompts.hpp"

#include "core/Helpers/PasswordHelper.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>

#include <optional>

using Tavrin::Dialogs::AttachDatabaseDialog;
using Tavrin::Dialogs::GotoCellDialog;
using Tavrin::Dialogs::InputDialog;
using Tavrin::Providers::Contract::ServerSetting;
namespace TS = Tavrin::TestSupport;

namespace {

// Drives the prompts through their real widgets: a test fills in entries and rows found by id,
// emits a button's clicked signal and runs the main loop until the outcome can be read. Answers
// come back through signals into locals captured by reference and, for attaching, also in the
// server setting's list of databases. The windows are shown through the fixture, which owns their
// parent and times the main loop. A click that finds no button fails the test but returns from
// this helper alone, so the test's next lines still run.
void click(Gtk::Window* window, const char* label) {
    GtkWidget* b = TS::find_button(GTK_WIDGET(window->gobj()), label);
    ASSERT_NE(b, nullptr) << label;
    g_signal_emit_by_name(b, "clicked");
}

// TearDown checks the probe's longest stall, so a test that blocks the main loop too long after
// its last show fails even when its own checks pass.
class SmallPromptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        parent = new Gtk::Window();
        parent->present();
    }
    void TearDown() override {
        // Alerts are closed while the parent window still exists. The parent is destroyed in GTK
        // before its C++ wrapper is deleted, and the loop then settles so that work still pending
        // counts in the stall check.
        TS::close_alerts();
        parent->destroy();
        delete parent;
        TS::settle();
        EXPECT_LT(probe.longest().count(), 100);
    }
    template <class W>
    void show(W* w) {
        w->present();
        TS::run_main_loop_until([&] { return w->get_mapped(); });
        // Measuring starts afresh once the window is mapped, which keeps building and first
        // showing it out of the limit.
        probe.reset();
    }
    Gtk::Window* parent = nullptr;
    TS::StallProbe probe;
};

} // namespace

TEST_F(SmallPromptsTest, InputPromptHandsOnTheTextAsTypedOnlyOnOk) {
    struct Case { const char* button; const char* typed; std::optional<std::string> answer; };
    // No answer and an empty answer differ: Ok on an emptied entry must deliver "", while Cancel
    // must leave the optional unset.
    const Case cases[] = {
        {"Ok", "", std::string()},
        {"Ok", "  view one ", std::string("  view one ")},
        {"Cancel", "ignored", std::nullopt},
    };
    for (const auto& c : cases) {
        auto* prompt = InputDialog::create(parent);
        prompt->initialize("View name", "Input view name here", "v1");
        // Local to one pass, so an answer from one case can't pass for the next. The handler
        // writes to it by reference, and the settle that ends the pass runs while it is still
        // alive.
        std::optional<std::string> answer;
        prompt->signal_response().connect([&](const std::string& text) { answer = text; });
        show(prompt);
        auto* entry = Glib::wrap(GTK_ENTRY(TS::find_by_id(GTK_WIDGET(prompt->gobj()), "entry_user_text")));
        EXPECT_EQ(entry->get_text(), "v1");
        // Replaces the initial v1, so the first case also shows that an emptied entry isn't
        // answered with the text it started with.
        entry->set_text(c.typed);
        click(prompt, c.button);
        EXPECT_TRUE(TS::run_main_loop_until([&] { return !prompt->get_visible(); })) << c.button;
        EXPECT_EQ(answer, c.answer) << c.button << " " << c.typed;
        TS::settle();
    }
}

TEST_F(SmallPromptsTest, GoToCellShowsTheGridSizeAndKeepsOpenUntilACellIsGiven) {
    auto* prompt = GotoCellDialog::create(parent, "Go to cell", 250, 7);
    ASSERT_NE(prompt, nullptr);
    std::optional<std::pair<unsigned, int>> cell;
    prompt->signal_goto().connect([&](unsigned row, int column) { cell = std::make_pair(row, column); });
    show(prompt);
    EXPECT_EQ(prompt->get_title(), "Go to cell - Tavrin");
    auto* entry = Glib::wrap(GTK_ENTRY(TS::find_by_id(GTK_WIDGET(prompt->gobj()), "goto_cell")));
    EXPECT_EQ(entry->get_placeholder_text(), "[Max sample] 250:7");
    // With 250 rows and 7 columns, 300 lies past the last row and 3:9 past the last column; the
    // blank text names no cell. One prompt takes all three in turn, so each refusal has to leave
    // it usable.
    for (const char* refused : {"   ", "300", "3:9"}) {
        entry->set_text(refused);
        click(prompt, "Ok");
        // Gives a close put off to the main loop the chance to happen before the prompt is checked
        // to be still open.
        TS::settle();
        EXPECT_TRUE(prompt->get_visible()) << refused;
        EXPECT_FALSE(cell) << refused;
    }
    entry->set_text("12:5");
    click(prompt, "Ok");
    EXPECT_TRUE(TS::run_main_loop_until([&] { return !prompt->get_visible(); }));
    // Typed cells count from 1 and the signal's from 0, so 12:5 arrives as row 11, column 4.
    EXPECT_EQ(cell, std::make_pair(11u, 4));
    // Without a parent no prompt is made, so a caller has to check the result for null.
    EXPECT_EQ(GotoCellDialog::create(nullptr, "Go to cell", 1, 1), nullptr);
}

TEST_F(SmallPromptsTest, AttachAddsEntriesInOrderAndWarnsOfANameInUse) {
    auto server = ServerSetting::create_with_provider("SQLite");
    std::vector<std::string> updated;
    // Returns the dialog filled in but still open, so the caller can look at an alert before
    // pressing Attach. The entries of all the dialogs collect in updated, in the order of the
    // signals.
    const auto attach = [&](const char* file, const char* schema, bool encrypted, const char* key) {
        auto* dialog = AttachDatabaseDialog::create(parent);
        dialog->initialize(server);
        dialog->signal_updated().connect([&](const std::string& entry) { updated.push_back(entry); });
        show(dialog);
        GtkWidget* root = GTK_WIDGET(dialog->gobj());
        gtk_editable_set_text(GTK_EDITABLE(TS::find_by_id(root, "entry_row_filename")), file);
        gtk_editable_set_text(GTK_EDITABLE(TS::find_by_id(root, "entry_row_password")), key);
        adw_expander_row_set_enable_expansion(ADW_EXPANDER_ROW(TS::find_by_id(root, "expander_encrypted")), encrypted);
        gtk_editable_set_text(GTK_EDITABLE(TS::find_by_id(root, "entry_row_schema")), schema);
        return dialog;
    };

    // A key typed and then switched off is not kept.
    click(attach("/data/shop.db", "shop.db", false, "typed"), "Attach");
    TS::settle();
    click(attach("/data/keys.db", "keys", true, "k1"), "Attach");
    TS::settle();
    // Ends the test if an entry is absent, since the lines below index the list.
    ASSERT_EQ(server->get_databases().size(), 2u);
    // An entry is schema, file and key joined by commas; with encryption off, nothing follows the
    // last comma.
    EXPECT_EQ(server->get_databases()[0], "shop.db,/data/shop.db,");
    EXPECT_EQ(server->get_databases(), updated);
    const auto second = Tavrin::Dialogs::AttachedDatabase::parse(server->get_databases()[1]);
    EXPECT_EQ(second.schema, "keys");
    // The key is kept encrypted, as the other secrets of a saved connection.
    EXPECT_NE(second.key, "k1");
    EXPECT_EQ(Tavrin::Verdane::Helpers::PasswordHelper::unprotect(second.key), "k1");

    // A name in use is pointed out at once; attaching is still possible.
    auto* third = attach("/other/shop.db", " shop.db ", false, "");
    // The name was typed with a space on each side, yet it matches the one in use and is shown
    // without them.
    EXPECT_EQ(TS::alert_heading(), "Schema shop.db exist in the database");
    TS::close_alerts();
    click(third, "Attach");
    TS::settle();
    EXPECT_EQ(server->get_databases().size(), 3u);
}

// A screen reader reads each button's text once and without its mnemonic mark: GTK 4.8 names a
// button whose label has one both from that label ("_Ok") and from the text inside ("Ok").
TEST_F(SmallPromptsTest, ButtonsAreNamedOnceByTheirTextWithoutTheMnemonicMark) {
    struct Case { const char* prompt; Gtk::Window* window; std::vector<std::pair<const char*, const char*>> buttons; };
    // Both windows exist before the loop starts and are shown one after the other. A null id means
    // that the button is looked up by its text instead.
    const Case cases[] = {
        {"input", InputDialog::create(parent), {{"Ok", "button_apply"}, {"Cancel", "button_cancel"}}},
        {"go to cell", GotoCellDialog::create(parent, "Go to cell", 2, 2), {{"Ok", nullptr}}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.window, nullptr) << c.prompt;
        show(c.window);
        for (const auto& [text, id] : c.buttons) {
            SCOPED_TRACE(std::string(c.prompt) + " " + text);
            GtkWidget* button = id ? TS::find_by_id(GTK_WIDGET(c.window->gobj()), id)
                                   : TS::find_button(GTK_WIDGET(c.window->gobj()), text);
            ASSERT_NE(button, nullptr);
            auto* accessible = GTK_ACCESSIBLE(button);
            const bool own = gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL);
            const bool by_text = gtk_test_accessible_has_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY);
            // The flags must differ: both true would have the name read from two sources, both
            // false would leave the button unnamed.
            EXPECT_NE(own, by_text) << "named from both or from neither";
            if (own) {
                // The check returns null when the label equals the text, otherwise an allocated
                // description that the caller frees. The message is streamed only on failure, when
                // problem isn't null.
                char* problem = gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, text);
                EXPECT_EQ(problem, nullptr) << problem;
                g_free(problem);
            }
        }
        c.window->close();
        TS::settle();
    }
}
