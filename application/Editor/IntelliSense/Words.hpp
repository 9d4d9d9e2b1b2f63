#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::IntelliSense { class DataHostManager; }

// How completion reads words out of the editor's text.
namespace Tavrin::Editor::IntelliSense::Words {

// The characters that end a word: " ,;:?{}[]()+-=&|<>*/", line feed, tab and carriage return.
bool is_word_delimiter(gunichar c);
// The same plus ".", "`", "'" and '"': what ends one part of a dotted or quoted name.
bool is_name_part_delimiter(gunichar c);

// The word around `at`: back to the delimiter before it, forward to the one at or after it.
// `name_part`: delimited by the name-part set, else by the word set.
void bounds(const GtkTextIter* at, bool name_part, GtkTextIter* start, GtkTextIter* end);
// The word around the cursor.
std::string at_cursor(GtkTextBuffer* buffer, bool name_part);

// The text without backticks, single and double quotes.
std::string strip_quotes(std::string_view text);
// Split at every `separator`, empty pieces kept ("a." gives "a" and "").
std::vector<std::string> split(std::string_view text, char separator);

// Where a function word is looked up in the cache: no dot gives schema "FUN"; "s.f" schema s and
// name f; three parts or more, schema, table and name from the first three.
struct FunctionName {
    std::string schema, table, name;
};
FunctionName function_name(const std::string& word);

// The function word before `open` (an iter at a "("): back to the nearest word delimiter,
// quotes removed.
std::string function_word_before(const GtkTextIter* open);
// The text between the nearest "(" before `at` and `at` (all of it before `at` without one); `open`
// gets that "(" when there is one.
std::string argument_text_before(const GtkTextIter* at, GtkTextIter* open);

// The signature the cache `registry` holds under `uuid_conn` for a function word; empty without.
std::string lookup_signature(const Tavrin::IntelliSense::DataHostManager* registry, const std::string& uuid_conn,
                             const std::string& word);

// Text made safe to stand in markup.
std::string escape_markup(std::string_view text);

// The markup of a call tip: the signature with the parameter the argument text has reached (its
// number of comma-separated pieces; the first when none) in red and underlined. Every piece of the
// signature is escaped.
std::string call_tip_markup(const std::string& signature, const std::string& argument_text);

} // namespace Tavrin::Editor::IntelliSense::Words
