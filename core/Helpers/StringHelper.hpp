#pragma once

// Text and string-list operations. Texts are UTF-8; positions are byte offsets, indexes count from
// 0 and "not found" is -1.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Helpers {

class StringHelper {
public:
    StringHelper() = delete;

    // Each word ([\w']+, Unicode letters included) lower-cased with its first character upper-cased.
    static std::string proper_case(std::string_view str);

    // "key=value<delimiter>" for each entry, the delimiter also after the last pair.
    static std::string stringify_data(const std::map<std::string, std::string>& data, std::string_view delimiter);
    // The text split at every delimiter, each non-empty piece at its first "="; a piece without "="
    // has no value; a later key replaces an earlier one.
    static std::map<std::string, std::optional<std::string>> arraify_data(std::string_view connection,
                                                                        std::string_view delimiter);
    // The text without leading and trailing runs of chars; chars is a regular-expression character
    // class body ("a-z" is a range). A class that does not compile leaves the text as it is.
    static std::string trim_chars(std::string_view text, std::string_view chars);
    // The text without leading and trailing ASCII white space (space, tab, line feed, carriage
    // return, form feed, vertical tab), as editors hand their text over.
    static std::string strip(std::string_view text);

    // Whether the text contains any needle (case-insensitive: both upper-cased, Unicode).
    static bool contains_array(std::string_view text, const std::vector<std::string>& needles, bool case_sensitive);
    // Byte position of the first needle, in list order, that occurs in the text; without case the
    // position counts in the upper-cased text.
    static long index_of_array(std::string_view text, const std::vector<std::string>& needles, bool case_sensitive);
    // Index of the first value equal to needle (case-insensitive for ASCII letters only).
    static long search_array(const std::vector<std::string>& values, std::string_view needle, bool case_sensitive);
    // Index of the first value that starts (ends) with needle (case-insensitive: Unicode upper case).
    static long search_array_prefix(const std::vector<std::string>& values, std::string_view needle,
                                    bool case_sensitive);
    static long search_array_suffix(const std::vector<std::string>& values, std::string_view needle,
                                    bool case_sensitive);
    // Whether content starts (ends) with any of the values (case-insensitive: Unicode upper case).
    static bool prefix_with_array(std::string_view content, const std::vector<std::string>& values,
                                  bool case_sensitive);
    static bool suffix_with_array(std::string_view content, const std::vector<std::string>& values,
                                  bool case_sensitive);

    // plain with old_texts[i] replaced literally by new_texts[i], one pair after the other; nothing
    // when the lists differ in length.
    static std::optional<std::string> replace_array(std::string_view plain, const std::vector<std::string>& old_texts,
                                                    const std::vector<std::string>& new_texts);

    struct Diff {
        std::vector<std::string> kept;
        std::vector<std::string> removed;
        std::vector<std::string> added;
    };
    // Items compared trimmed against the other list's items as they stand; blank items are skipped.
    static Diff diff_array(const std::vector<std::string>& old_values, const std::vector<std::string>& new_values);

    // The text as a JSON string, quotes included, appended to `out`: quote, backslash and control
    // characters escaped; bytes that are not UTF-8 become U+FFFD, so the result is always JSON.
    static void append_json_string(std::string& out, std::string_view text);
};

} // namespace Tavrin::Verdane::Helpers
