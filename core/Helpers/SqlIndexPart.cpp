/*
 * Takes an index column entry apart from its right end and joins it again. The order word is cut
 * first, because a length can only be seen once it stands last; what remains is the name. The bare
 * column is then read from the name part alone. Parsing reports no error: text that fits neither
 * pattern stays in the name.
 */
#include "core/Helpers/SqlIndexPart.hpp"

#include <cctype>

namespace Tavrin::Verdane::Helpers::Sql {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Only the text is folded to upper case, so word has to be given in upper case.
bool ends_with_word(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    const auto tail = text.substr(text.size() - word.size());
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(tail[i])) != word[i]) return false;
    // A whole word after a blank or a closing bracket or quote.
    if (text.size() == word.size()) return false;
    const char before = text[text.size() - word.size() - 1];
    // "`a`DESC" passes, since a backtick is no word character; "mydesc" does not and stays a name.
    return !is_word(before);
}

} // namespace

IndexPart parse_index_part(std::string_view entry) {
    IndexPart part;
    std::string_view rest = trim(entry);
    for (std::string_view word : {"DESC", "ASC"}) {
        if (ends_with_word(rest, word)) {
            part.order = std::string(word);
            rest = trim(rest.substr(0, rest.size() - word.size()));
            break;
        }
    }
    if (!rest.empty() && rest.back() == ')') {
        const auto open = rest.rfind('(');
        // The 2 takes off both brackets: in "`title`(20)" the size is 11 and open is 7, which
        // leaves the 2 characters "20".
        const auto digits = open == std::string_view::npos ? std::string_view() : rest.substr(open + 1, rest.size() - open - 2);
        // Empty brackets are no length, so "f()" stays whole in the name.
        bool all_digits = !digits.empty();
        for (char c : digits) all_digits = all_digits && std::isdigit(static_cast<unsigned char>(c));
        // A bracket with nothing before it is the name itself.
        if (all_digits && !trim(rest.substr(0, open)).empty()) {
            part.length = std::string(digits);
            rest = trim(rest.substr(0, open));
        }
    }
    part.name = std::string(rest);
    return part;
}

std::string compose_index_part(const IndexPart& part) {
    std::string text = part.name;
    if (!part.length.empty()) text += "(" + part.length + ")";
    // Spacing and case are evened out on a round trip: "a (10)  desc" comes back as "a(10) DESC".
    if (!part.order.empty()) text += " " + part.order;
    return text;
}

std::string index_part_column(std::string_view name) {
    name = trim(name);
    // The size test keeps a lone backtick from serving as both the opening and the closing one.
    if (name.size() >= 2 && name.front() == '`' && name.back() == '`') {
        std::string column;
        for (std::size_t i = 1; i + 1 < name.size(); ++i) {
            if (name[i] == '`') {
                // Only a doubled backtick stays inside one name.
                if (i + 2 >= name.size() || name[i + 1] != '`') return {};
                ++i;
            }
            column += name[i];
        }
        return column;
    }
    for (char c : name)
        if (!is_word(c)) return {};
    return std::string(name);
}

} // namespace Tavrin::Verdane::Helpers::Sql
