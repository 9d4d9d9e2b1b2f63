#pragma once

// The one statement splitter: every place that runs several statements (the query worksheet, the
// SQL execute tool, designers running generated DDL) cuts its text here.
//
// A statement ends at the client delimiter (";" at first) outside strings, quoted names and
// comments. A line "DELIMITER <text>" at the start of a statement changes the delimiter, as in the
// MariaDB command-line client ("DELIMITER $$" … "DELIMITER ;"). With ";" in force the splitter
// also keeps the bodies of CREATE PROCEDURE/FUNCTION/TRIGGER/EVENT and of BEGIN NOT ATOMIC, IF,
// CASE, LOOP, WHILE, REPEAT and FOR blocks whole, so their inner ";" do not cut them.
//
// Like the server, it follows the script's own sql_mode: a statement that sets NO_BACKSLASH_ESCAPES
// (SET sql_mode = '…', SET @@SESSION.sql_mode = …, also inside /*!…*/, and back from a user
// variable saved from @@sql_mode) changes how the statements after it read a backslash.
//
// Text may arrive in pieces of any size: feed() appends, next() hands out each finished statement.
// Only the statement being read is kept, so a script of any length splits in memory bounded by
// its longest statement.

#include "core/Foundation/Sql/Lexer.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tavrin::Verdane::Foundation::Sql {

// A piece of a script, for callers that lay the script out again (the formatter). The pieces of a
// text, each body followed by its terminator, give the text back byte for byte.
struct Segment {
    enum class Kind {
        Statement,
        DelimiterCommand, // the "DELIMITER x" line (with any comments before it), without its line end
    };
    Kind kind = Kind::Statement;
    std::string_view body;       // the statement without its delimiter
    std::string_view terminator; // the delimiter that ended it; empty at the end of the text
    bool blank = false;          // only white space and comments: nothing for the server
};

class StatementSplitter {
public:
    explicit StatementSplitter(LexerOptions options = {});

    // Appends text. Ignored after finish().
    void feed(std::string_view chunk);
    // No more text: the rest becomes the last statement, with or without a delimiter.
    void finish();

    // The next statement, without its delimiter and otherwise byte for byte as in the script
    // (comments and line ends inside and before it included); nullopt when more text is needed
    // or the script is done. Pieces holding only white space and comments are skipped; the
    // DELIMITER lines are applied and not returned.
    std::optional<std::string> next();
    // The same into `out`, reusing its storage (a reader of long statements then allocates and
    // touches new memory only while statements grow); false when there is none.
    bool next(std::string& out);

    // The delimiter in force.
    const std::string& delimiter() const { return lexer_.delimiter(); }

    // All statements of a whole text.
    static std::vector<std::string> split(std::string_view text, LexerOptions options = {});

    // All pieces of a whole text, the blank ones and the DELIMITER lines included; views into text.
    static std::vector<Segment> segments(std::string_view text, LexerOptions options = {});

    // Reads a script with `read` (fills the buffer, returns the bytes read, 0 at the end; may
    // throw) and hands every statement to `sink`, which returns false to stop early. The sink may
    // change or swap the text; whatever storage it leaves in the string is used for the next one.
    static void split_stream(const std::function<std::size_t(char*, std::size_t)>& read,
                             const std::function<bool(std::string&&)>& sink, LexerOptions options = {});

private:
    struct Piece {
        Segment::Kind kind = Segment::Kind::Statement;
        std::size_t begin = 0;
        std::size_t body_end = 0;
        std::size_t end = 0; // after the terminator
        bool blank = false;
    };

    // Follows BEGIN … END and the other blocks of a statement while ";" is the delimiter.
    class BlockTracker {
    public:
        void reset();
        void on_token(TokenKind kind, std::string_view text);
        // A ";" inside a block.
        void on_inner_delimiter();
        bool inside_block() const { return !blocks_.empty(); }
        // Whether tokens still matter: a statement that opens no block is plain to its end.
        bool tracking() const { return mode_ != Mode::Plain; }

    private:
        enum class Mode { Start, MaybeLabel, MaybeBegin, Header, Routine, Compound, Plain };
        enum class Block { Begin, IfStatement, CaseStatement, CaseExpression, Loop };
        enum class Word : int;

        static Word keyword(std::string_view text);
        void body_token(TokenKind kind, std::string_view text, Word word);

        Mode mode_ = Mode::Start;
        std::vector<Block> blocks_;
        int tokens_ = 0;
        int parens_ = 0;
        bool at_start_ = false;
        bool after_end_ = false;
        bool waiting_parameters_ = false; // a procedure or function whose parameter list is not closed
        bool header_done_ = false;
        Word prev_word_{};  // the keyword of the previous token, if it is one
        Word prev2_word_{}; // and of the one before
        TokenKind prev_kind_ = TokenKind::Whitespace;
        char prev_symbol_ = 0; // the previous token when it is a one-character symbol
    };

    std::optional<Piece> scan_piece();
    std::size_t skip_plain(std::size_t from) const;
    // Takes over the sql_mode a finished statement sets.
    void follow_settings(std::string_view statement);
    void start_piece(std::size_t at);
    void compact();

    Lexer lexer_;
    std::string buf_;
    std::size_t head_ = 0; // where the current statement begins
    std::size_t scan_ = 0; // the next token to read
    bool finished_ = false;
    bool significant_ = false; // the current statement holds more than white space and comments
    BlockTracker blocks_;
    bool initial_backslash_ = true;
    std::unordered_map<std::string, bool> saved_modes_; // user variable (upper case) -> backslash escapes
};

} // namespace Tavrin::Verdane::Foundation::Sql
