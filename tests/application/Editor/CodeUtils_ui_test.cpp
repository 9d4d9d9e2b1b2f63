// Line endings: what a text is taken to use, and rewriting every line end of a buffer (one undo
// step) or of a string to one kind, also where empty lines follow each other.
#include "application/Editor/CodeUtils.hpp"

#include "tests/support/Gtk.hpp"

#include <gtest/gtest.h>

using Tavrin::Editor::CodeUtils;

namespace {

constexpr auto lf = GTK_SOURCE_NEWLINE_TYPE_LF;
constexpr auto cr = GTK_SOURCE_NEWLINE_TYPE_CR;
constexpr auto crlf = GTK_SOURCE_NEWLINE_TYPE_CR_LF;

struct Buffer {
    Buffer() : buffer(GTK_TEXT_BUFFER(gtk_source_buffer_new(nullptr))) { gtk_text_buffer_set_enable_undo(buffer, TRUE); }
    ~Buffer() { g_object_unref(buffer); }
    void set(const std::string& text) {
        // Not undoable: the undo under test takes back the conversion only.
        gtk_text_buffer_begin_irreversible_action(buffer);
        gtk_text_buffer_set_text(buffer, text.data(), static_cast<int>(text.size()));
        gtk_text_buffer_end_irreversible_action(buffer);
    }
    GtkTextBuffer* buffer;
};

} // namespace

TEST(CodeUtilsUi, DetectsTheFirstLineEnd) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        const char* text;
        GtkSourceNewlineType expected;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", crlf},
        {"a\nb\r\n", lf},
        {"a\rb\n", cr},
        {"a\r", cr},           // a CR that is the last character
        {"\nselect 1", lf},    // an empty first line
        {"select 1", lf},      // no line end: a new text gets the platform's
        {"", lf},
        {"a\xe2\x80\xa9" "b", lf}, // a paragraph separator
    };
    Buffer b;
    for (const auto& c : cases) {
        b.set(c.text);
        EXPECT_EQ(CodeUtils::get_line_ending(b.buffer), c.expected) << c.text;
    }
}

TEST(CodeUtilsUi, ConvertsEveryLineEndOfABufferAsOneUndoStep) {
    Tavrin::TestSupport::init_gtk();
    struct Case {
        const char* text;
        GtkSourceNewlineType kind;
        const char* expected;
    };
    const Case cases[] = {
        {"a\rb\nc\r\n\r\n\nd\r", crlf, "a\r\nb\r\nc\r\n\r\n\r\nd\r\n"},
        {"a\rb\nc\r\n\r\n\nd\r", lf, "a\nb\nc\n\n\nd\n"},
        {"a\rb\nc\r\n\r\n\nd\r", cr, "a\rb\rc\r\r\rd\r"},
        // Empty lines one after the other: a CR written for the first LF must not join the next LF.
        {"a\n\nb", cr, "a\r\rb"},
        {"a\r\n\nb", cr, "a\r\rb"},
        {"\n\n\n", cr, "\r\r\r"},
        {"é\nü\r\n", crlf, "é\r\nü\r\n"},
        {"no line end", crlf, "no line end"},
        {"a\nb", static_cast<GtkSourceNewlineType>(7), "a\nb"}, // an unknown kind is LF
        {"a\r\nb", static_cast<GtkSourceNewlineType>(7), "a\nb"},
    };
    Buffer b;
    for (const auto& c : cases) {
        b.set(c.text);
        const int lines = gtk_text_buffer_get_line_count(b.buffer);
        CodeUtils::convert_buffer_line_ending(b.buffer, c.kind);
        EXPECT_EQ(Tavrin::TestSupport::buffer_text(b.buffer), c.expected) << c.text;
        EXPECT_EQ(gtk_text_buffer_get_line_count(b.buffer), lines) << c.text;
        if (std::string(c.text) != c.expected) {
            ASSERT_TRUE(gtk_text_buffer_get_can_undo(b.buffer)) << c.text;
            gtk_text_buffer_undo(b.buffer);
            EXPECT_EQ(Tavrin::TestSupport::buffer_text(b.buffer), c.text);
            EXPECT_FALSE(gtk_text_buffer_get_can_undo(b.buffer)) << c.text;
        }
    }
}

TEST(CodeUtilsUi, ConvertsTheLineEndsOfAString) {
    struct Case {
        std::string text;
        GtkSourceNewlineType kind;
        std::string expected;
    };
    const Case cases[] = {
        {"x\r\ny\rz\n", lf, "x\ny\nz\n"},
        {"x\r\ny\rz\n", crlf, "x\r\ny\r\nz\r\n"},
        {"x\r\ny\rz\n", cr, "x\ry\rz\r"},
        {"\n\r", crlf, "\r\n\r\n"},       // LF then CR: two line ends
        {"é\r\nñ\n€", cr, "é\rñ\r€"},
        {"", crlf, ""},
        {"a\nb", static_cast<GtkSourceNewlineType>(9), "a\r\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeUtils::convert_string_line_ending(c.text, c.kind), c.expected) << c.text;
    EXPECT_EQ(CodeUtils::convert_string_line_ending(static_cast<const char*>(nullptr), lf), std::nullopt);
}
