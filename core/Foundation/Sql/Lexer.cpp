/*
 * Picks a branch by a token's first bytes, then runs to the token's end; a delimiter in force is
 * tried before everything else. Tokens follow each other without gaps and are at least one byte
 * long, so a caller reads on by adding the length to the offset. Between calls only the options,
 * the delimiter and the resume point are kept. hold() sets that point when a token may go on past
 * the text, and next() uses it once, if asked for the same offset again. A caller that drops bytes
 * from the front must call shift() before reading on.
 */
#include "core/Foundation/Sql/Lexer.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace Tavrin::Verdane::Foundation::Sql {

namespace {

// Compared with ==, not as bits: a byte has one class, or 0 for neither.
enum : unsigned char { kWord = 1, kSpace = 2 };

constexpr std::array<unsigned char, 256> make_classes() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        // Bytes from 0x80 up count as word bytes, so a UTF-8 name stays whole without decoding.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
            c >= 0x80)
            t[c] = kWord;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') t[c] = kSpace;
    }
    return t;
}

constexpr std::array<unsigned char, 256> kClasses = make_classes();

inline bool word_byte(unsigned char c) { return kClasses[c] == kWord; }
inline bool space_byte(unsigned char c) { return kClasses[c] == kSpace; }

} // namespace

bool is_word_byte(unsigned char c) { return word_byte(c); }

bool is_space_byte(unsigned char c) { return space_byte(c); }

// Only `word` is folded, so a lower-case letter in the keyword would never match.
bool word_equals(std::string_view word, std::string_view upper_keyword) {
    if (word.size() != upper_keyword.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c != static_cast<unsigned char>(upper_keyword[i])) return false;
    }
    return true;
}

bool mode_has_no_backslash_escapes(std::string_view sql_mode) {
    std::size_t start = 0;
    while (start <= sql_mode.size()) {
        std::size_t end = sql_mode.find(',', start);
        if (end == std::string_view::npos) end = sql_mode.size();
        std::string_view word = sql_mode.substr(start, end - start);
        while (!word.empty() && space_byte(static_cast<unsigned char>(word.front()))) word.remove_prefix(1);
        while (!word.empty() && space_byte(static_cast<unsigned char>(word.back()))) word.remove_suffix(1);
        // Whole list entries are compared, so a longer name that contains this one does not count.
        if (word_equals(word, "NO_BACKSLASH_ESCAPES")) return true;
        start = end + 1;
    }
    return false;
}

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

Token make(TokenKind kind, std::size_t start, std::size_t end, bool unterminated = false) {
    return Token{kind, start, end - start, unterminated};
}

} // namespace

Lexer::Lexer(LexerOptions options) : options_(options) {}

void Lexer::set_delimiter(std::string delimiter) {
    delimiter_ = std::move(delimiter);
    // True for "$$" and "go", false for ";": word_run then has to look for the delimiter inside
    // words.
    delimiter_in_words_ = !delimiter_.empty() && word_byte(static_cast<unsigned char>(delimiter_[0]));
    // The held token was read under the old delimiter and may have run past the new one.
    resume_.valid = false;
}

void Lexer::shift(std::size_t removed) {
    if (!resume_.valid) return;
    // The held token itself was dropped. Otherwise both offsets move: start 120 and pos 150 become
    // 20 and 50 when 100 bytes go.
    if (resume_.start < removed) {
        resume_.valid = false;
        return;
    }
    resume_.start -= removed;
    resume_.pos -= removed;
}

// `resume_pos` must be a place where reading can go on without knowing what came before, never the
// middle of an escape or a doubled quote.
std::optional<Token> Lexer::hold(std::size_t start, std::size_t resume_pos) {
    resume_ = Resume{start, resume_pos, true};
    return std::nullopt;
}

// Whether the delimiter starts at pos; `partial` when the text ends inside a possible delimiter.
bool Lexer::delimiter_at(std::string_view text, std::size_t pos, bool more_follows, bool& partial) const {
    partial = false;
    const std::size_t avail = text.size() - pos;
    if (avail >= delimiter_.size()) return text.compare(pos, delimiter_.size(), delimiter_) == 0;
    // With "$$" in force and one "$" at the end of the text, the next piece decides.
    if (more_follows && text.compare(pos, avail, delimiter_, 0, avail) == 0) partial = true;
    return false;
}

// Gives nullopt at the end of the text or for a held token; when `more` is false only the former
// is possible.
std::optional<Token> Lexer::next(std::string_view text, std::size_t pos, bool more) {
    const std::size_t n = text.size();
    if (pos >= n) return std::nullopt;
    // A point for another offset is ignored, and it is cleared below so that it serves one call
    // only.
    const std::size_t from = (resume_.valid && resume_.start == pos) ? resume_.pos : pos;
    resume_.valid = false;

    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };

    // Tried first, so with "//" in force a slash pair is a delimiter and not two symbols. Inside a
    // literal or comment it is not looked for.
    if (!delimiter_.empty() && text[pos] == delimiter_[0]) {
        bool partial = false;
        if (delimiter_at(text, pos, more, partial)) return make(TokenKind::Delimiter, pos, pos + delimiter_.size());
        if (partial) return hold(pos, pos);
    }

    // Word bytes from j on, stopping where the delimiter begins ("END$$" with the delimiter "$$").
    // Returns n when the run reaches the end; sets `partial` when it stops at a possible delimiter
    // cut by the end of the text.
    auto word_run = [&](std::size_t j, bool& partial) {
        partial = false;
        while (j < n && word_byte(at(j))) {
            if (delimiter_in_words_ && at(j) == static_cast<unsigned char>(delimiter_[0])) {
                if (delimiter_at(text, j, more, partial) || partial) return j;
            }
            ++j;
        }
        return j;
    };

    // A quoted text whose opening quote is at q_pos; reading goes on at `scan`.
    auto quoted = [&](TokenKind kind, std::size_t q_pos, std::size_t scan) -> std::optional<Token> {
        const char q = text[q_pos];
        // Backslashes mean nothing inside backticks, whatever the options say.
        const bool backslash = q != '`' && options_.backslash_escapes;
        // The next quote and the next backslash before it are searched for, not stepped to; each
        // search starts where the last one ended, so escapes cost no second reading.
        const auto find = [&](char wanted, std::size_t from, std::size_t to) {
            const void* found = from < to ? std::memchr(text.data() + from, wanted, to - from) : nullptr;
            return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : to;
        };
        std::size_t j = std::max(scan, q_pos + 1);
        std::size_t quote = 0;
        bool have_quote = false;
        while (j < n) {
            // In 'a\'b' the first quote found is at 3 and the backslash at 2; j jumps to 4, past
            // that quote, so the next one, at 5, is searched for.
            if (!have_quote || quote < j) {
                quote = find(q, j, n);
                have_quote = true;
            }
            const std::size_t slash = backslash ? find('\\', j, quote) : quote;
            if (slash < quote) {
                // The escaped character has not arrived yet, so the read resumes on the backslash
                // and takes both together.
                if (slash + 1 >= n) {
                    j = slash;
                    break;
                }
                j = slash + 2;
                continue;
            }
            j = quote;
            if (j >= n) break;
            if (j + 1 >= n) {
                if (more) return hold(pos, j); // a doubled quote may follow
                return make(kind, pos, j + 1);
            }
            if (text[j + 1] == q) {
                j += 2;
                continue;
            }
            return make(kind, pos, j + 1);
        }
        if (more) return hold(pos, std::min(j, n));
        return make(kind, pos, n, true);
    };

    const unsigned char c = at(pos);

    if (space_byte(c)) {
        std::size_t j = std::max(from, pos + 1);
        while (j < n && space_byte(at(j))) ++j;
        if (j == n && more) return hold(pos, j);
        return make(TokenKind::Whitespace, pos, j);
    }

    auto line_comment = [&](std::size_t body) -> std::optional<Token> {
        const std::size_t scan = std::max(from, body);
        const void* nl = scan < n ? std::memchr(text.data() + scan, '\n', n - scan) : nullptr;
        if (nl) return make(TokenKind::LineComment, pos, static_cast<const char*>(nl) - text.data());
        if (more) return hold(pos, n);
        return make(TokenKind::LineComment, pos, n);
    };

    switch (c) {
    case '#':
        return line_comment(pos + 1);
    case '-':
        if (pos + 1 >= n) return more ? hold(pos, pos) : std::optional(make(TokenKind::Symbol, pos, pos + 1));
        if (text[pos + 1] != '-') return make(TokenKind::Symbol, pos, pos + 1);
        if (pos + 2 >= n) {
            if (more) return hold(pos, pos);
            return make(TokenKind::LineComment, pos, n);
        }
        // "--" starts a comment only before white space or a control character; "--1" is minus minus.
        if (at(pos + 2) <= ' ') return line_comment(pos + 2);
        return make(TokenKind::Symbol, pos, pos + 1);
    case '/': {
        if (pos + 1 >= n) return more ? hold(pos, pos) : std::optional(make(TokenKind::Symbol, pos, pos + 1));
        if (text[pos + 1] != '*') return make(TokenKind::Symbol, pos, pos + 1);
        if (pos + 3 >= n && more) {
            if (pos + 2 >= n || (text[pos + 2] == 'M' && pos + 3 >= n)) return hold(pos, pos);
        }
        const bool executable =
            (pos + 2 < n && text[pos + 2] == '!') || (pos + 3 < n && text[pos + 2] == 'M' && text[pos + 3] == '!');
        const TokenKind kind = executable ? TokenKind::ExecutableComment : TokenKind::BlockComment;
        std::size_t j = std::max(from, pos + 2);
        while (j < n) {
            const void* star = std::memchr(text.data() + j, '*', n - j);
            if (!star) {
                j = n;
                break;
            }
            j = static_cast<const char*>(star) - text.data();
            // j stays on the last "*", so a "/" that opens the next piece still closes the
            // comment.
            if (j + 1 >= n) break;
            if (text[j + 1] == '/') return make(kind, pos, j + 2);
            ++j;
        }
        if (more) return hold(pos, std::min(j, n));
        return make(kind, pos, n, true);
    }
    case '\'':
        return quoted(TokenKind::String, pos, from);
    case '"':
        return quoted(TokenKind::DoubleQuoted, pos, from);
    case '`':
        return quoted(TokenKind::QuotedName, pos, from);
    case '@': {
        std::size_t j = pos + 1;
        if (j < n && text[j] == '@') ++j;
        if (j < n && (text[j] == '\'' || text[j] == '"' || text[j] == '`')) {
            auto t = quoted(TokenKind::Variable, j, j + 1);
            // Replaces the point quoted() set, since a variable is read again from its "@".
            if (!t) return hold(pos, pos);
            return t;
        }
        bool partial = false;
        // Stops at a dot: @@SESSION.sql_mode comes out as a variable, a symbol and a word.
        j = word_run(j, partial);
        if (partial || (j == n && more)) return hold(pos, pos);
        return make(TokenKind::Variable, pos, j);
    }
    default:
        break;
    }

    // X'..', B'..', N'..': the prefix belongs to the literal.
    if (c == 'x' || c == 'X' || c == 'b' || c == 'B' || c == 'n' || c == 'N') {
        // A lone n at the end may be a name or the prefix of N'..'.
        if (pos + 1 >= n && more) return hold(pos, pos);
        if (pos + 1 < n && text[pos + 1] == '\'') return quoted(TokenKind::String, pos + 1, from);
    }

    if (is_digit(c)) {
        bool partial = false;
        if (c == '0' && pos + 1 < n && (text[pos + 1] == 'x' || text[pos + 1] == 'X' || text[pos + 1] == 'b' ||
                                        text[pos + 1] == 'B')) {
            const std::size_t j = word_run(std::max(from, pos + 2), partial);
            if (partial || (j == n && more)) return hold(pos, j);
            const bool hex = text[pos + 1] == 'x' || text[pos + 1] == 'X';
            // "0x" alone, "0xZZ" and "0b12" are names, so they become words.
            bool valid = j > pos + 2;
            for (std::size_t k = pos + 2; valid && k < j; ++k)
                valid = hex ? is_hex_digit(at(k)) : (at(k) == '0' || at(k) == '1');
            return make(valid ? TokenKind::Number : TokenKind::Word, pos, j);
        }
        std::size_t j = pos;
        while (j < n && is_digit(at(j))) ++j;
        bool plain = true;
        if (j < n && text[j] == '.') {
            plain = false;
            ++j;
            while (j < n && is_digit(at(j))) ++j;
        }
        if (j < n && (text[j] == 'e' || text[j] == 'E')) {
            // An exponent needs a digit: 1e5 is a number, while in "1e+x" the "1e" is a word.
            std::size_t k = j + 1;
            if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
            if (k < n && is_digit(at(k))) {
                plain = false;
                j = k;
                while (j < n && is_digit(at(j))) ++j;
            }
        }
        // Names may begin with digits: "1st_col" is a word.
        TokenKind kind = TokenKind::Number;
        // After a dot or exponent no word is joined: "1.5ab" is the number 1.5 and the word ab.
        // With "$$" in force "10$$" has w == j and stays a number.
        if (plain && j < n && word_byte(at(j))) {
            const std::size_t w = word_run(j, partial);
            if (w > j) kind = TokenKind::Word;
            j = w;
        }
        // Resumes at the first digit, as the point cannot tell whether a dot or exponent was
        // already passed.
        if (partial || (j == n && more)) return hold(pos, pos);
        return make(kind, pos, j);
    }

    if (word_byte(c)) {
        bool partial = false;
        const std::size_t j = word_run(std::max(from, pos + 1), partial);
        if (partial || (j == n && more)) return hold(pos, j);
        return make(TokenKind::Word, pos, j);
    }

    // Operators of two or three characters.
    static constexpr std::string_view ops[] = {"<=>", "<=", ">=", "<>", "!=", ":=", "||", "&&", "<<", ">>"};
    if (c == '<' || c == '>' || c == '!' || c == ':' || c == '|' || c == '&') {
        // "<=" at the end may yet become "<=>".
        if (more && pos + 3 > n) return hold(pos, pos);
        // "<=>" comes first, or "<=" would match and leave a ">" behind.
        for (std::string_view op : ops)
            if (text.compare(pos, op.size(), op) == 0) return make(TokenKind::Symbol, pos, pos + op.size());
    }
    return make(TokenKind::Symbol, pos, pos + 1);
}

std::vector<Token> Lexer::tokenize(std::string_view text, LexerOptions options) {
    Lexer lexer(options);
    std::vector<Token> out;
    std::size_t pos = 0;
    // Nothing is held back here, so nullopt means the end, and `pos` grows with each token.
    while (auto t = lexer.next(text, pos, false)) {
        out.push_back(*t);
        pos += t->length;
    }
    return out;
}

} // namespace Tavrin::Verdane::Foundation::Sql
