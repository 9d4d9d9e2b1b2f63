#include "core/Foundation/SecretMask.hpp"

#include <algorithm>
#include <utility>
#include <vector>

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

namespace {

// Where the literals that carry a secret are in `sql`: [begin, end) byte ranges, in order, `base`
// added to each.
void find_secrets(std::string_view sql, Sql::LexerOptions options, std::size_t base,
                  std::vector<std::pair<std::size_t, std::size_t>>& out) {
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
        const std::size_t at = static_cast<std::size_t>(text.data() - sql.data());
        if (is_blank(t.kind)) continue;
        if (t.kind == TokenKind::ExecutableComment) {
            const std::size_t start = body_start(text);
            const std::size_t end = t.unterminated ? text.size() : text.size() - 2;
            if (end > start) find_secrets(text.substr(start, end - start), options, base + at + start, out);
            continue;
        }

        if (is_literal(t.kind) && pending) {
            out.emplace_back(base + at, base + at + text.size());
            pending = false;
            ++words;
            continue;
        }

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
}

std::vector<std::pair<std::size_t, std::size_t>> secrets_of(std::string_view sql, Sql::LexerOptions options) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    find_secrets(sql, options, 0, ranges);
    return ranges;
}

// Replaces every occurrence of `what` in `text` with the mask.
void mask_all(std::string& text, std::string_view what) {
    if (what.empty()) return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + kMaskedSecret.size()))
        text.replace(at, what.size(), kMaskedSecret);
}

} // namespace

std::string mask_secrets(std::string_view sql, Sql::LexerOptions options) {
    std::string out;
    out.reserve(sql.size());
    std::size_t copied = 0;
    for (const auto& [begin, end] : secrets_of(sql, options)) {
        out.append(sql.substr(copied, begin - copied));
        out += kMaskedSecret;
        copied = end;
    }
    out.append(sql.substr(copied));
    return out;
}

std::string mask_server_message(std::string_view message, std::string_view statement, Sql::LexerOptions options) {
    std::string out(message);
    if (statement.empty() || out.empty()) return out;
    std::vector<std::string_view> secrets;
    for (const auto& [begin, end] : secrets_of(statement, options))
        secrets.push_back(statement.substr(begin, end - begin));
    // The longest first, so a secret that holds another is masked whole.
    std::sort(secrets.begin(), secrets.end(), [](auto a, auto b) { return a.size() > b.size(); });
    for (std::string_view secret : secrets) mask_all(out, secret);
    // The server cuts the statement it quotes (at 80 characters) and marks the cut with "...":
    // a secret cut there shows as its first characters.
    static constexpr std::string_view cut = "...";
    for (std::string_view secret : secrets) {
        for (std::size_t at = out.find(cut); at != std::string::npos; at = out.find(cut, at + 1)) {
            for (std::size_t n = std::min(secret.size() - 1, at); n >= 1; --n) {
                if (std::string_view(out).substr(at - n, n) == secret.substr(0, n)) {
                    out.replace(at - n, n, kMaskedSecret);
                    at = at - n + kMaskedSecret.size();
                    break;
                }
            }
        }
    }
    return out;
}

} // namespace Tavrin::Verdane::Foundation
