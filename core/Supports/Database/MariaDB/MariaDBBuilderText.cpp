/*
 * Cuts and rewrites pieces of SQL text for the MariaDB builder and adapter: routine bodies, comma
 * lists, and literals printed by the server. Plain string work is done character by character,
 * while splitting lists and rewriting literals goes through the Lexer, so that commas and
 * backslashes inside quotes are told apart from SQL syntax. The functions share no state and keep
 * nothing between calls.
 */
#include "core/Supports/Database/MariaDB/MariaDBBuilderText.hpp"

#include "core/Foundation/Sql/ColumnList.hpp"
#include "core/Foundation/Sql/Lexer.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Model/MetaObject.hpp"

#include <algorithm>
#include <cctype>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

std::string upper(std::string_view text) {
    std::string out(text);
    for (auto& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

std::string strip(std::string_view text) {
    const auto space = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        // The address test matters when the first item is empty: {"", "a"} joined with "," gives
        // ",a", where testing out alone would lose the separator.
        if (!out.empty() || &item != &items.front()) out += separator;
        out += item;
    }
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

const std::string& database_of(const MetaModel::MetaObject& object) {
    return object.get_schema().empty() ? object.get_database() : object.get_schema();
}

// The result points at the stored value, not a copy; nullptr means the key is missing, which
// differs from a key with an empty value.
const std::string* attribute(const MetaModel::MetaObject& object, const std::string& key) {
    const auto& attributes = *object.get_attributes();
    const auto found = attributes.find(key);
    return found != attributes.end() ? &found->second : nullptr;
}

namespace {

bool word_char(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$'; }

// BEGIN ... END, optionally labelled ("label: BEGIN").
bool is_compound(std::string_view text) {
    // For "l1 : BEGIN", at stops at 2 and colon at 3, and the label is cut off; without a colon
    // the text is tested whole.
    std::size_t at = 0;
    while (at < text.size() && word_char(text[at])) ++at;
    std::size_t colon = at;
    while (colon < text.size() && std::isspace(static_cast<unsigned char>(text[colon]))) ++colon;
    if (at > 0 && colon < text.size() && text[colon] == ':') {
        text.remove_prefix(colon + 1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    }
    // The character after BEGIN must exist and end the word, so "BEGINNING" doesn't count.
    return text.size() > 5 && upper(text.substr(0, 5)) == "BEGIN" && !word_char(text[5]);
}

} // namespace

std::string routine_body(std::string_view body) {
    std::string text = strip(body);
    while (!text.empty() && text.back() == ';') text = strip(std::string_view(text).substr(0, text.size() - 1));
    // Tested before the split, because a compound body has semicolons of its own and must not be
    // wrapped again.
    if (is_compound(text) || Foundation::Sql::StatementSplitter::split(text).size() <= 1) return text;
    // Puts back the last ";" that the loop removed: "SET a = 1; SET b = 2;" ends as "SET b = 2;"
    // before END.
    return "BEGIN\n  " + text + ";\nEND";
}

std::string unquote_literal(std::string_view literal) { return Foundation::Sql::literal_value(literal); }

std::string server_text(std::string_view sql, Helpers::Sql::Escapes escapes) {
    if (escapes == Helpers::Sql::Escapes::backslash || sql.find('\\') == std::string_view::npos) return std::string(sql);
    namespace Lex = Foundation::Sql;
    std::string out;
    out.reserve(sql.size());
    // The output is built from token texts alone, so whatever the tokens didn't cover would be
    // dropped.
    for (const auto& token : Lex::Lexer::tokenize(sql)) {
        const std::string_view text = token.text(sql);
        const bool plain_string = (token.kind == Lex::TokenKind::String || token.kind == Lex::TokenKind::DoubleQuoted) &&
                                  (text.front() == '\'' || text.front() == '"');
        if (plain_string && text.find('\\') != std::string_view::npos)
            out += Helpers::Sql::quote_string(unquote_literal(text), escapes);
        else
            out += text;
    }
    return out;
}

std::string requote_members(std::string_view members, Helpers::Sql::Escapes escapes) {
    return server_text(members, escapes);
}

std::vector<std::string> split_list(std::string_view list) {
    std::vector<std::string> items;
    int depth = 0;
    std::size_t from = 0;
    for (const auto& token : Foundation::Sql::Lexer::tokenize(list)) {
        if (token.kind != Foundation::Sql::TokenKind::Symbol) continue;
        const std::string_view piece = token.text(list);
        if (piece == "(") ++depth;
        if (piece == ")") --depth;
        // Only a comma at depth 0 splits: "a, f(b, c)" gives "a" and "f(b, c)".
        if (piece == "," && depth == 0) {
            items.push_back(strip(list.substr(from, token.offset - from)));
            from = token.offset + 1;
        }
    }
    // An empty last item is kept once a comma was seen: "a," gives "a" and "", while blank input
    // gives no items.
    if (const std::string last = strip(list.substr(from)); !last.empty() || !items.empty()) items.push_back(last);
    return items;
}

bool is_plain_number(std::string_view text) {
    if (text.empty()) return false;
    bool point = false;
    for (char ch : text) {
        if (ch == '.' && !point) {
            point = true;
        } else if (!std::isdigit(static_cast<unsigned char>(ch))) {
            return false;
        }
    }
    // "1." and ".5" pass; a lone point, a sign or a second point doesn't.
    return text != ".";
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
