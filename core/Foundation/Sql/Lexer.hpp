#pragma once

// The one SQL lexer of the system. The statement splitter, the formatter and anything else that
// has to tell code from literals and comments read SQL through it, so a ";" or a keyword inside a
// string, a quoted name or a comment is never taken for code.
//
// It follows the MariaDB client's reading of a script: '…' and "…" with doubled quotes and
// backslash escapes, `…` with doubled backticks, "-- " (the dashes followed by white space or a
// control character), "#" and "/* */" comments, "/*! */" and "/*M! */" comments whose body the
// server runs, and a client delimiter that may be any text ("$$", "//", ";;").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Foundation::Sql {

enum class TokenKind {
    Whitespace,
    Word,              // keyword or unquoted name: letters, digits, "_", "$" and any non-ASCII byte
    QuotedName,        // `name`
    String,            // 'text', also X'..', B'..', N'..'
    DoubleQuoted,      // "text": a string, or a name under ANSI_QUOTES
    Number,            // 12, 1.5e3, 0x1F, 0b101
    Variable,          // @name, @@name, @'name', @`name`
    Symbol,            // operators and punctuation: ( ) , . ; = <=> := ...
    LineComment,       // "-- …" or "# …", without the line end
    BlockComment,      // /* … */
    ExecutableComment, // /*! … */ or /*M! … */: the server runs its body
    Delimiter,         // the client delimiter in force
};

struct Token {
    TokenKind kind = TokenKind::Whitespace;
    std::size_t offset = 0;
    std::size_t length = 0;
    // An opening quote or comment that the text ends before closing.
    bool unterminated = false;

    std::string_view text(std::string_view source) const { return source.substr(offset, length); }
};

struct LexerOptions {
    // false for sql_mode NO_BACKSLASH_ESCAPES: a backslash is then an ordinary character.
    bool backslash_escapes = true;
};

// Reads tokens one at a time, also from text that arrives in pieces: with `more_follows` a token
// that touches the end of the text may go on in the next piece, so next() holds it back (returns
// nullopt) and, when called again at the same offset on the longer text, resumes where it stopped
// instead of reading the whole token again. Long literals and comments thus cost linear time
// however they are cut.
class Lexer {
public:
    explicit Lexer(LexerOptions options = {});

    // The client delimiter that ends a statement; empty for none (the formatter reads statement
    // bodies, which hold no delimiter).
    void set_delimiter(std::string delimiter);
    const std::string& delimiter() const { return delimiter_; }
    const LexerOptions& options() const { return options_; }
    // A script changed its sql_mode: literals read differently from here on.
    void set_backslash_escapes(bool on) { options_.backslash_escapes = on; }

    std::optional<Token> next(std::string_view text, std::size_t pos, bool more_follows);

    // The caller dropped the first `removed` bytes of its text.
    void shift(std::size_t removed);

    // Every token of a whole text (no delimiter).
    static std::vector<Token> tokenize(std::string_view text, LexerOptions options = {});

private:
    // Where a held-back token stopped, so the next call need not read it again.
    struct Resume {
        std::size_t start = 0;
        std::size_t pos = 0;
        bool valid = false;
    };

    bool delimiter_at(std::string_view text, std::size_t pos, bool more_follows, bool& partial) const;
    std::optional<Token> hold(std::size_t start, std::size_t resume_pos);

    LexerOptions options_;
    std::string delimiter_;
    bool delimiter_in_words_ = false; // the delimiter starts with a character that words hold
    Resume resume_;
};

// ASCII case-insensitive comparison of a word with an upper-case keyword.
bool word_equals(std::string_view word, std::string_view upper_keyword);

// An sql_mode list ("STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES") holds NO_BACKSLASH_ESCAPES.
bool mode_has_no_backslash_escapes(std::string_view sql_mode);

bool is_word_byte(unsigned char c);
bool is_space_byte(unsigned char c);

} // namespace Tavrin::Verdane::Foundation::Sql
