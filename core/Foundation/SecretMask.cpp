#include "core/Foundation/SecretMask.hpp"

#include <algorithm>

namespace Tavrin::Verdane::Foundation {

using Sql::Token;
using Sql::TokenKind;
using Sql::word_equals;

namespace {

bool is_blank(TokenKind k) {
    return k == TokenKind::Whitespace || k == TokenKind::LineComment || k == TokenKind::BlockComment;
}

bool is_literal(TokenKind k) { return k == TokenKind::String || k == TokenKind::DoubleQuoted; }

// Where an executable comment's body starts: after "/*!", "/*M!" and an optional version number.
std::size_t body_start(std::string_view comment) {
    std::size_t i = comment.starts_with("/*M!") ? 4 : 3;
    while (i < comment.size() && comment[i] >= '0' && comment[i] <= '9') ++i;
    return i;
}

} // namespace

std::string mask_secrets(std::string_view sql, Sql::LexerOptions options) {
    std::string out;
    out.reserve(sql.size());

    // Per statement.
    int words = 0;              // significant tokens seen
    bool set_password = false;  // SET PASSWORD ...
    bool attach = false;        // ATTACH ...
    bool identified = false;    // an IDENTIFIED clause began
    bool after_identified = false;
    // The next literal is a secret; '=', '(' and the word PASSWORD keep this pending.
    bool pending = false;

    for (const Token& t : Sql::Lexer::tokenize(sql, options)) {
        const std::string_view text = t.text(sql);
        if (is_blank(t.kind)) {
            out += text;
            continue;
        }
        if (t.kind == TokenKind::ExecutableComment) {
            const std::size_t start = body_start(text);
            const std::size_t end = t.unterminated ? text.size() : text.size() - 2;
            out += text.substr(0, start);
            if (end > start) out += mask_secrets(text.substr(start, end - start), options);
            out += text.substr(std::max(start, end));
            continue;
        }

        if (is_literal(t.kind) && pending) {
            out += kMaskedSecret;
            pending = false;
            ++words;
            continue;
        }
        out += text;

        if (t.kind == TokenKind::Symbol && text == ";") {
            words = 0;
            set_password = attach = identified = after_identified = pending = false;
            continue;
        }

        bool keep = false;
        if (t.kind == TokenKind::Word) {
            if (words == 0) {
                set_password = word_equals(text, "SET");
                attach = word_equals(text, "ATTACH");
            } else if (words == 1 && set_password && !word_equals(text, "PASSWORD")) {
                set_password = false;
            }
            if (pending && text.starts_with('_')) {
                keep = true; // a character set introducer: the literal follows
            } else if (word_equals(text, "PASSWORD") || word_equals(text, "OLD_PASSWORD") ||
                       word_equals(text, "MASTER_PASSWORD")) {
                keep = true;
            } else if (word_equals(text, "IDENTIFIED")) {
                identified = true;
            } else if (after_identified && word_equals(text, "BY")) {
                keep = true;
            } else if (identified && (word_equals(text, "USING") || word_equals(text, "AS"))) {
                keep = true;
            } else if (attach && word_equals(text, "KEY")) {
                keep = true;
            }
            after_identified = word_equals(text, "IDENTIFIED");
            if (keep) pending = true;
        } else if (t.kind == TokenKind::Symbol && (text == "=" || text == "(")) {
            keep = pending || (set_password && text == "=");
            pending = keep;
            after_identified = false;
        } else {
            after_identified = false;
        }
        if (!keep) pending = false;
        ++words;
    }
    return out;
}

} // namespace Tavrin::Verdane::Foundation
