/*
 * Reads list text into entries and writes entries back. Reading lexes the text once, drops blanks
 * and comments, cuts the remaining tokens at commas outside brackets and then works on each piece.
 * Tokens hold only offsets, so each step needs the very text they were read from. A column piece
 * loses its order first, then its length, and what is left is the name; a member piece is decoded
 * as a literal or kept as typed. Writing works from the values alone.
 */
#include "core/Foundation/Sql/ColumnList.hpp"

#include "core/Helpers/SqlQuote.hpp"

#include <charconv>

namespace Tavrin::Verdane::Foundation::Sql {

namespace {

bool code(const Token& token) {
    return token.kind != TokenKind::Whitespace && token.kind != TokenKind::LineComment &&
           token.kind != TokenKind::BlockComment;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && is_space_byte(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && is_space_byte(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// Needs a closed quoted token, as the last byte is taken for the closing quote and never copied.
std::string unquote_name(std::string_view quoted) {
    const char quote = quoted.front();
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        out += quoted[i];
        // `a``b` gives a`b: the first of the two backticks is copied, the second stepped over.
        if (quoted[i] == quote && quoted[i + 1] == quote) ++i;
    }
    return out;
}

// The code tokens of `text` cut at its top-level commas.
std::vector<std::vector<Token>> pieces(std::string_view text) {
    // One piece stands from the start, so an empty text gives one empty piece, and callers must
    // skip those.
    std::vector<std::vector<Token>> out(1);
    int depth = 0;
    for (const auto& token : Lexer::tokenize(text)) {
        if (!code(token)) continue;
        const std::string_view piece = token.text(text);
        if (token.kind == TokenKind::Symbol) {
            if (piece == "(") ++depth;
            if (piece == ")") --depth;
            // In "(a, b), c" the first comma is at depth 1 and stays. A stray ")" takes depth
            // below 0, and <= still cuts at the commas after it.
            if (piece == "," && depth <= 0) {
                out.emplace_back();
                continue;
            }
        }
        out.back().push_back(token);
    }
    return out;
}

} // namespace

namespace {

// The name of a piece's tokens that remain once its length and order are taken off.
void read_name(std::string_view text, const std::vector<Token>& tokens, ListColumn& column) {
    if (tokens.empty()) return;
    if (tokens.size() == 1 &&
        (tokens[0].kind == TokenKind::QuotedName || tokens[0].kind == TokenKind::DoubleQuoted) &&
        !tokens[0].unterminated) {
        column.name = unquote_name(tokens[0].text(text));
        return;
    }
    // Cut from the source, not joined from tokens, so blanks and comments between them stay.
    column.name = trimmed(
        text.substr(tokens.front().offset, tokens.back().offset + tokens.back().length - tokens.front().offset));
    // What is typed without quotes ("first name", "c'd") is one name; a bracket makes it SQL, as the
    // server wants an expression part bracketed ("(a + b)").
    for (const auto& token : tokens)
        if (token.kind == TokenKind::Symbol && token.text(text) == "(") column.expression = true;
}

} // namespace

std::vector<ListColumn> parse_column_list(std::string_view text) {
    std::vector<ListColumn> columns;
    for (auto tokens : pieces(text)) {
        if (tokens.empty()) continue;
        ListColumn column;
        const auto last = [&] { return tokens.back().text(text); };
        // A lone "desc" is a column's name; only after another token is it an order.
        if (tokens.size() > 1 && tokens.back().kind == TokenKind::Word &&
            (word_equals(last(), "ASC") || word_equals(last(), "DESC"))) {
            column.order = word_equals(last(), "ASC") ? "ASC" : "DESC";
            tokens.pop_back();
        }
        // "(n)" at the end, after something: a lone "(10)" is an expression.
        const std::size_t n = tokens.size();
        // The order is gone by now: "`a`(10) DESC" has n = 4, so n - 3 is the "(" and the name
        // stays. In "LEFT(a, 3)" n - 3 is the comma, so the 3 is no length.
        if (n > 3 && tokens[n - 1].text(text) == ")" && tokens[n - 3].text(text) == "(" &&
            tokens[n - 2].kind == TokenKind::Number) {
            column.length = parse_prefix_length(tokens[n - 2].text(text)).value_or(0);
            tokens.resize(n - 3);
        }
        read_name(text, tokens, column);
        if (!column.name.empty()) columns.push_back(std::move(column));
    }
    return columns;
}

std::optional<std::uint32_t> parse_prefix_length(std::string_view digits) {
    if (digits.empty()) return 0;
    std::uint32_t length = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length, 10);
    // from_chars takes no sign or blank here and may stop early, so the end is checked too: "+5"
    // and "12a" give none, and a number too big for 32 bits sets ec.
    if (ec != std::errc() || end != digits.data() + digits.size() || length > max_prefix_length) return std::nullopt;
    return length;
}

// Nothing is cut or taken off: "a, b" is one name, and "a(10)" becomes an expression because of
// its bracket.
ListColumn parse_list_name(std::string_view text) {
    std::vector<Token> tokens;
    for (const auto& token : Lexer::tokenize(text))
        if (code(token)) tokens.push_back(token);
    ListColumn column;
    read_name(text, tokens, column);
    return column;
}

std::string write_list_column(const ListColumn& column) {
    std::string text = column.expression ? column.name : Helpers::Sql::quote_identifier(column.name);
    if (column.length > 0) text += "(" + std::to_string(column.length) + ")";
    if (!column.order.empty()) text += " " + column.order;
    return text;
}

std::string write_column_list(const std::vector<ListColumn>& columns) {
    std::string text;
    for (const auto& column : columns) {
        if (column.name.empty()) continue;
        // Tests the text, not an index, so a skipped first entry leaves no leading comma.
        if (!text.empty()) text += ", ";
        text += write_list_column(column);
    }
    return text;
}

std::vector<std::string> column_names(std::string_view text) {
    std::vector<std::string> names;
    for (auto& column : parse_column_list(text)) names.push_back(std::move(column.name));
    return names;
}

// Expects the opening quote as first byte, with no X or N prefix; anything under two bytes comes
// back as it is.
std::string literal_value(std::string_view literal) {
    if (literal.size() < 2) return std::string(literal);
    const char quote = literal.front();
    std::string out;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        const char ch = literal[i];
        // The bound keeps the closing quote out of a pair. In 'it''s' the quotes at 3 and 4 give
        // one quote, and i moves past both.
        if (ch == quote && literal[i + 1] == quote && i + 2 < literal.size()) {
            out += quote;
            ++i;
        } else if (ch == '\\' && i + 2 < literal.size()) {
            const char next = literal[++i];
            switch (next) {
            case '0':
                out += '\0';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'Z':
                // Octal: byte 26, Ctrl+Z.
                out += '\032';
                break;
            case '%': // kept with their backslash, as the server does
            case '_':
                out += '\\';
                out += next;
                break;
            default:
                out += next;
                break;
            }
        } else {
            out += ch;
        }
    }
    return out;
}

std::vector<std::string> parse_members(std::string_view text) {
    std::vector<std::string> members;
    const auto all = pieces(text);
    for (std::size_t k = 0; k < all.size(); ++k) {
        const auto& tokens = all[k];
        if (tokens.empty()) {
            // "a,,b" typed by hand: no member between the commas; an empty text has none at all.
            continue;
        }
        if (tokens.size() == 1 && (tokens[0].kind == TokenKind::String || tokens[0].kind == TokenKind::DoubleQuoted) &&
            !tokens[0].unterminated) {
            const std::string_view literal = tokens[0].text(text);
            // N'a' or X'41' is a String token too, but literal_value would take its prefix for the
            // quote, so it is kept as typed.
            if (literal.front() == '\'' || literal.front() == '"') {
                members.push_back(literal_value(literal));
                continue;
            }
        }
        members.push_back(trimmed(
            text.substr(tokens.front().offset, tokens.back().offset + tokens.back().length - tokens.front().offset)));
    }
    return members;
}

std::string write_members(const std::vector<std::string>& members) {
    std::string text;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) text += ",";
        // Backslash form, because parse_members lexes and decodes with escapes on.
        text += Helpers::Sql::quote_string(members[i], Helpers::Sql::Escapes::backslash);
    }
    return text;
}

} // namespace Tavrin::Verdane::Foundation::Sql
