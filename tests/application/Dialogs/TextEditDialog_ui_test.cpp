// The text and code editing dialogs: they show the field's text (or the code template for an
// empty field), write the stripped text back on OK only, and leave the field alone on Cancel,
// Escape and closing, for a text entry and for a widget with the text-editing contract.
#include "application/Dialogs/TextEditDialog.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Widgets/EntryButtonBox.hpp"
#include "application/Widgets/PlainTextView.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>

#include <memory>

using Tavrin::Dialogs::CodeViewDialog;
using Tavrin::Dialogs::TextEditDialog;
using Tavrin::Dialogs::TextViewDialog;
using Tavrin::TestSupport::run_main_loop_until;

namespace {

// Runs a table of edits through real dialogs. For a case, open() creates the dialog on a
// FieldUnderTest and records what its editor shows, the test may type into that editor, and
// finish() ends the dialog by button, key or close; then the field's text and its count of change
// notifications are compared. The count starts from zero once the initial text is set, so a write
// made while the dialog is still open shows up. A second test destroys the field before OK is
// clicked.
enum class Kind { Text, Code };
enum class Field { Entry, TextEditable };
enum class End { Ok, Cancel, Escape, Close };

// One field of either kind, with what its owner learns of it.
struct FieldUnderTest {
    // Both handlers capture this, so the object has to stay at the address where it was built. The
    // box reports properties by name, and the comparison adds 1 for "text" and 0 for another name.
    explicit FieldUnderTest(Field field) {
        if (field == Field::Entry) {
            entry = std::make_unique<Gtk::Entry>();
            entry->signal_changed().connect([this] { ++changes; });
        } else {
            box = std::make_unique<Tavrin::Widgets::EntryButtonBox>();
            box->signal_property_notify().connect([this](const std::string& name) { changes += name == "text"; });
        }
    }
    // The cast gives both branches of the conditional one pointer type, as an entry pointer and a
    // box pointer do not convert to each other.
    Glib::ObjectBase* object() const { return entry ? static_cast<Glib::ObjectBase*>(entry.get()) : box.get(); }
    std::string text() const { return entry ? entry->get_text().raw() : box->get_text(); }
    void set(const std::string& text) {
        if (entry) entry->set_text(text);
        else box->set_text(text);
        changes = 0;
    }
    std::unique_ptr<Gtk::Entry> entry;
    std::unique_ptr<Tavrin::Widgets::EntryButtonBox> box;
    int changes = 0;
};

// The text is read right after creation, before the caller types, so shown holds what the dialog
// itself put there. The template goes to the code dialog alone.
TextEditDialog* open(Kind kind, FieldUnderTest& field, const std::string& template_text, std::string& shown) {
    if (kind == Kind::Text) {
        auto* dialog = TextViewDialog::create(field.object(), "Comment");
        auto buffer = dialog->get_editor().get_buffer();
        shown = buffer->get_text().raw();
        return dialog;
    }
    auto* dialog = CodeViewDialog::create(field.object(), "Trigger body", template_text);
    shown = Tavrin::TestSupport::buffer_text(GTK_TEXT_BUFFER(dialog->get_editor().get_buffer()));
    return dialog;
}

void finish(TextEditDialog* dialog, End end) {
    GtkWidget* root = GTK_WIDGET(dialog->gobj());
    switch (end) {
    case End::Ok: g_signal_emit_by_name(Tavrin::TestSupport::find_button(root, "Ok"), "clicked"); break;
    case End::Cancel: g_signal_emit_by_name(Tavrin::TestSupport::find_button(root, "Cancel"), "clicked"); break;
    // Escape goes to the dialog's own widget, with no modifier and in the bubble phase, and has to
    // be reported as handled.
    case End::Escape: EXPECT_TRUE(Tavrin::TestSupport::press_key(root, GDK_KEY_Escape, GdkModifierType(0), GTK_PHASE_BUBBLE)); break;
    case End::Close: dialog->close(); break;
    }
}

} // namespace

TEST(TextEditDialogUi, WritesTheEditedTextBackOnOkOnly) {
    Tavrin::TestSupport::init_gtk();
    // It has no blanks at either end, so stripping on OK leaves it as it is and one constant
    // serves as both the shown and the expected text.
    const char* trigger = "BEGIN\n    -- SQL here\nEND";
    struct Case {
        const char* name;
        Kind kind;
        Field field;
        const char* initial;
        const char* template_text;
        const char* typed;    // set into the editor before ending; null leaves it as shown
        End end;
        const char* shown;    // what the editor showed on opening
        const char* expected; // the field afterwards
    };
    const Case cases[] = {
        {"text, OK strips", Kind::Text, Field::Entry, "  a comment\n", "", nullptr, End::Ok, "  a comment\n", "a comment"},
        {"text, edited", Kind::Text, Field::TextEditable, "old", "", "\n new text \n", End::Ok, "old", "new text"},
        {"text, emptied", Kind::Text, Field::Entry, "old", "", "", End::Ok, "old", ""},
        {"text, cancel", Kind::Text, Field::Entry, "old", "", "new", End::Cancel, "old", "old"},
        {"text, escape", Kind::Text, Field::TextEditable, "old", "", "new", End::Escape, "old", "old"},
        {"text, closed", Kind::Text, Field::Entry, "old", "", "new", End::Close, "old", "old"},
        {"code, template for an empty field", Kind::Code, Field::Entry, "", trigger, nullptr, End::Ok, trigger, trigger},
        {"code, template for a blank field", Kind::Code, Field::TextEditable, "  \n ", trigger, nullptr, End::Ok, trigger, trigger},
        {"code, field text kept", Kind::Code, Field::Entry, "a > 0", trigger, nullptr, End::Ok, "a > 0", "a > 0"},
        {"code, empty template", Kind::Code, Field::Entry, "", "", nullptr, End::Ok, "", ""},
        {"code, edited", Kind::Code, Field::TextEditable, "a > 0", "", "a > 1", End::Ok, "a > 0", "a > 1"},
        {"code, cancel", Kind::Code, Field::Entry, "", trigger, "x", End::Cancel, trigger, ""},
        {"code, closed", Kind::Code, Field::TextEditable, "a", "", "b", End::Close, "a", "a"},
    };
    for (const auto& c : cases) {
        FieldUnderTest field(c.field);
        field.set(c.initial);
        std::string shown;
        TextEditDialog* dialog = open(c.kind, field, c.template_text, shown);
        ASSERT_NE(dialog, nullptr) << c.name;
        dialog->present();
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_TRUE(dialog->get_modal()) << c.name;
        EXPECT_EQ(dialog->get_title(), c.kind == Kind::Text ? "Comment" : "Trigger body");
        if (c.typed) {
            // The casts hold because open() picked the dialog's class from the same kind.
            if (c.kind == Kind::Text) static_cast<TextViewDialog*>(dialog)->get_editor().set_text(c.typed);
            else static_cast<CodeViewDialog*>(dialog)->get_editor().set_text(c.typed);
        }
        EXPECT_EQ(field.changes, 0) << c.name; // nothing written while the dialog is open
        bool gone = false;
        // The callback sets a flag on this iteration's stack when the dialog is disposed of, so
        // the wait below has to come before the iteration ends. The plus sign turns the lambda
        // into a plain function pointer for the C call.
        g_object_weak_ref(G_OBJECT(dialog->gobj()), +[](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &gone);
        finish(dialog, c.end);
        // The field is read before the main loop runs again, so OK has to write the text within
        // the click itself.
        EXPECT_EQ(field.text(), c.expected) << c.name;
        if (c.end != End::Ok) {
            EXPECT_EQ(field.changes, 0) << c.name;
        } else if (std::string(c.expected) != c.initial) {
            // One replacement may notify more than once, so the exact count is left open. A case
            // whose text stays the same, such as "a > 0", asks for nothing here.
            EXPECT_GT(field.changes, 0) << c.name;
        }
        EXPECT_TRUE(run_main_loop_until([&] { return gone; })) << c.name; // the dialog deletes itself
    }
}

TEST(TextEditDialogUi, AFieldGoneBeforeOkIsNotWritten) {
    Tavrin::TestSupport::init_gtk();
    auto entry = std::make_unique<Gtk::Entry>();
    entry->set_text("x");
    auto* dialog = TextViewDialog::create(entry.get(), "Comment");
    ASSERT_NE(dialog, nullptr);
    // The dialog is still open on this entry and has to notice its destruction: get_editable()
    // turns null, and the click on OK below finds nothing to write to.
    entry.reset();
    EXPECT_EQ(dialog->get_editable(), nullptr);
    g_signal_emit_by_name(Tavrin::TestSupport::find_button(GTK_WIDGET(dialog->gobj()), "Ok"), "clicked");
    Tavrin::TestSupport::drain_main_loop();

    EXPECT_EQ(TextViewDialog::create(nullptr, "Comment"), nullptr);
    EXPECT_EQ(CodeViewDialog::create(nullptr, "Check expression", ""), nullptr);
}
