#include "core/Supports/Database/Formatter.hpp"

#include "core/Foundation/Sql/Lexer.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"

#include <algorithm>
#include <initializer_list>

namespace Tavrin::Verdane::Supports::Database {

using Foundation::Sql::Lexer;
using Foundation::Sql::Segment;
using Foundation::Sql::StatementSplitter;
using Foundation::Sql::TokenKind;
using Foundation::Sql::word_equals;

namespace {

constexpr int kMaxDepth = 100;

// A token of a statement with whether white space stood before it. White space is all the
// formatter may change, so it is kept as a flag and never as text.
struct Item {
    std::string text;
    TokenKind kind;
    bool space_before;
};

// The significant tokens of a statement, white space folded into the flags.
std::vector<Item> items_of(std::string_view body) {
    std::vector<Item> items;
    bool space = false;
    for (const auto& t : Lexer::tokenize(body)) {
        if (t.kind == TokenKind::Whitespace) {
            space = true;
            continue;
        }
        items.push_back(Item{std::string(t.text(body)), t.kind, space && !items.empty()});
        space = false;
    }
    return items;
}

bool is_symbol(const Item& item, char c) {
    return item.kind == TokenKind::Symbol && item.text.size() == 1 && item.text[0] == c;
}

// A keyword in use: not a name qualified by "." or qualifying one (t.from, from.x).
bool is_keyword(const std::vector<Item>& items, std::size_t i, std::initializer_list<std::string_view> words) {
    if (i >= items.size() || items[i].kind != TokenKind::Word) return false;
    if (i > 0 && is_symbol(items[i - 1], '.') && !items[i].space_before) return false;
    if (i + 1 < items.size() && is_symbol(items[i + 1], '.') && !items[i + 1].space_before) return false;
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return word_equals(items[i].text, w); });
}

void upper(Item& item) {
    for (char& c : item.text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

struct Line {
    int tabs = 0;
    std::vector<Item> items;
};

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return std::string(s.substr(b, e - b + 1));
}

} // namespace

Formatter::Formatter() : indent_unit_("    ") {
    shift_table_.reserve(kMaxDepth + 1);
    for (int k = 0; k <= kMaxDepth; ++k) {
        std::string entry = "\n";
        for (int j = 0; j < k; ++j) entry += indent_unit_;
        shift_table_.push_back(std::move(entry));
    }
}

void Formatter::option(std::string_view name, std::string_view value) {
    option_map_.insert_or_assign(std::string(name), std::string(value));
}

// One statement (without its delimiter) laid out: the keywords below start lines, with the indent
// that follows them in units, and are written in upper case when they stand between blanks.
std::string Formatter::beautify_statement(std::string_view body) const {
    std::vector<Item> items = items_of(body);
    const std::size_t n = items.size();
    auto blank_both = [&](std::size_t i) { return items[i].space_before && i + 1 < n && items[i + 1].space_before; };

    std::vector<Line> lines(1);
    auto new_line = [&](int tabs) {
        if (lines.back().items.empty())
            lines.back().tabs = tabs; // one break where two rules meet
        else
            lines.push_back(Line{tabs, {}});
    };

    // A break where the text had no blank must not follow a minus sign: "1--(SELECT" would become
    // "1--" and a comment.
    auto may_break_before = [&](std::size_t i) {
        return items[i].space_before || i == 0 || !is_symbol(items[i - 1], '-');
    };

    int break_after = -1; // tabs of the line that starts after the current token
    for (std::size_t i = 0; i < n; ++i) {
        if (break_after >= 0) {
            new_line(break_after);
            break_after = -1;
        }
        Item& it = items[i];
        if (is_keyword(items, i, {"AND", "OR"}) && blank_both(i)) {
            upper(it);
            new_line(2);
        } else if (is_keyword(items, i, {"BETWEEN", "CASE", "ELSE", "END", "ON", "OVER", "WHEN"}) && blank_both(i)) {
            upper(it);
            new_line(1);
        } else if (is_keyword(items, i, {"FROM", "HAVING", "USING", "WHERE", "WITH"}) && blank_both(i)) {
            upper(it);
            new_line(0);
        } else if (is_keyword(items, i, {"CROSS", "INNER", "LEFT", "RIGHT"}) && it.space_before &&
                   is_keyword(items, i + 1, {"JOIN"}) && blank_both(i + 1)) {
            upper(it); // the join word starts the line of its JOIN
            upper(items[i + 1]);
            new_line(0);
            lines.back().items.push_back(it);
            ++i;
        } else if (is_keyword(items, i, {"JOIN"}) && blank_both(i)) {
            upper(it);
            new_line(0);
        } else if (is_keyword(items, i, {"GROUP", "ORDER"}) && it.space_before && is_keyword(items, i + 1, {"BY"}) &&
                   items[i + 1].space_before) {
            upper(it);
            upper(items[i + 1]);
            new_line(0);
            lines.back().items.push_back(it);
            ++i;
        } else if (is_keyword(items, i, {"THEN"}) && blank_both(i)) {
            upper(it);
            break_after = 1;
        } else if (is_keyword(items, i, {"UNION"}) && blank_both(i)) {
            upper(it);
            new_line(0);
            break_after = 0;
        } else if (is_keyword(items, i, {"IN", "ALL", "AS", "ASC", "DESC", "DISTINCT", "EXISTS", "NOT", "NULL", "LIKE"}) &&
                   blank_both(i)) {
            upper(it);
        } else if (is_symbol(it, '(') && is_keyword(items, i + 1, {"SELECT"}) && i + 2 < n && items[i + 2].space_before) {
            if (may_break_before(i)) new_line(0); // "(SELECT" starts a line and opens a sub-query
            items[i + 1].space_before = false;
        } else if (is_keyword(items, i, {"SELECT"}) && i + 1 < n && items[i + 1].space_before) {
            upper(it);
            if (i > 0 && is_symbol(items[i - 1], ')')) new_line(0);
        }
        lines.back().items.push_back(items[i]);
        // A line comment runs to its line end: what follows starts a new line.
        if (items[i].kind == TokenKind::LineComment) break_after = lines.back().tabs;
    }

    // Indent sub-queries: a line with "(SELECT" goes one level deeper; the line that closes its
    // parentheses is the last of that level.
    std::string out;
    int deep = 0;
    int level = 0;
    for (const Line& line : lines) {
        if (line.items.empty()) continue;
        bool has_select = false;
        bool opens_select = false;
        for (std::size_t i = 0; i < line.items.size(); ++i) {
            const Item& it = line.items[i];
            if (is_symbol(it, '(')) ++level;
            if (is_symbol(it, ')')) --level;
            if (it.kind == TokenKind::Word && it.text == "SELECT") has_select = true;
            if (is_symbol(it, '(') && i + 1 < line.items.size() && line.items[i + 1].kind == TokenKind::Word &&
                line.items[i + 1].text == "SELECT")
                opens_select = true;
        }
        std::string text;
        for (int t = 0; t < line.tabs; ++t) text += indent_unit_;
        bool after_comma = false;
        for (std::size_t i = 0; i < line.items.size(); ++i) {
            const Item& it = line.items[i];
            if (i > 0 && it.space_before && !after_comma) text += ' ';
            text += it.text;
            after_comma = false;
            // A SELECT line puts what follows each comma on a line of its own.
            if (has_select && is_symbol(it, ',') && i + 1 < line.items.size()) {
                text += "\n";
                text += indent_unit_;
                text += indent_unit_;
                after_comma = true;
            }
        }
        if (opens_select) ++deep;
        out += shift_table_[std::min(deep, kMaxDepth)];
        out += text;
        if (!opens_select && level < 1 && deep > 0) --deep;
    }
    if (!out.empty() && out[0] == '\n') out.erase(0, 1);
    return out;
}

std::string Formatter::beautify(std::string_view statements) {
    std::string out;
    auto start_line = [&] {
        if (!out.empty()) out += '\n';
    };
    for (const Segment& seg : StatementSplitter::segments(statements)) {
        if (seg.kind == Segment::Kind::DelimiterCommand) {
            start_line();
            out += trim(seg.body);
            continue;
        }
        std::string body = beautify_statement(seg.body);
        if (body.empty()) continue; // nothing but white space: an empty statement
        start_line();
        out += body;
        if (!seg.terminator.empty()) {
            const auto items = items_of(seg.body);
            if (!items.empty() && items.back().kind == TokenKind::LineComment) out += '\n';
            out += seg.terminator;
        }
    }
    return out;
}

std::string Formatter::minify(std::string_view statements) {
    std::string out;
    bool line_comment_last = false;
    auto separate = [&](bool space) {
        if (line_comment_last)
            out += '\n'; // the comment runs to its line end
        else if (space && !out.empty() && out.back() != '\n')
            out += ' ';
        line_comment_last = false;
    };
    for (const Segment& seg : StatementSplitter::segments(statements)) {
        if (seg.kind == Segment::Kind::DelimiterCommand) {
            if (!out.empty() && out.back() != '\n') out += '\n';
            line_comment_last = false;
            out += trim(seg.body);
            out += '\n';
            continue;
        }
        const std::vector<Item> items = items_of(seg.body);
        if (items.empty()) continue;
        bool first = true;
        for (const Item& it : items) {
            // No blank before a parenthesis.
            const bool space = first || (it.space_before && !is_symbol(it, '(') && !is_symbol(it, ')'));
            separate(space);
            out += it.text;
            line_comment_last = it.kind == TokenKind::LineComment;
            first = false;
        }
        if (!seg.terminator.empty()) {
            separate(false);
            out += seg.terminator;
        }
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

} // namespace Tavrin::Verdane::Supports::Database
