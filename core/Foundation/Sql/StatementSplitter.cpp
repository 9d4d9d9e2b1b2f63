#include "core/Foundation/Sql/StatementSplitter.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Tavrin::Verdane::Foundation::Sql {

// --- blocks -----------------------------------------------------------------------------------

// The words that open, close or decide blocks.
enum class StatementSplitter::BlockTracker::Word : int {
    None,
    Create, Alter, Procedure, Function, Trigger, Event,
    Begin, End, If, Case, Loop, While, Repeat, For,
    Then, Else, Do, Not, Atomic, Each, Row, Return,
    Other,          // a word that ends the search for a routine kind: TABLE, VIEW, INDEX, …
    Characteristic, // the last word of a routine characteristic: DETERMINISTIC, READS SQL DATA, …
};

void StatementSplitter::BlockTracker::reset() { *this = BlockTracker{}; }

// The block word a word is, if any: looked up among the keywords of its length only, since every
// word of a statement's head comes here.
StatementSplitter::BlockTracker::Word StatementSplitter::BlockTracker::keyword(std::string_view text) {
    using Entry = std::pair<std::string_view, Word>;
    static constexpr std::size_t longest = 13;
    static const std::array<std::vector<Entry>, longest + 1> by_length = [] {
        static constexpr Entry keywords[] = {
            {"CREATE", Word::Create},   {"ALTER", Word::Alter},     {"PROCEDURE", Word::Procedure},
            {"FUNCTION", Word::Function}, {"TRIGGER", Word::Trigger}, {"EVENT", Word::Event},
            {"BEGIN", Word::Begin},     {"END", Word::End},         {"IF", Word::If},
            {"CASE", Word::Case},       {"LOOP", Word::Loop},       {"WHILE", Word::While},
            {"REPEAT", Word::Repeat},   {"FOR", Word::For},         {"THEN", Word::Then},
            {"ELSE", Word::Else},       {"DO", Word::Do},           {"NOT", Word::Not},
            {"ATOMIC", Word::Atomic},   {"EACH", Word::Each},       {"ROW", Word::Row},
            {"RETURN", Word::Return},   {"TABLE", Word::Other},     {"VIEW", Word::Other},
            {"INDEX", Word::Other},     {"DATABASE", Word::Other},  {"SCHEMA", Word::Other},
            {"USER", Word::Other},      {"ROLE", Word::Other},      {"SERVER", Word::Other},
            {"SEQUENCE", Word::Other},  {"PACKAGE", Word::Other},   {"TABLESPACE", Word::Other},
            {"DETERMINISTIC", Word::Characteristic}, {"SQL", Word::Characteristic},
            {"DATA", Word::Characteristic}, {"DEFINER", Word::Characteristic}, {"INVOKER", Word::Characteristic},
        };
        std::array<std::vector<Entry>, longest + 1> table;
        for (const auto& entry : keywords) table[entry.first.size()].push_back(entry);
        return table;
    }();
    if (text.size() > longest) return Word::None;
    for (const auto& [name, word] : by_length[text.size()])
        if (word_equals(text, name)) return word;
    return Word::None;
}

void StatementSplitter::BlockTracker::on_inner_delimiter() {
    at_start_ = true;
    parens_ = 0;
    after_end_ = false;
    prev_kind_ = TokenKind::Symbol;
    prev_symbol_ = ';';
    prev2_word_ = prev_word_;
    prev_word_ = Word::None;
}

void StatementSplitter::BlockTracker::on_token(TokenKind kind, std::string_view text) {
    if (mode_ == Mode::Plain) return;
    ++tokens_;

    const Word word = kind == TokenKind::Word ? keyword(text) : Word::None;

    switch (mode_) {
    case Mode::Start:
        switch (word) {
        case Word::Create:
        case Word::Alter:
            mode_ = Mode::Header;
            break;
        case Word::Begin: // BEGIN alone starts a transaction; BEGIN NOT ATOMIC a block
            mode_ = Mode::MaybeBegin;
            break;
        case Word::If:
        case Word::Case:
        case Word::Loop:
        case Word::While:
        case Word::Repeat:
        case Word::For:
            mode_ = Mode::Compound;
            at_start_ = true;
            body_token(kind, text, word);
            return;
        default:
            mode_ = kind == TokenKind::Word ? Mode::MaybeLabel : Mode::Plain;
            break;
        }
        break;
    case Mode::MaybeLabel:
        if (kind == TokenKind::Symbol && text == ":") {
            mode_ = Mode::Compound;
            at_start_ = true;
        } else {
            mode_ = Mode::Plain;
        }
        break;
    case Mode::MaybeBegin:
        if (word == Word::Not) {
            mode_ = Mode::Compound;
            blocks_.push_back(Block::Begin);
            at_start_ = true;
        } else {
            mode_ = Mode::Plain;
        }
        break;
    case Mode::Header:
        // CREATE [OR REPLACE] [DEFINER = …] [AGGREGATE] PROCEDURE|FUNCTION|TRIGGER|EVENT …
        if (parens_ == 0 && (word == Word::Procedure || word == Word::Function)) {
            mode_ = Mode::Routine;
            waiting_parameters_ = true;
        } else if (parens_ == 0 && (word == Word::Trigger || word == Word::Event)) {
            mode_ = Mode::Routine;
        } else if (word == Word::Other || tokens_ > 16) {
            mode_ = Mode::Plain;
            return;
        }
        if (kind == TokenKind::Symbol && text == "(") ++parens_;
        if (kind == TokenKind::Symbol && text == ")" && parens_ > 0) --parens_;
        break;
    case Mode::Routine:
    case Mode::Compound:
        body_token(kind, text, word);
        return;
    case Mode::Plain:
        return;
    }
    prev2_word_ = prev_word_;
    prev_word_ = word;
    prev_kind_ = kind;
    prev_symbol_ = (kind == TokenKind::Symbol && text.size() == 1) ? text[0] : 0;
}

void StatementSplitter::BlockTracker::body_token(TokenKind kind, std::string_view text, Word word) {
    const bool start = at_start_;
    at_start_ = false;
    const bool closed_just_before = after_end_;
    after_end_ = false;

    auto remember = [&] {
        prev2_word_ = prev_word_;
        prev_word_ = word;
        prev_kind_ = kind;
        prev_symbol_ = (kind == TokenKind::Symbol && text.size() == 1) ? text[0] : 0;
    };

    if (kind == TokenKind::Symbol) {
        const char c = text.size() == 1 ? text[0] : 0;
        if (c == '(') {
            ++parens_;
        } else if (c == ')') {
            if (parens_ > 0) --parens_;
            if (parens_ == 0 && waiting_parameters_) {
                waiting_parameters_ = false;
                header_done_ = true;
            }
        } else if (c == ';') {
            at_start_ = true; // a ";" that is not the delimiter ends a statement of the body
        } else if (c == ':' && prev_kind_ == TokenKind::Word && parens_ == 0) {
            at_start_ = true; // label: LOOP …
        }
        remember();
        return;
    }

    // "END IF", "END LOOP", …: the word after END closes, it opens nothing.
    if (closed_just_before && (word == Word::If || word == Word::Case || word == Word::Loop ||
                               word == Word::While || word == Word::Repeat || word == Word::For)) {
        remember();
        return;
    }

    // A procedure or function body that is a single IF/CASE/LOOP/… block without BEGIN: right after
    // the parameter list or a characteristic (DETERMINISTIC, READS SQL DATA, COMMENT '…', …).
    bool body_start = start;
    if (!body_start && mode_ == Mode::Routine && blocks_.empty() && parens_ == 0 && header_done_) {
        body_start = prev_word_ == Word::Characteristic || prev_kind_ == TokenKind::String ||
                     (prev_kind_ == TokenKind::Symbol && prev_symbol_ == ')');
    }

    const bool statement_block =
        !blocks_.empty() && (blocks_.back() == Block::IfStatement || blocks_.back() == Block::CaseStatement);

    switch (word) {
    case Word::Begin:
        if (parens_ == 0) {
            blocks_.push_back(Block::Begin);
            at_start_ = true;
        }
        break;
    case Word::Not:
        if (prev_word_ == Word::Begin) at_start_ = true; // BEGIN NOT ATOMIC
        break;
    case Word::Atomic:
        if (prev_word_ == Word::Not && prev2_word_ == Word::Begin) at_start_ = true;
        break;
    case Word::If:
        if (body_start) blocks_.push_back(Block::IfStatement);
        break;
    case Word::Case:
        blocks_.push_back(body_start ? Block::CaseStatement : Block::CaseExpression);
        break;
    case Word::Loop:
    case Word::Repeat:
        if (body_start) {
            blocks_.push_back(Block::Loop);
            at_start_ = true;
        }
        break;
    case Word::While:
    case Word::For:
        if (body_start) blocks_.push_back(Block::Loop);
        break;
    case Word::Then:
    case Word::Else:
        if (statement_block) at_start_ = true;
        break;
    case Word::Do:
        at_start_ = true;
        break;
    case Word::Row:
        if (prev_word_ == Word::Each && prev2_word_ == Word::For) {
            at_start_ = true; // FOR EACH ROW: the trigger body follows
            header_done_ = true;
        }
        break;
    case Word::End:
        if (!blocks_.empty()) {
            blocks_.pop_back();
            after_end_ = true;
        }
        break;
    default:
        break;
    }
    remember();
}

// --- splitter ---------------------------------------------------------------------------------

StatementSplitter::StatementSplitter(LexerOptions options)
    : lexer_(options), initial_backslash_(options.backslash_escapes) {
    lexer_.set_delimiter(";");
}

namespace {

struct Code {
    TokenKind kind;
    std::string_view text;
};

// The code of a statement: white space and comments left out, the body of an executable comment
// ("/*!40101 SET … */") read as code.
void code_of(std::string_view text, const LexerOptions& options, std::vector<Code>& out) {
    for (const auto& token : Lexer::tokenize(text, options)) {
        const std::string_view piece = token.text(text);
        if (token.kind == TokenKind::ExecutableComment) {
            std::string_view inner = piece.substr(piece[2] == 'M' ? 4 : 3);
            while (!inner.empty() && inner.front() >= '0' && inner.front() <= '9') inner.remove_prefix(1);
            if (inner.size() >= 2 && inner.substr(inner.size() - 2) == "*/") inner.remove_suffix(2);
            code_of(inner, options, out);
        } else if (token.kind != TokenKind::Whitespace && token.kind != TokenKind::LineComment &&
                   token.kind != TokenKind::BlockComment) {
            out.push_back({token.kind, piece});
        }
    }
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

} // namespace

void StatementSplitter::follow_settings(std::string_view statement) {
    // Only the first code token is read of a statement that is no SET (a long INSERT costs nothing);
    // a statement that starts with a word other than SET is told by its first byte.
    {
        std::size_t lead = 0;
        while (lead < statement.size() && is_space_byte(static_cast<unsigned char>(statement[lead]))) ++lead;
        if (lead < statement.size()) {
            const char first = statement[lead];
            if (first != 's' && first != 'S' && is_word_byte(static_cast<unsigned char>(first))) return;
        }
    }
    {
        Lexer first(lexer_.options());
        std::size_t pos = 0;
        std::optional<Token> token;
        while ((token = first.next(statement, pos, false)) &&
               (token->kind == TokenKind::Whitespace || token->kind == TokenKind::LineComment ||
                token->kind == TokenKind::BlockComment))
            pos += token->length;
        if (!token) return;
        const bool set = token->kind == TokenKind::Word && word_equals(token->text(statement), "SET");
        if (!set && token->kind != TokenKind::ExecutableComment) return;
    }
    std::vector<Code> code;
    code_of(statement, lexer_.options(), code);
    if (code.empty() || code[0].kind != TokenKind::Word || !word_equals(code[0].text, "SET")) return;

    // A variable named by the tokens at i: "sql_mode", "@@sql_mode", "@@SESSION.sql_mode", "@v".
    // Gives its name (upper case, "@" kept for user variables) and moves i past it; global
    // settings give "".
    const auto variable = [&](std::size_t& i) -> std::string {
        if (i >= code.size()) return {};
        bool global = false;
        if (code[i].kind == TokenKind::Word && (word_equals(code[i].text, "SESSION") || word_equals(code[i].text, "LOCAL"))) {
            ++i;
        } else if (code[i].kind == TokenKind::Word && word_equals(code[i].text, "GLOBAL")) {
            global = true;
            ++i;
        }
        if (i >= code.size()) return {};
        const Code& token = code[i++];
        std::string name;
        if (token.kind == TokenKind::Variable && token.text.substr(0, 2) == "@@") {
            name = upper_ascii(token.text.substr(2));
            if (i + 1 < code.size() && code[i].text == "." && code[i + 1].kind == TokenKind::Word) {
                global = global || name == "GLOBAL";
                name = upper_ascii(code[i + 1].text);
                i += 2;
            }
        } else if (token.kind == TokenKind::Variable) {
            name = upper_ascii(token.text);
        } else if (token.kind == TokenKind::Word) {
            name = upper_ascii(token.text);
        }
        return global ? std::string() : name;
    };

    bool backslash = lexer_.options().backslash_escapes;
    std::size_t i = 1;
    while (i < code.size()) {
        const std::string target = variable(i);
        if (i >= code.size() || (code[i].text != "=" && code[i].text != ":=")) return;
        ++i;
        const std::size_t from = i;
        int depth = 0;
        while (i < code.size() && !(depth == 0 && code[i].text == ",")) {
            if (code[i].text == "(") ++depth;
            if (code[i].text == ")") --depth;
            ++i;
        }
        // What the value says about backslashes, when it can be told.
        std::optional<bool> value;
        if (i - from == 1 && (code[from].kind == TokenKind::String || code[from].kind == TokenKind::DoubleQuoted)) {
            const std::string_view text = code[from].text;
            value = !mode_has_no_backslash_escapes(text.substr(1, text.size() - 2));
        } else if (i - from == 1 && code[from].kind == TokenKind::Word && word_equals(code[from].text, "DEFAULT")) {
            value = initial_backslash_;
        } else {
            std::size_t k = from;
            const std::string source = variable(k);
            if (k == i && source == "SQL_MODE") {
                value = backslash;
            } else if (k == i && !source.empty() && source.front() == '@') {
                if (const auto saved = saved_modes_.find(source); saved != saved_modes_.end()) value = saved->second;
            }
        }
        if (target == "SQL_MODE") {
            if (value) backslash = *value;
        } else if (!target.empty() && target.front() == '@') {
            if (value)
                saved_modes_[target] = *value;
            else
                saved_modes_.erase(target);
        }
        if (i < code.size()) ++i; // the comma
    }
    if (backslash != lexer_.options().backslash_escapes) lexer_.set_backslash_escapes(backslash);
}

namespace {

// A statement of many megabytes grows the buffer by doubling; each new block is touched page by
// page as it fills. Asking for huge pages for the big blocks spares most of those page faults,
// which cost more than the copying itself.
void grow(std::string& buffer, std::size_t needed) {
    constexpr std::size_t huge = std::size_t(2) << 20;
    if (needed <= buffer.capacity()) return;
    const std::size_t capacity = std::max(needed, buffer.capacity() * 2);
    if (capacity < 4 * huge) return buffer.reserve(capacity);
    std::string bigger;
    bigger.reserve(capacity);
    const auto start = (reinterpret_cast<std::uintptr_t>(bigger.data()) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(bigger.data()) + capacity) & ~(huge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    bigger.assign(buffer);
    buffer.swap(bigger);
}

} // namespace

void StatementSplitter::feed(std::string_view chunk) {
    if (finished_) return;
    compact();
    grow(buf_, buf_.size() + chunk.size());
    buf_.append(chunk);
}

void StatementSplitter::finish() { finished_ = true; }

void StatementSplitter::start_piece(std::size_t at) {
    head_ = scan_ = at;
    significant_ = false;
    blocks_.reset();
}

// Drops the text of statements already handed out once it is a good part of the buffer, so the
// buffer holds about one statement and one piece of input.
void StatementSplitter::compact() {
    if (head_ == 0 || (head_ < (1u << 16) && head_ < buf_.size() / 2)) return;
    buf_.erase(0, head_);
    lexer_.shift(head_);
    scan_ -= head_;
    head_ = 0;
}

namespace {

// Bytes that may begin a quote, a comment or anything else that is not plain code.
constexpr std::array<bool, 256> make_stops() {
    std::array<bool, 256> t{};
    for (unsigned char c : {'\'', '"', '`', '#', '-', '/'}) t[c] = true;
    return t;
}

constexpr std::array<bool, 256> kStops = make_stops();

} // namespace

// Past the bytes of a plain statement's code that cannot begin a quote, a comment or the
// delimiter: numbers, names, commas and the like need no tokens once nothing but the end matters.
std::size_t StatementSplitter::skip_plain(std::size_t from) const {
    const auto delimiter = static_cast<unsigned char>(lexer_.delimiter()[0]);
    const auto* p = reinterpret_cast<const unsigned char*>(buf_.data());
    const std::size_t n = buf_.size();
    while (from < n && !kStops[p[from]] && p[from] != delimiter) ++from;
    return from;
}

std::optional<StatementSplitter::Piece> StatementSplitter::scan_piece() {
    const bool more = !finished_;
    const bool track = lexer_.delimiter() == ";";
    // A delimiter that may begin inside a word or a number is looked for by the lexer alone.
    const bool skip = !lexer_.delimiter().empty() && !is_word_byte(static_cast<unsigned char>(lexer_.delimiter()[0]));
    for (;;) {
        if (skip && significant_ && !(track && blocks_.tracking())) scan_ = skip_plain(scan_);
        const std::optional<Token> t = lexer_.next(buf_, scan_, more);
        if (!t) {
            if (more || head_ >= buf_.size()) return std::nullopt;
            Piece last{Segment::Kind::Statement, head_, buf_.size(), buf_.size(), !significant_};
            start_piece(buf_.size());
            return last;
        }
        switch (t->kind) {
        case TokenKind::Whitespace:
        case TokenKind::LineComment:
        case TokenKind::BlockComment:
            scan_ += t->length;
            continue;
        case TokenKind::Delimiter: {
            if (track && blocks_.inside_block()) {
                blocks_.on_inner_delimiter();
                scan_ += t->length;
                continue;
            }
            Piece piece{Segment::Kind::Statement, head_, t->offset, t->offset + t->length, !significant_};
            start_piece(piece.end);
            return piece;
        }
        case TokenKind::Word:
            if (!significant_ && word_equals(t->text(buf_), "DELIMITER")) {
                const std::size_t after = t->offset + t->length;
                std::size_t line_end = buf_.find('\n', after);
                if (line_end == std::string::npos) {
                    if (more) return std::nullopt; // read the whole line first
                    line_end = buf_.size();
                }
                if (after == line_end || is_space_byte(static_cast<unsigned char>(buf_[after]))) {
                    // The argument: a quoted text, or everything up to white space.
                    std::size_t p = after;
                    while (p < line_end && (buf_[p] == ' ' || buf_[p] == '\t')) ++p;
                    std::string delimiter;
                    if (p < line_end && (buf_[p] == '\'' || buf_[p] == '"' || buf_[p] == '`')) {
                        const std::size_t close = buf_.find(buf_[p], p + 1);
                        if (close != std::string::npos && close < line_end)
                            delimiter = buf_.substr(p + 1, close - p - 1);
                    } else {
                        std::size_t e = p;
                        while (e < line_end && !is_space_byte(static_cast<unsigned char>(buf_[e]))) ++e;
                        delimiter = buf_.substr(p, e - p);
                    }
                    // The client refuses an empty delimiter and one with a backslash; the line then
                    // goes to the server, which reports it as the error it is.
                    const bool valid = !delimiter.empty() && delimiter.find('\\') == std::string::npos;
                    Piece piece{valid ? Segment::Kind::DelimiterCommand : Segment::Kind::Statement, head_, line_end,
                                line_end, false};
                    if (valid) lexer_.set_delimiter(std::move(delimiter));
                    start_piece(line_end);
                    return piece;
                }
            }
            [[fallthrough]];
        default:
            significant_ = true;
            if (track && blocks_.tracking()) blocks_.on_token(t->kind, t->text(buf_));
            scan_ += t->length;
            continue;
        }
    }
}

std::optional<std::string> StatementSplitter::next() {
    std::string statement;
    if (!next(statement)) return std::nullopt;
    return statement;
}

bool StatementSplitter::next(std::string& out) {
    while (auto piece = scan_piece()) {
        if (piece->kind == Segment::Kind::DelimiterCommand || piece->blank) continue;
        const std::size_t length = piece->body_end - piece->begin;
        if (length >= (1u << 20)) {
            // A long statement is most of the buffer: the buffer itself is handed out (its memory
            // is already in use) and the text after the statement moves into the caller's string.
            out.assign(buf_, piece->end, std::string::npos);
            out.swap(buf_);
            out.resize(piece->body_end);
            out.erase(0, piece->begin);
            lexer_.shift(piece->end);
            scan_ -= piece->end;
            head_ -= piece->end;
        } else {
            out.assign(buf_, piece->begin, length);
        }
        follow_settings(out);
        return true;
    }
    return false;
}

std::vector<std::string> StatementSplitter::split(std::string_view text, LexerOptions options) {
    StatementSplitter splitter(options);
    splitter.feed(text);
    splitter.finish();
    std::vector<std::string> out;
    while (auto s = splitter.next()) out.push_back(std::move(*s));
    return out;
}

std::vector<Segment> StatementSplitter::segments(std::string_view text, LexerOptions options) {
    StatementSplitter splitter(options);
    splitter.buf_.assign(text);
    splitter.finish();
    std::vector<Segment> out;
    // No compaction happens here, so the offsets are offsets into text.
    while (auto p = splitter.scan_piece()) {
        if (p->kind == Segment::Kind::Statement && !p->blank)
            splitter.follow_settings(text.substr(p->begin, p->body_end - p->begin));
        out.push_back(Segment{p->kind, text.substr(p->begin, p->body_end - p->begin),
                              text.substr(p->body_end, p->end - p->body_end), p->blank});
    }
    return out;
}

void StatementSplitter::split_stream(const std::function<std::size_t(char*, std::size_t)>& read,
                                     const std::function<bool(std::string&&)>& sink, LexerOptions options) {
    StatementSplitter splitter(options);
    std::string chunk(1u << 16, '\0');
    std::string statement; // one string for all statements: its storage is reused
    for (;;) {
        const std::size_t got = read(chunk.data(), chunk.size());
        if (got == 0) break;
        splitter.feed(std::string_view(chunk.data(), got));
        while (splitter.next(statement))
            if (!sink(std::move(statement))) return;
    }
    splitter.finish();
    while (splitter.next(statement))
        if (!sink(std::move(statement))) return;
}

} // namespace Tavrin::Verdane::Foundation::Sql
