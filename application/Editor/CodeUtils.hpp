#pragma once

#include <gtksourceview/gtksource.h>

#include <optional>
#include <string>

namespace Tavrin::Editor {

// The line-ending rules of the editor: which line ending a text uses, and rewriting every line end
// of a buffer or a string to one kind (GtkSourceNewlineType: LF 0, CR 1, CR LF 2).
class CodeUtils {
public:
    // The kind of the buffer's first line end; LF when the buffer has none (a new text is written
    // with the platform's line end). A null buffer logs a critical message and gives LF.
    static GtkSourceNewlineType get_line_ending(GtkTextBuffer* buffer);

    // Rewrites every line end of the buffer to `kind` as one user action, so one undo takes it back.
    // A kind outside the three is taken as LF.
    static void convert_buffer_line_ending(GtkTextBuffer* buffer, GtkSourceNewlineType kind);

    // `text` with every CR, LF and CR LF rewritten to `kind` (CR LF for a kind outside the three).
    // A null text logs a critical message and gives nothing.
    static std::optional<std::string> convert_string_line_ending(const char* text, GtkSourceNewlineType kind);
    static std::string convert_string_line_ending(const std::string& text, GtkSourceNewlineType kind);
};

} // namespace Tavrin::Editor
