/*
 * Rewrites, splits, searches and compares UTF-8 text with the help of GLib. Steps that need
 * Unicode rules first pass their text through valid_utf8, and the searches that ignore case
 * upper-case both sides through folded before comparing bytes. search_array is the exception, as
 * it folds ASCII letters only. The list searches share find_index, which reports the first hit or
 * -1. The one state kept between calls is the compiled word pattern behind proper_case.
 */
#include "core/Helpers/StringHelper.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace Tavrin::Verdane::Helpers {

namespace {

// Strings allocated by GLib must go back through g_free, so the smart pointer carries this deleter
// instead of delete.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

// Text that is not valid UTF-8 gets replacement characters, so GLib's Unicode functions are safe.
std::string valid_utf8(std::string_view s) {
    // A NUL byte fails this check as well and is replaced below, so the C strings used from here
    // on are not cut short.
    if (g_utf8_validate_len(s.data(), s.size(), nullptr)) return std::string(s);
    GChars v(g_utf8_make_valid(s.data(), static_cast<gssize>(s.size())));
    return v.get();
}

// The result can differ in byte length from the input ("ß" becomes "SS", the three-byte "ﬁ"
// ligature becomes two bytes), so offsets in one do not carry over to the other.
std::string upper(std::string_view s) {
    std::string v = valid_utf8(s);
    GChars u(g_utf8_strup(v.data(), static_cast<gssize>(v.size())));
    return u.get();
}

std::string lower(std::string_view s) {
    std::string v = valid_utf8(s);
    GChars l(g_utf8_strdown(v.data(), static_cast<gssize>(v.size())));
    return l.get();
}

// The size test comes first because std::equal takes its length from a alone. Bytes outside ASCII
// must match exactly, so "É" and "é" differ here.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim_blank(std::string_view s) {
    while (!s.empty() && g_ascii_isspace(s.front())) s.remove_prefix(1);
    while (!s.empty() && g_ascii_isspace(s.back())) s.remove_suffix(1);
    return s;
}

// Both sides as compared: unchanged, or upper-cased when the comparison ignores case.
std::string folded(std::string_view s, bool case_sensitive) {
    return case_sensitive ? std::string(s) : upper(s);
}

template <class Pred>
long find_index(const std::vector<std::string>& values, Pred pred) {
    for (size_t i = 0; i < values.size(); ++i)
        if (pred(values[i])) return static_cast<long>(i);
    return -1;
}

// Compiled on the first call and kept for the life of the process, so callers must not unref it.
GRegex* word_regex() {
    static GRegex* regex = g_regex_new("[\\w']+", static_cast<GRegexCompileFlags>(G_REGEX_CASELESS | G_REGEX_MULTILINE),
                                       static_cast<GRegexMatchFlags>(0), nullptr);
    return regex;
}

} // namespace

// Copies the gaps between words unchanged and rewrites each word: "o'neil & SONS" gives "O'neil &
// Sons", since the apostrophe belongs to the word.
std::string StringHelper::proper_case(std::string_view str) {
    if (str.empty()) return {};
    const std::string text = valid_utf8(str);
    std::string out;
    out.reserve(text.size());
    // The match info refers to text while it is stepped through, so text must stay alive and
    // unchanged until the info is freed.
    GMatchInfo* info = nullptr;
    // Byte offset in text just past the last word written; what lies between it and the next match
    // is copied as it stands.
    size_t copied = 0;
    g_regex_match(word_regex(), text.c_str(), static_cast<GRegexMatchFlags>(0), &info);
    while (g_match_info_matches(info)) {
        int start = 0, end = 0;
        g_match_info_fetch_pos(info, 0, &start, &end);
        out.append(text, copied, static_cast<size_t>(start) - copied);
        std::string word = lower(std::string_view(text).substr(start, end - start));
        // The first character may take several bytes, so its length is measured in the lower-cased
        // word, not assumed to be one.
        const char* second = g_utf8_next_char(word.c_str());
        size_t first_len = static_cast<size_t>(second - word.c_str());
        out += upper(std::string_view(word).substr(0, first_len));
        out.append(word, first_len);
        copied = static_cast<size_t>(end);
        g_match_info_next(info, nullptr);
    }
    g_match_info_free(info);
    out.append(text, copied);
    return out;
}

// Entries come out in key order: {b:2, a:1} with ";" gives "a=1;b=2;". Nothing is escaped, so
// arraify_data reads the same pairs back only when no key holds "=" and no key or value holds the
// delimiter.
std::string StringHelper::stringify_data(const std::map<std::string, std::string>& data,
                                         std::string_view delimiter) {
    std::string out;
    for (const auto& [key, value] : data) {
        out += key;
        out += '=';
        out += value;
        out += delimiter;
    }
    return out;
}

// With ";" the text "a=1;b;a=x=y" gives a the value "x=y" and b no value: only the first "="
// splits, and the second a replaces the first.
std::map<std::string, std::optional<std::string>> StringHelper::arraify_data(std::string_view connection,
                                                                           std::string_view delimiter) {
    std::map<std::string, std::optional<std::string>> out;
    auto add = [&out](std::string_view piece) {
        if (piece.empty()) return;
        auto eq = piece.find('=');
        if (eq == std::string_view::npos)
            out.insert_or_assign(std::string(piece), std::nullopt);
        else
            out.insert_or_assign(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
    };
    // An empty delimiter would be found at every position without moving pos forward, so the whole
    // text is taken as one piece.
    if (delimiter.empty()) {
        add(connection);
        return out;
    }
    size_t pos = 0;
    for (;;) {
        size_t next = connection.find(delimiter, pos);
        if (next == std::string_view::npos) {
            add(connection.substr(pos));
            break;
        }
        add(connection.substr(pos, next - pos));
        pos = next + delimiter.size();
    }
    return out;
}

std::string StringHelper::strip(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // Once a first non-blank exists a last one does too, so this search cannot fail. For "  ab "
    // they are 2 and 3, giving a length of 2.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// Builds one pattern for both ends: chars "x" gives "^[x]+|[x]+$", which turns "xxaxbxx" into
// "axb".
std::string StringHelper::trim_chars(std::string_view text, std::string_view chars) {
    const std::string set(chars);
    const std::string pattern = "^[" + set + "]+|[" + set + "]+$";
    GRegex* regex = g_regex_new(pattern.c_str(), static_cast<GRegexCompileFlags>(0),
                                static_cast<GRegexMatchFlags>(0), nullptr);
    // This path returns the bytes untouched, whereas after a successful compile invalid UTF-8
    // comes back as replacement characters.
    if (!regex) return std::string(text);
    const std::string subject = valid_utf8(text);
    GChars out(g_regex_replace_literal(regex, subject.c_str(), static_cast<gssize>(subject.size()), 0, "",
                                       static_cast<GRegexMatchFlags>(0), nullptr));
    g_regex_unref(regex);
    return out ? std::string(out.get()) : subject;
}

bool StringHelper::contains_array(std::string_view text, const std::vector<std::string>& needles,
                                  bool case_sensitive) {
    return index_of_array(text, needles, case_sensitive) >= 0;
}

// List order decides, not position: in "abc" the needles {"c", "a"} give 2. An empty needle
// matches at 0.
long StringHelper::index_of_array(std::string_view text, const std::vector<std::string>& needles,
                                  bool case_sensitive) {
    const std::string haystack = folded(text, case_sensitive);
    for (const auto& n : needles) {
        auto pos = haystack.find(folded(n, case_sensitive));
        if (pos != std::string::npos) return static_cast<long>(pos);
    }
    return -1;
}

long StringHelper::search_array(const std::vector<std::string>& values, std::string_view needle,
                                bool case_sensitive) {
    return find_index(values, [&](const std::string& v) { return case_sensitive ? v == needle : ascii_iequal(v, needle); });
}

// The needle is folded once, outside the loop over the values. An empty needle matches the first
// value of a list that has one.
long StringHelper::search_array_prefix(const std::vector<std::string>& values, std::string_view needle,
                                       bool case_sensitive) {
    const std::string n = folded(needle, case_sensitive);
    return find_index(values, [&](const std::string& v) { return folded(v, case_sensitive).starts_with(n); });
}

long StringHelper::search_array_suffix(const std::vector<std::string>& values, std::string_view needle,
                                       bool case_sensitive) {
    const std::string n = folded(needle, case_sensitive);
    return find_index(values, [&](const std::string& v) { return folded(v, case_sensitive).ends_with(n); });
}

// The roles are the reverse of search_array_prefix: here the list holds the prefixes and content
// is the text tested. An empty value in the list matches any content.
bool StringHelper::prefix_with_array(std::string_view content, const std::vector<std::string>& values,
                                     bool case_sensitive) {
    const std::string c = folded(content, case_sensitive);
    return find_index(values, [&](const std::string& v) { return c.starts_with(folded(v, case_sensitive)); }) >= 0;
}

bool StringHelper::suffix_with_array(std::string_view content, const std::vector<std::string>& values,
                                     bool case_sensitive) {
    const std::string c = folded(content, case_sensitive);
    return find_index(values, [&](const std::string& v) { return c.ends_with(folded(v, case_sensitive)); }) >= 0;
}

// Each pair works on the result of the pair before, so "a" with a→b and then b→c ends as "c".
std::optional<std::string> StringHelper::replace_array(std::string_view plain, const std::vector<std::string>& old_texts,
                                                       const std::vector<std::string>& new_texts) {
    if (old_texts.size() != new_texts.size()) return std::nullopt;
    std::string text(plain);
    for (size_t i = 0; i < old_texts.size(); ++i) {
        const std::string& from = old_texts[i];
        const std::string& to = new_texts[i];
        // An empty search text would match at every step without advancing pos, and the loop below
        // would not end.
        if (from.empty() || from == to) continue;
        std::string next;
        size_t pos = 0;
        // The search goes on behind the hit in the old text, so inserted text is not searched
        // again for the same pair; a→aa ends.
        for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
            next.append(text, pos, hit - pos);
            next += to;
        }
        next.append(text, pos);
        text = std::move(next);
    }
    return text;
}

// Old {"a", "b"} against new {"b", "c"} gives kept b, added c and removed a. Kept and added follow
// the order of the new list, removed that of the old; repeated items are reported each time.
StringHelper::Diff StringHelper::diff_array(const std::vector<std::string>& old_values,
                                            const std::vector<std::string>& new_values) {
    auto holds = [](const std::vector<std::string>& list, std::string_view item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    Diff d;
    for (const auto& v : new_values) {
        auto item = trim_blank(v);
        if (item.empty()) continue;
        (holds(old_values, item) ? d.kept : d.added).emplace_back(item);
    }
    for (const auto& v : old_values) {
        auto item = trim_blank(v);
        if (!item.empty() && !holds(new_values, item)) d.removed.emplace_back(item);
    }
    return d;
}

// Copies unescaped stretches in one append and breaks off only where a byte needs replacing. For
// "a", line feed, "b", the a is flushed at index 1, \n is written, plain moves to 2, and the b
// follows after the loop.
void StringHelper::append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0; // start of the run copied as it stands
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const gunichar u = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
            // GLib answers -1 for an invalid sequence and -2 for one cut off by the end of the
            // text; both are handled as a bad byte.
            if (u != static_cast<gunichar>(-1) && u != static_cast<gunichar>(-2)) {
                i += static_cast<std::size_t>(g_utf8_skip[c]);
                continue;
            }
            out.append(text.substr(plain, i - plain));
            out += "\ufffd";
            // Only one byte is skipped, so the scan picks up again at the very next byte and each
            // bad byte gets its own U+FFFD.
            plain = ++i;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) {
            ++i;
            continue;
        }
        out.append(text.substr(plain, i - plain));
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        plain = ++i;
    }
    out.append(text.substr(plain));
    out += '"';
}

} // namespace Tavrin::Verdane::Helpers
