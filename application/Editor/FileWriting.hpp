#pragma once

#include <string>
#include <string_view>

namespace Tavrin::Editor {

// Writes `text` (UTF-8) to the file as the editor saves it: every line end in it (CR LF, LF, CR or
// U+2029, as the text buffer splits lines) becomes `line_end`, nothing is added at the end, and the
// whole is converted to `charset` (a byte-order mark is written only when the text starts with
// U+FEFF, or when `charset` is a UTF-16 or UTF-32 without a byte order, as iconv writes one).
// An existing file is replaced through GIO: written to a temporary file beside it that takes its
// mode and owner, then renamed over it, so a failed write leaves it whole (a symbolic link or a file
// with several hard links is written in place). Blocking: run it off the main loop. Throws
// Tavrin::Error with GIO's domain, code and message; a cancelled thread stops between chunks and
// leaves the file as it was.
void write_text_file(const std::string& path, std::string_view text, const std::string& line_end,
                     const std::string& charset);

} // namespace Tavrin::Editor
