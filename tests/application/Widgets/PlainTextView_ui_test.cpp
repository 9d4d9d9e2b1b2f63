// The plain text area: stripped text and selection, change signals from every kind of edit, and
// an undo history in which set_text is one step.
#include "application/Widgets/PlainTextView.hpp"

#include "tests/support/Gtk.hpp"

#include <gtest/gtest.h>

#include <limits>

using Tavrin::Widgets::PlainTextView;

// Edits a PlainTextView both through its own set_text and through the underlying text buffer, and
// checks that the two stay in step. Reading through the view trims the ends, while the buffer
// keeps the raw text, so offsets and selection bounds count the white space too.
TEST(PlainTextViewUi, TextAndSelectionAreStrippedOfSurroundingWhiteSpace) {
    Tavrin::TestSupport::init_gtk();
    PlainTextView view;
    std::string notified;
    view.signal_property_notify().connect([&notified](const std::string& name) { notified += name + ";"; });
    view.set_text(" \t\n first line\n\tsecond <b>line</b> \r\n\v\f");
    // The semicolon after each name makes a second notification visible: two would read
    // "text;text;".
    EXPECT_EQ(notified, "text;");
    EXPECT_EQ(view.get_text(), "first line\n\tsecond <b>line</b>");
    // Nothing selected: the whole text.
    EXPECT_EQ(view.get_selection(), "first line\n\tsecond <b>line</b>");

    auto buffer = view.get_buffer();
    // Offsets count raw characters: four of white space, five of "first" and the space after it
    // make 10.
    buffer->select_range(buffer->get_iter_at_offset(0), buffer->get_iter_at_offset(10));
    EXPECT_EQ(view.get_selection(), "first"); // " \t\n first " selected
    view.select_all();
    Gtk::TextIter start, end;
    ASSERT_TRUE(buffer->get_selection_bounds(start, end));
    EXPECT_TRUE(start.is_start());
    EXPECT_TRUE(end.is_end());

    view.set_text("");
    EXPECT_EQ(view.get_text(), "");
    EXPECT_EQ(view.get_selection(), "");
}

TEST(PlainTextViewUi, EveryEditSignalsAndSetTextIsOneUndoStep) {
    Tavrin::TestSupport::init_gtk();
    PlainTextView view;
    int changes = 0;
    view.signal_changed().connect([&changes] { ++changes; });
    auto buffer = view.get_buffer();

    view.set_text("first");
    const int after_first = changes;
    // Only growth is checked, as one set_text may signal more than once while it replaces the old
    // text.
    EXPECT_GT(after_first, 0);
    view.set_text("second");
    EXPECT_GT(changes, after_first);
    // This edit bypasses set_text, so the count can grow only if the view listens to the buffer.
    buffer->insert(buffer->end(), " typed");
    EXPECT_EQ(view.get_text(), "second typed");

    const int before_undo = changes;
    ASSERT_TRUE(buffer->get_can_undo());
    buffer->undo();
    EXPECT_EQ(view.get_text(), "second");
    EXPECT_GT(changes, before_undo);
    // One undo must lead from "second" straight to "first"; were the removal and the insertion
    // separate steps, an empty text would show up between them.
    buffer->undo();
    EXPECT_EQ(view.get_text(), "first");
    buffer->redo();
    EXPECT_EQ(view.get_text(), "second");
    EXPECT_EQ(buffer->get_max_undo_levels(), std::numeric_limits<int>::max());
    EXPECT_FALSE(view.get_view().get_accepts_tab());
}
