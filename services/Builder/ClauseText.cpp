/*
 * Turns the values and rows of the query builder's clause views into SQL text. A Piece holds one
 * picked or typed value and writes it as a label, as SQL or as a name. The WHERE/HAVING and FROM
 * writers work in two passes: a parser reduces the flat token list to a tree, dropping whatever
 * would dangle, and a render function walks that tree and adds indentation. Because the parser has
 * already decided which elements and connectors survive, rendering needs no validity checks. The
 * LIMIT writer reads its two entries as numbers instead.
 */
#include "services/Builder/ClauseText.hpp"

#include "core/Helpers/SqlQuote.hpp"

#include <glib/gi18n-lib.h>

#include <limits>

namespace Tavrin::Builder {

namespace Sql = Verdane::Helpers::Sql;

Piece Piece::typed(std::string text) {
    Piece p;
    p.kind = PickKind::typed;
    p.text = std::move(text);
    return p;
}

Piece Piece::table(std::string schema, std::string name, bool view) {
    Piece p;
    p.kind = view ? PickKind::view : PickKind::table;
    p.parts = {std::move(schema), std::move(name)};
    return p;
}

Piece Piece::column(std::string qualifier, std::string column) {
    Piece p;
    p.kind = PickKind::column;
    p.parts = {std::move(qualifier), std::move(column)};
    return p;
}

Piece Piece::star() {
    Piece p;
    p.kind = PickKind::star;
    return p;
}

namespace {

std::string with_aggregate(const std::string& aggregate, std::string inner) {
    return aggregate.empty() ? inner : aggregate + "(" + inner + ")";
}

// The dot is skipped while the result is still empty, so an empty qualifier leaves no leading dot:
// {"", "id"} gives "id".
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += '.';
        out += part;
    }
    return out;
}

// At most the last two parts are written. Each part is passed on separately, so a dot inside a
// name stays part of that name.
std::string quoted(const std::vector<std::string>& parts) {
    if (parts.empty()) return {};
    if (parts.size() == 1) return Sql::quote_identifier(parts[0]);
    return Sql::quote_name(parts[parts.size() - 2], parts.back());
}

} // namespace

std::string Piece::label() const {
    switch (kind) {
    case PickKind::none:
        return {};
    case PickKind::typed:
        return text;
    case PickKind::star:
        return with_aggregate(aggregate, "*");
    default:
        return with_aggregate(aggregate, joined(parts));
    }
}

std::string Piece::sql() const {
    switch (kind) {
    case PickKind::none:
        return {};
    case PickKind::typed:
        return text;
    case PickKind::star:
        return with_aggregate(aggregate, "*");
    default:
        return with_aggregate(aggregate, quoted(parts));
    }
}

// Unlike sql(), this quotes typed text too, because here it serves as an identifier and not as an
// expression. The aggregate is ignored, and a star, having no parts, gives an empty string.
std::string Piece::name_sql() const {
    if (kind == PickKind::typed) return text.empty() ? std::string() : Sql::quote_identifier(text);
    if (parts.empty()) return {};
    return Sql::quote_identifier(parts.back());
}

namespace {

// Starts a new line indented by 2 + 2 * depth blanks: two at depth 0, four at depth 1.
std::string line(int depth) { return "\n" + std::string(static_cast<std::size_t>(2 + 2 * depth), ' '); }

// Conditions ---------------------------------------------------------------------------------

struct CondElement {
    std::string connector; // before it; empty for the first
    bool negated = false;
    std::string condition;          // a plain condition, or
    // Being empty is what marks the element as a plain condition when it is rendered, so the
    // parser must never keep a bracket without contents.
    std::vector<CondElement> inner; // a bracket's contents
};

struct CondParser {
    const std::vector<CondToken>& tokens;
    // Shared by all nested sequence() calls: an inner call moves it past its own ")", and the
    // outer one carries on from there.
    std::size_t at = 0;

    std::vector<CondElement> sequence(int depth) {
        std::vector<CondElement> out;
        std::string pending; // the connector that followed the last element kept
        while (at < tokens.size()) {
            const CondToken& token = tokens[at];
            if (token.kind == CondToken::close) {
                ++at;
                if (depth > 0) break;
                continue; // a ")" without its "(" joins nothing
            }
            if (token.kind == CondToken::connector) {
                ++at;
                // The first connector after a kept element wins. For a AND (empty) OR b, the empty
                // condition is dropped, AND is still pending, OR is ignored, and the result is a
                // AND b.
                if (!out.empty() && pending.empty()) pending = token.text;
                continue;
            }
            CondElement element;
            while (at < tokens.size() && tokens[at].kind == CondToken::negate) {
                element.negated = true;
                ++at;
            }
            // A NOT at the very end of the list has nothing to negate and is dropped with its
            // element.
            if (at >= tokens.size()) break;
            const CondToken& body = tokens[at];
            bool keep = false;
            if (body.kind == CondToken::open) {
                ++at;
                element.inner = sequence(depth + 1);
                keep = !element.inner.empty();
            } else if (body.kind == CondToken::condition) {
                ++at;
                element.condition = body.text;
                keep = !element.condition.empty();
            }
            // A "NOT" in front of a connector or ")" negates nothing: the loop takes that token next.
            if (!keep) continue;
            // The first element of a sequence gets no connector, also inside a bracket. Two
            // neighbours without a connector row between them are joined by AND.
            if (!out.empty()) element.connector = pending.empty() ? "AND" : pending;
            pending.clear();
            out.push_back(std::move(element));
        }
        return out;
    }
};

// Each element brings its own leading gap, so the text starts with a line break or a blank and can
// follow a keyword directly. On one line, a OR (NOT b) becomes " a OR ( NOT b )".
void render(const std::vector<CondElement>& elements, int depth, std::string& out, bool one_line) {
    const auto gap = [&](int d) { return one_line ? std::string(" ") : line(d); };
    for (const auto& e : elements) {
        if (!e.connector.empty()) out += " " + e.connector;
        out += gap(depth);
        if (e.negated) out += "NOT ";
        if (e.inner.empty()) {
            out += e.condition;
        } else {
            out += "(";
            render(e.inner, depth + 1, out, one_line);
            out += gap(depth) + ")";
        }
    }
}

// Tables --------------------------------------------------------------------------------------

struct FromElement {
    std::string join; // before it; empty for the first
    std::string condition;
    std::string entry; // an entry with its alias, or
    std::vector<FromElement> inner;
};

struct FromParser {
    const std::vector<FromToken>& tokens;
    std::size_t at = 0;

    std::vector<FromElement> sequence(int depth) {
        std::vector<FromElement> out;
        std::optional<FromToken> pending;
        while (at < tokens.size()) {
            // The token is consumed before it is examined, so the nested call for a bracket starts
            // right behind its "(".
            const FromToken& token = tokens[at++];
            if (token.kind == FromToken::close) {
                if (depth > 0) break;
                continue;
            }
            if (token.kind == FromToken::join) {
                // Only the first join row after an entry counts, and its condition travels with
                // it. A join before the first entry of a sequence is ignored.
                if (!out.empty() && !pending) pending = token;
                continue;
            }
            FromElement element;
            if (token.kind == FromToken::open) {
                element.inner = sequence(depth + 1);
                if (element.inner.empty()) continue;
            } else {
                if (token.text.empty()) continue;
                element.entry = token.text;
                if (!token.alias.empty()) element.entry += " " + token.alias;
            }
            if (!out.empty()) {
                element.join = pending ? pending->text : ",";
                if (pending) element.condition = pending->condition;
            }
            pending.reset();
            out.push_back(std::move(element));
        }
        return out;
    }
};

// The texts must match the SQL texts in join_types() exactly. For a comma or CROSS JOIN, a
// condition held by the token is not written.
bool join_takes_condition(const std::string& join) {
    return join == "INNER JOIN" || join == "LEFT JOIN" || join == "RIGHT JOIN";
}

// A comma is attached to the end of the previous entry, while other joins get a line of their own.
// ON comes after the whole entry or bracket, since the condition belongs to the join in front of
// it.
void render(const std::vector<FromElement>& elements, int depth, std::string& out) {
    for (const auto& e : elements) {
        if (e.join == ",")
            out += ",";
        else if (!e.join.empty())
            out += line(depth) + e.join;
        out += line(depth);
        if (e.inner.empty()) {
            out += e.entry;
        } else {
            out += "(";
            render(e.inner, depth + 1, out);
            out += line(depth) + ")";
        }
        if (join_takes_condition(e.join) && !e.condition.empty())
            out += line(depth) + "ON" + line(depth + 1) + e.condition;
    }
}

} // namespace

std::string write_conditions(const std::vector<CondToken>& tokens, bool one_line) {
    CondParser parser{tokens};
    std::vector<CondElement> elements;
    // Stray ")" tokens end a nested sequence only; at the top the parser goes on to the end.
    elements = parser.sequence(0);
    std::string out;
    render(elements, 0, out, one_line);
    return out;
}

bool operator_takes_value(const std::string& op) { return op != "IS NULL" && op != "IS NOT NULL"; }

// An empty result is how a row drops out: CondParser discards conditions without text. The value
// goes in unchanged, so it must already be valid SQL.
std::string write_condition(const std::string& name, const std::string& op, const std::string& value, bool custom) {
    if (name.empty()) return {};
    if (custom) return name;
    if (!operator_takes_value(op)) return name + " " + op;
    if (value.empty()) return {};
    return name + " " + op + " " + value;
}

std::string write_from(const std::vector<FromToken>& tokens) {
    FromParser parser{tokens};
    const auto elements = parser.sequence(0);
    std::string out;
    render(elements, 0, out);
    return out;
}

// N_() only marks the labels for translation, so the code that shows them has to translate them.
// The list is static, and the returned reference stays valid.
const std::vector<JoinType>& join_types() {
    // MariaDB has no FULL OUTER JOIN; LEFT and RIGHT are written as such, never as NATURAL joins.
    static const std::vector<JoinType> types{
        {N_("Comma"), ","},
        {N_("INNER JOIN"), "INNER JOIN"},
        {N_("LEFT JOIN"), "LEFT JOIN"},
        {N_("RIGHT JOIN"), "RIGHT JOIN"},
        {N_("CROSS JOIN"), "CROSS JOIN"},
    };
    return types;
}

// Blanks around the number are ignored, but a sign, a decimal point or a blank between digits
// gives the fallback.
std::uint64_t read_limit_number(const std::string& text, std::uint64_t empty, std::uint64_t fallback) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return empty;
    const auto last = text.find_last_not_of(" \t\r\n");
    std::uint64_t value = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return fallback;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With value 1844674407370955161, a digit 5 still
        // fits and gives the 64-bit maximum, while a digit 6 gives the fallback.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return fallback;
        value = value * 10 + digit;
    }
    return value;
}

std::string write_limit(const std::string& offset_text, const std::string& count_text) {
    constexpr auto none = std::numeric_limits<std::uint64_t>::max(); // the server's "no limit"
    const bool offset_empty = offset_text.find_first_not_of(" \t\r\n") == std::string::npos;
    const bool count_empty = count_text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (offset_empty && count_empty) return {};
    // An unreadable count becomes 1000 rather than unlimited, and an unreadable offset becomes 0.
    // An empty count with offset 20 gives LIMIT 18446744073709551615 and OFFSET 20.
    const auto count = read_limit_number(count_text, none, 1000);
    const auto offset = read_limit_number(offset_text, 0, 0);
    return "LIMIT " + std::to_string(count) + "\nOFFSET " + std::to_string(offset);
}

} // namespace Tavrin::Builder
