#pragma once

// What the builder's clause views write: the values their buttons hold and the clause texts made
// from them. Nothing here knows GTK, so the rules can be checked without a window.
//
// A value is either something picked from the catalogue tree, which keeps its parts (schema and
// table, or qualifier and column) and is written from them with every part quoted, or text the user
// typed, which is SQL and is written as typed. Names are never split again at ".": they may hold one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin::Builder {

enum class PickKind { none, typed, schema, table, view, column, star };

struct Piece {
    PickKind kind = PickKind::none;
    // table/view: schema, name; column: qualifier (alias or table), column; schema: name.
    std::vector<std::string> parts;
    std::string text;      // typed text
    std::string aggregate; // "SUM", "COUNT", …; empty for none

    static Piece typed(std::string text);
    static Piece table(std::string schema, std::string name, bool view = false);
    static Piece column(std::string qualifier, std::string column);
    static Piece star();

    bool empty() const { return kind == PickKind::none || (kind == PickKind::typed && text.empty()); }
    // What a button shows: the typed text, or the parts joined by "." inside the aggregate.
    std::string label() const;
    // What the statement holds: the typed text, or the quoted parts inside the aggregate.
    std::string sql() const;
    // The piece as a name (an alias): the typed text or the last part, quoted.
    std::string name_sql() const;
    bool operator==(const Piece&) const = default;
};

// One table behind the FROM clause, as the other clauses' pickers list its columns.
struct Entity {
    std::string schema;
    std::string name;
    std::string alias; // empty: columns are qualified by the table's name
    bool view = false;
    bool operator==(const Entity&) const = default;
};

// A condition list (WHERE, HAVING) read from the rows in order.
struct CondToken {
    enum Kind { negate, open, close, condition, connector };
    Kind kind;
    std::string text; // the condition (empty: left out) or the connector "AND"/"OR"
};
// Conditions joined by the connector that follows each one; a condition left out takes its
// connector with it, brackets with nothing inside are left out, an unclosed bracket is closed, and
// nothing dangles. Each condition starts a line indented by two spaces per level, or, on one line,
// follows a blank.
std::string write_conditions(const std::vector<CondToken>& tokens, bool one_line = false);

// One condition row: name, operator, value; a custom row writes its expression alone, IS NULL and
// IS NOT NULL write no value, and a row whose name or value still shows its placeholder (empty
// here) writes nothing.
std::string write_condition(const std::string& name, const std::string& op, const std::string& value, bool custom);

// A table list (FROM) read from the rows in order.
struct FromToken {
    enum Kind { entry, join, open, close };
    Kind kind;
    std::string text;      // entry: the table or typed expression; join: the join keyword
    std::string alias;     // entry: quoted alias or empty
    std::string condition; // join: the ON condition or empty
};
// Entries joined by their join rows; ON only after INNER, LEFT and RIGHT joins with a condition,
// after the entry or bracket that follows the join. Joins that join nothing are left out, as are
// empty brackets; two entries with no join row between them are joined by a comma.
std::string write_from(const std::vector<FromToken>& tokens);

// The join types offered, in menu order: what the menu shows and what the statement holds.
struct JoinType {
    const char* label;
    const char* sql;
};
const std::vector<JoinType>& join_types();

// An entry of the LIMIT view as a number: decimal digits only; empty text gives `empty`, other
// text gives `fallback`.
std::uint64_t read_limit_number(const std::string& text, std::uint64_t empty, std::uint64_t fallback);
// The LIMIT text from the two entries: nothing when both are empty; an empty Count is no limit.
std::string write_limit(const std::string& offset_text, const std::string& count_text);

// IS NULL and IS NOT NULL take no value; every other comparison takes one.
bool operator_takes_value(const std::string& op);

} // namespace Tavrin::Builder
