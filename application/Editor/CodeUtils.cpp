#include "application/Editor/CodeUtils.hpp"

namespace Tavrin::Editor {

namespace {

constexpr gunichar cr = '\r';
constexpr gunichar lf = '\n';

enum class End { Crlf, Cr, Lf, Other };

// What ends the line at `at`, which stands on the line's end.
End line_end_at(const GtkTextIter* at) {
    const gunichar c = gtk_text_iter_get_char(at);
    if (c == cr) {
        GtkTextIter next = *at;
        return gtk_text_iter_forward_char(&next) && gtk_text_iter_get_char(&next) == lf ? End::Crlf : End::Cr;
    }
    return c == lf ? End::Lf : End::Other;
}

} // namespace

GtkSourceNewlineType CodeUtils::get_line_ending(GtkTextBuffer* buffer) {
    g_return_val_if_fail(buffer != nullptr, GTK_SOURCE_NEWLINE_TYPE_LF);
    GtkTextIter at;
    gtk_text_buffer_get_start_iter(buffer, &at);
    if (!gtk_text_iter_ends_line(&at)) gtk_text_iter_forward_to_line_end(&at);
    if (gtk_text_iter_is_end(&at)) return GTK_SOURCE_NEWLINE_TYPE_LF;
    switch (line_end_at(&at)) {
    case End::Crlf: return GTK_SOURCE_NEWLINE_TYPE_CR_LF;
    case End::Cr: return GTK_SOURCE_NEWLINE_TYPE_CR;
    default: return GTK_SOURCE_NEWLINE_TYPE_LF;
    }
}

void CodeUtils::convert_buffer_line_ending(GtkTextBuffer* buffer, GtkSourceNewlineType kind) {
    g_return_if_fail(buffer != nullptr);
    const char* ending = kind == GTK_SOURCE_NEWLINE_TYPE_CR ? "\r" : kind == GTK_SOURCE_NEWLINE_TYPE_CR_LF ? "\r\n" : "\n";

    // From the last line end to the first: what follows a line end is already converted, so a CR
    // written here never meets an LF of the next line and two line ends never become one. Each
    // line end is replaced whole: the buffer splits lines where text is inserted, so a CR and an
    // LF inserted one at a time would stay two lines.
    gtk_text_buffer_begin_user_action(buffer);
    for (int line = gtk_text_buffer_get_line_count(buffer) - 2; line >= 0; --line) {
        GtkTextIter end, next;
        gtk_text_buffer_get_iter_at_line(buffer, &end, line);
        if (!gtk_text_iter_ends_line(&end)) gtk_text_iter_forward_to_line_end(&end);
        gtk_text_buffer_get_iter_at_line(buffer, &next, line + 1);
        char* found = gtk_text_iter_get_slice(&end, &next);
        const std::string current(found);
        g_free(found);
        if (current == ending || (current != "\r" && current != "\n" && current != "\r\n")) continue;
        gtk_text_buffer_delete(buffer, &end, &next);
        gtk_text_buffer_insert(buffer, &end, ending, -1);
    }
    gtk_text_buffer_end_user_action(buffer);
}

std::string CodeUtils::convert_string_line_ending(const std::string& text, GtkSourceNewlineType kind) {
    const char* ending = kind == GTK_SOURCE_NEWLINE_TYPE_CR ? "\r" : kind == GTK_SOURCE_NEWLINE_TYPE_LF ? "\n" : "\r\n";
    std::string out;
    out.reserve(text.size());
    // CR and LF are single bytes that never occur inside a multi-byte UTF-8 character.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        out += ending;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

std::optional<std::string> CodeUtils::convert_string_line_ending(const char* text, GtkSourceNewlineType kind) {
    g_return_val_if_fail(text != nullptr, std::nullopt);
    return convert_string_line_ending(std::string(text), kind);
}

} // namespace Tavrin::Editor
