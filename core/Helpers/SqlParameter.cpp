/*
 * Reads a routine parameter from lexer tokens and writes it back from its parts. Parsing finds the
 * arrow first, since it bounds the rest: the text before it gives the declaration, mode, name and
 * type, and the text after it the value. Token offsets count from the start of the entry, so the
 * type and the value are slices of the original text, with inner spacing and comments kept.
 */
#include "core/Helpers/SqlParameter.hpp"

#include "core/Foundation/Sql/Lexer.hpp"

#include <cctype>
#include <vector>

namespace Tavrin::Verdane::Helpers::Sql {

namespace {

using Foundation::Sql::Lexer;
using Foundation::Sql::Token;
using Foundation::Sql::TokenKind;

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool significant(const Token& token) {
    return token.kind != TokenKind::Whitespace && token.kind != TokenKind::LineComment &&
           token.kind != TokenKind::BlockComment;
}

} // namespace

std::optional<RoutineParameter> parse_parameter(std::string_view entry) {
    const auto tokens = Lexer::tokenize(entry);
    // "=>" is no operator of the lexer's: "=" right before ">".
    std::size_t end = entry.size();
    // Both positions stay at the end of the entry when there is no arrow.
    std::size_t value_from = entry.size();
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const Token& a = tokens[i];
        const Token& b = tokens[i + 1];
        // Only the first character of the second symbol is compared, so a longer symbol starting
        // with ">" counts too. The offset test refuses "= >" with a blank between.
        if (a.kind == TokenKind::Symbol && b.kind == TokenKind::Symbol && a.text(entry) == "=" &&
            b.text(entry).substr(0, 1) == ">" && b.offset == a.offset + 1) {
            end = a.offset;
            value_from = a.offset + 2;
            // The first arrow wins; a later one belongs to the value.
            break;
        }
    }
    RoutineParameter parameter;
    // An arrow with nothing after it still counts: "a INT =>" has an empty value, while "a INT"
    // has none.
    parameter.has_value = end < entry.size();
    if (parameter.has_value) parameter.value = trimmed(entry.substr(value_from));
    parameter.declaration = trimmed(entry.substr(0, end));

    std::vector<const Token*> parts;
    for (const auto& token : tokens)
        if (token.offset < end && significant(token)) parts.push_back(&token);
    std::size_t next = 0;
    // A mode needs another token after it, so a word standing alone is read as the name. A quoted
    // `in` is never a mode.
    if (parts.size() > 1 && parts[0]->kind == TokenKind::Word) {
        const std::string word = upper(parts[0]->text(entry));
        if (word == "IN" || word == "OUT" || word == "INOUT") {
            parameter.mode = word;
            next = 1;
        }
    }
    // Reached when nothing but blanks or comments stands before the arrow or the end.
    if (next >= parts.size()) return std::nullopt;
    const Token& name = *parts[next];
    if (name.kind != TokenKind::Word && name.kind != TokenKind::QuotedName && name.kind != TokenKind::DoubleQuoted)
        return std::nullopt;
    parameter.name = std::string(name.text(entry));
    // In "IN a INT => 5" the name is at offset 3 with length 1 and the arrow at 9, so the 5
    // characters from offset 4 are trimmed to "INT".
    parameter.type = trimmed(entry.substr(name.offset + name.length, end - (name.offset + name.length)));
    return parameter;
}

std::string compose_parameter(const RoutineParameter& parameter) {
    std::string text;
    // The declaration is not read here, so a change has to be made in mode, name or type to show
    // up.
    for (const std::string* part : {&parameter.mode, &parameter.name, &parameter.type}) {
        if (part->empty()) continue;
        if (!text.empty()) text += ' ';
        text += *part;
    }
    if (parameter.has_value) {
        text += " => ";
        text += parameter.value;
    }
    return text;
}

std::string parameter_variable(const RoutineParameter& parameter) { return "@" + parameter.name; }

} // namespace Tavrin::Verdane::Helpers::Sql
