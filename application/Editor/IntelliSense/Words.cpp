/*
 * Cuts words, function names and argument text out of a GtkTextBuffer and turns a function's
 * signature into call-tip markup. The readers only move iterators and copy text, and leave the
 * buffer unchanged. The pieces fit in a chain: argument_text_before finds the opening parenthesis,
 * function_word_before reads the name in front of it, lookup_signature fetches the signature, and
 * call_tip_markup marks the parameter that the argument text has reached.
 */
#include "application/Editor/IntelliSense/Words.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "services/IntelliSense/DataHostManager.hpp"
#include "core/Helpers/StringHelper.hpp"

namespace Tavrin::Editor::IntelliSense::Words {

// The length is passed on, so the view need not end in a null byte.
std::string escape_markup(std::string_view text) {
    char* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string out(escaped);
    g_free(escaped);
    return out;
}

// Dot and quotes are left out on purpose of this set: a dotted, quoted name such as `a`.`b` stays
// one word, and the callers take it apart themselves.
bool is_word_delimiter(gunichar c) {
    switch (c) {
    case ' ': case ',': case ';': case ':': case '?': case '{': case '}': case '[': case ']': case '(': case ')':
    case '+': case '-': case '=': case '&': case '|': case '<': case '>': case '*': case '/': case '\n': case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

bool is_name_part_delimiter(gunichar c) {
    return is_word_delimiter(c) || c == '.' || c == '`' || c == '\'' || c == '"';
}

// In "db.name" with the cursor inside "name", the word set gives "db.name" and the name-part set
// gives "name". Between two delimiters both ends stay at `at`, which makes an empty word.
void bounds(const GtkTextIter* at, bool name_part, GtkTextIter* start, GtkTextIter* end) {
    const auto delimiter = name_part ? is_name_part_delimiter : is_word_delimiter;
    *start = *at;
    while (!gtk_text_iter_is_start(start)) {
        // Looks at the character before `start` through a copy, so `start` never steps onto the
        // delimiter.
        GtkTextIter before = *start;
        gtk_text_iter_backward_char(&before);
        if (delimiter(gtk_text_iter_get_char(&before))) break;
        *start = before;
    }
    *end = *at;
    while (!gtk_text_iter_is_end(end) && !delimiter(gtk_text_iter_get_char(end))) gtk_text_iter_forward_char(end);
}

std::string at_cursor(GtkTextBuffer* buffer, bool name_part) {
    GtkTextIter cursor, start, end;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    bounds(&cursor, name_part, &start, &end);
    char* text = gtk_text_iter_get_slice(&start, &end);
    std::string word(text);
    g_free(text);
    return word;
}

// Going byte by byte is sound for UTF-8, because these three ASCII characters never occur inside a
// multi-byte sequence.
std::string strip_quotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '`' && c != '\'' && c != '"') out.push_back(c);
    return out;
}

// The result has at least one piece: an empty text gives one empty string. call_tip_markup relies
// on the count, which is the number of separators plus one.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

FunctionName function_name(const std::string& word) {
    if (word.find('.') == std::string::npos) return {"FUN", "", word};
    const auto parts = split(word, '.');
    // A dot was found, so there are at least two parts. "a.b.c.d" goes on to give a, b and c, and
    // drops d.
    if (parts.size() == 2) return {parts[0], "", parts[1]};
    return {parts[0], parts[1], parts[2]};
}

// The "(" itself is not part of the word. A blank right before it ends the scan at once, so "f ("
// gives an empty word.
std::string function_word_before(const GtkTextIter* open) {
    GtkTextIter start = *open, end = *open;
    while (!gtk_text_iter_is_start(&start)) {
        GtkTextIter before = start;
        gtk_text_iter_backward_char(&before);
        if (is_word_delimiter(gtk_text_iter_get_char(&before))) break;
        start = before;
    }
    char* text = gtk_text_iter_get_slice(&start, &end);
    std::string word = strip_quotes(text);
    g_free(text);
    return word;
}

std::string argument_text_before(const GtkTextIter* at, GtkTextIter* open) {
    GtkTextIter start = *at;
    GtkTextIter limit;
    gtk_text_buffer_get_start_iter(gtk_text_iter_get_buffer(at), &limit);
    const bool found = gtk_text_iter_backward_find_char(
        &start, Helpers::guarded<[](gunichar c, gpointer) -> gboolean { return c == '('; }>, nullptr, &limit);
    if (found) {
        // Stored before the step over the parenthesis, so `open` points at the "(" as
        // function_word_before expects. Without a match `open` is left untouched.
        if (open) *open = start;
        gtk_text_iter_forward_char(&start);
    } else {
        start = limit;
    }
    char* text = gtk_text_iter_get_slice(&start, at);
    std::string argument(text);
    g_free(text);
    return argument;
}

std::string lookup_signature(const Tavrin::IntelliSense::DataHostManager* registry, const std::string& uuid_conn,
                             const std::string& word) {
    if (word.empty() || !registry) return {};
    auto host = registry->get_datahost(uuid_conn);
    if (!host) return {};
    const FunctionName f = function_name(word);
    std::string signature;
    host->get_member_signature(f.schema, f.table, f.name, signature);
    return Verdane::Helpers::StringHelper::strip(signature);
}

std::string call_tip_markup(const std::string& signature, const std::string& argument_text) {
    // "a, b" gives 2 and marks the second parameter; "a," also gives 2, since the empty piece
    // after the comma counts. 0 stands for no text yet. A count beyond the last parameter marks
    // none.
    const std::size_t argument = argument_text.empty() ? 0 : split(argument_text, ',').size();
    const std::size_t open = signature.find('(');
    const std::size_t p = open == std::string::npos ? 0 : open + 1;
    std::size_t q = signature.find(')', p);
    // Keeps p <= q, since the length q - p below is unsigned and would wrap. The empty signature
    // is handled apart because size() - 1 would wrap too.
    if (q == std::string::npos) q = signature.empty() ? 0 : std::max(p, signature.size() - 1);

    std::string markup = escape_markup(std::string_view(signature).substr(0, p));
    const std::string_view parameters = std::string_view(signature).substr(p, q - p);
    if (!parameters.empty()) {
        // The parameters as written, separators and blanks kept; only the current one is marked.
        const auto pieces = split(parameters, ',');
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i) markup += ',';
            const bool current = argument == 0 ? i == 0 : i + 1 == argument;
            // For "f(x, y)" and argument 2 the piece is " y": the blank goes in front of the span,
            // so the underline starts at "y". A piece of blanks alone is never marked.
            const std::size_t lead = pieces[i].find_first_not_of(" \t");
            if (!current || lead == std::string::npos) {
                markup += escape_markup(pieces[i]);
                continue;
            }
            markup += escape_markup(std::string_view(pieces[i]).substr(0, lead)) +
                      "<span foreground=\"red\" underline=\"single\">" + escape_markup(pieces[i].substr(lead)) +
                      "</span>";
        }
    }
    markup += escape_markup(std::string_view(signature).substr(q));
    return markup;
}

} // namespace Tavrin::Editor::IntelliSense::Words
