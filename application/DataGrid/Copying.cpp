/*
 * Turns copied grid rows into SQL, escaped text, delimited text, PHP, Lua or JSON, and reads
 * tab-separated clipboard text back into cells. Writers pair columns and values by position, so
 * both must come in the same order. The SQL writers make literals of a whole row first and drop it
 * on a length mismatch; the PHP, Lua and JSON writers settle each value in the order null, binary,
 * bare number or truth value, quoted text. parse_rows undoes the backslash escapes of the tab
 * forms but knows nothing of CSV quoting. No state is kept between calls.
 */
#include "application/DataGrid/Copying.hpp"

#include "Providers/Contract/ValueBinary.hpp"
#include "core/Helpers/DatabaseHelper.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <glib.h>

#include <cstdio>

namespace Tavrin::DataGrid::Copying {

using Providers::Contract::DataType;
using Providers::Contract::ValueBinary;
using Providers::Contract::ValueObjectPtr;
using Verdane::Helpers::DatabaseHelper;
namespace Sql = Verdane::Helpers::Sql;

namespace {

// A missing pointer and a value flagged null count as the same NULL, so callers test this before
// they dereference.
bool is_null(const ValueObjectPtr& v) { return !v || v->get_is_null(); }

std::string text_of(const ValueObjectPtr& v) { return is_null(v) ? std::string() : v->to_string(); }

// Gives null for a null pointer as well as for a value of another type. The result is borrowed
// from the shared pointer and must not outlive it.
const ValueBinary* binary_of(const ValueObjectPtr& v) { return dynamic_cast<const ValueBinary*>(v.get()); }

std::string hex_of(const ValueBinary& b) { return b.to_hexadecimal(); }

std::vector<std::string> names_of(const Columns& columns) {
    std::vector<std::string> names;
    names.reserve(columns.size());
    // A null column still takes a place, with an empty name, so that names and row values keep the
    // same indexes.
    for (const auto& c : columns) names.push_back(c ? c->get_name() : std::string());
    return names;
}

// The row's literals, or none (with a warning) when it does not have one value per column.
std::optional<std::vector<std::string>> literals(const RowModelPtr& row, std::size_t columns, Sql::Escapes escapes) {
    const auto values = row->get_values();
    if (values.size() != columns) {
        g_warning("column and value size not equal: keys: %d, values: %d", static_cast<int>(columns),
                  static_cast<int>(values.size()));
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(values.size());
    // A null pointer has no type to ask for, so it is formatted as DbNull.
    for (const auto& v : values) out.push_back(DatabaseHelper::format_sql_value(v ? v->get_data_type() : DataType::DbNull, v, escapes));
    return out;
}

void append_statement(std::string& out, const std::string& statement) {
    // An empty statement must not leave a blank line in the output.
    if (statement.empty()) return;
    out += statement; // already ends in ";"
    out += "\n";
}

// Shared by UPDATE and DELETE: resolves the key to column indexes once, then hands the builder
// each row's current literals together with the literals that find the stored row. The builder
// runs before this returns, so callers may capture their arguments by reference.
template <class Build>
std::string keyed_statements(const Columns& columns, const Rows& rows, const std::vector<std::string>& key,
                             Sql::Escapes escapes, Build build) {
    const auto names = names_of(columns);
    bool unique = false;
    const auto places = DatabaseHelper::key_places(names, key, unique);
    // Key names are taken from the columns by index, so they stay in step with the key values
    // picked by the same indexes below.
    std::vector<std::string> key_names;
    for (auto p : places) key_names.push_back(names[p]);
    std::string out;
    for (const auto& r : rows) {
        if (!r.row) continue;
        auto current = literals(r.row, names.size(), escapes);
        // The current values must fit the columns even for DELETE, whose builder ignores them.
        if (!current) continue;
        // The stored row is found by what was loaded, not by the user's unsaved edits.
        auto stored = r.loaded ? literals(r.loaded, names.size(), escapes) : current;
        if (!stored) continue;
        std::vector<std::string> key_values;
        for (auto p : places) key_values.push_back((*stored)[p]);
        append_statement(out, build(names, *current, key_names, key_values, unique));
    }
    return out;
}

// Accepts the text only if the grammar consumes all of it: "-0.5e3" passes, while "5." fails for
// want of a digit after the point, and "NaN" fails at its first letter.
bool is_number_text(std::string_view s) {
    // JSON's number grammar, which PHP and Lua also read.
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    if (i >= s.size()) return false;
    // A leading zero stands alone. For "007" the scan stops at index 1 of 3, so the final test
    // fails and the value gets quoted, which keeps its zeros.
    if (s[i] == '0') ++i;
    else if (s[i] >= '1' && s[i] <= '9')
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    else return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t digits = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == digits) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t digits = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == digits) return false;
    }
    return i == s.size();
}

bool is_numeric_type(DataType t) {
    // Relies on the declaration order of DataType: an enumerator added inside either range becomes
    // numeric here.
    return (t >= DataType::Int8 && t <= DataType::UInt64) || (t >= DataType::Money && t <= DataType::Double);
}

// A value that stands bare in code: a number, a truth value; none for anything to quote.
std::optional<std::string> bare(const ValueObjectPtr& v) {
    // The value must not be null; the callers have dealt with NULL already.
    const DataType t = v->get_data_type();
    const std::string text = v->to_string();
    if (t == DataType::Boolean) {
        if (text == "true" || text == "1") return std::string("true");
        if (text == "false" || text == "0") return std::string("false");
        // A truth value with any other text is left to the caller to quote.
        return std::nullopt;
    }
    if (is_numeric_type(t) && is_number_text(text)) return text;
    return std::nullopt;
}

// Within PHP single quotes only the quote and the backslash are special, so dollar signs and line
// breaks go through as they are: it's becomes 'it\'s'.
std::string php_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string php_value(const ValueObjectPtr& v) {
    if (is_null(v)) return "null";
    // Binary is tested before the bare and quoted forms, so raw bytes never end up in a quoted
    // string.
    if (const auto* b = binary_of(v)) return "hex2bin('" + hex_of(*b) + "')";
    if (auto b = bare(v)) return *b;
    return php_quote(v->to_string());
}

std::string lua_quote(std::string_view s) {
    std::string out = "\"";
    char buf[8];
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Unsigned, because with a signed char the bytes from 0x80 up would compare below 0x20 and
        // every UTF-8 sequence would be escaped.
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Three digits, so that a digit after the escape is not read into it.
                std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string lua_value(const ValueObjectPtr& v) {
    if (is_null(v)) return "nil";
    if (const auto* b = binary_of(v)) {
        std::string out = "\"";
        const auto& bytes = b->get_itsvalue();
        char buf[8];
        if (bytes)
            for (auto byte : *bytes) {
                // Two hexadecimal digits for each byte, as Lua's \x escape requires: the value 10
                // is written \x0A.
                std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(byte));
                out += buf;
            }
        // A binary value without a byte array ends up as an empty string, not nil.
        return out + "\"";
    }
    if (auto b = bare(v)) return *b;
    return lua_quote(v->to_string());
}

bool is_lua_name(std::string_view s) {
    static const char* const reserved[] = {"and", "break", "do", "else", "elseif", "end", "false", "for", "function",
                                           "goto", "if", "in", "local", "nil", "not", "or", "repeat", "return", "then",
                                           "true", "until", "while"};
    // Lua names cannot be empty or start with a digit. The loop below uses the ASCII test so that
    // the locale has no say.
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!(g_ascii_isalnum(c) || c == '_')) return false;
    for (const char* r : reserved)
        if (s == r) return false;
    return true;
}

// Names that cannot stand bare go in brackets: order_id stays as it is, while end becomes ["end"]
// and 2nd becomes ["2nd"].
std::string lua_key(std::string_view name) { return is_lua_name(name) ? std::string(name) : "[" + lua_quote(name) + "]"; }

std::string json_quote(std::string_view s) {
    std::string out;
    Verdane::Helpers::StringHelper::append_json_string(out, s);
    return out;
}

std::string json_value(const ValueObjectPtr& v) {
    if (is_null(v)) return "null";
    if (const auto* b = binary_of(v)) return "\"" + hex_of(*b) + "\"";
    if (auto b = bare(v)) return *b;
    return json_quote(v->to_string());
}

using Entry = std::string (*)(const std::string& name, const ValueObjectPtr& value);

// The array and table forms share their layout: one entry list for one row, a numbered group of
// entry lists for several.
std::string code_form(const Columns& columns, const Rows& rows, const char* open, const char* close,
                      const char* group_open_fmt, int first_number, Entry entry) {
    const auto names = names_of(columns);
    std::string out = open;
    out += "\n";
    auto entries = [&](const RowModelPtr& row, const char* indent) {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) text += ",\n";
            // Values are fetched by column index, so a row is expected to follow the column order.
            text += indent + entry(names[i], row->get_value_at(static_cast<int>(i)));
        }
        return text;
    };
    // A single row gets no number and one tab of indent. No rows at all take the other branch,
    // whose loop does not run, leaving just the opening and closing marks.
    if (rows.size() == 1) {
        out += entries(rows[0].row, "\t");
        out += "\n";
    } else {
        char buf[64];
        for (std::size_t k = 0; k < rows.size(); ++k) {
            std::snprintf(buf, sizeof buf, group_open_fmt, static_cast<int>(k) + first_number);
            out += buf;
            out += entries(rows[k].row, "\t\t");
            // The comma goes only between groups; the last one closes with a newline alone.
            out += k + 1 < rows.size() ? std::string("\n\t") + close + ",\n" : std::string("\n\t") + close + "\n";
        }
    }
    out += close;
    out += "\n";
    return out;
}

std::string tsv_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        // Doubling the backslash also keeps a cell whose text is \N apart from NULL: it is written
        // \\N.
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// A field as comma separated values quote it: inside double quotes, quotes doubled, when it holds
// the delimiter, a quote or a line break, and when it is empty, so that an empty text stays apart
// from NULL (which is written as nothing at all).
std::string csv_field(std::string_view s, std::string_view delimiter) {
    // The delimiter is checked for emptiness first because searching for an empty string always
    // succeeds, which would quote every field.
    const bool quote = s.empty() || s.find_first_of("\"\r\n") != std::string_view::npos ||
                       (!delimiter.empty() && s.find(delimiter) != std::string_view::npos);
    if (!quote) return std::string(s);
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        // Doubles an inner quote, so a"b comes out as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

std::string as_sql_insert(std::string_view schema, std::string_view object, const Columns& columns, const Rows& rows,
                          Sql::Escapes escapes) {
    const auto names = names_of(columns);
    std::string out;
    for (const auto& r : rows) {
        // Inserts use the current values, edits included; the loaded form plays no part.
        if (!r.row) continue;
        if (auto values = literals(r.row, names.size(), escapes))
            append_statement(out, DatabaseHelper::build_sql_insert(schema, object, names, *values));
    }
    return out;
}

std::string as_sql_update(std::string_view schema, std::string_view object, const Columns& columns, const Rows& rows,
                          const std::vector<std::string>& key_columns, Sql::Escapes escapes) {
    return keyed_statements(columns, rows, key_columns, escapes,
                            [&](const auto& names, const auto& values, const auto& keys, const auto& key_values, bool unique) {
                                return DatabaseHelper::build_sql_update(schema, object, names, values, keys, key_values, unique);
                            });
}

std::string as_sql_delete(std::string_view schema, std::string_view object, const Columns& columns, const Rows& rows,
                          const std::vector<std::string>& key_columns, Sql::Escapes escapes) {
    // Only the key names and values matter here, so an edited row is still deleted by what was
    // loaded.
    return keyed_statements(columns, rows, key_columns, escapes,
                            [&](const auto&, const auto&, const auto& keys, const auto& key_values, bool unique) {
                                return DatabaseHelper::build_sql_delete(schema, object, keys, key_values, unique);
                            });
}

std::string as_text(const Columns& columns, const Rows& rows) {
    std::string out;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k) out += "\n";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) out += "\t";
            const std::string text = text_of(rows[k].row->get_value_at(static_cast<int>(i)));
            // With no exceptions given, g_strescape also writes bytes from 0x7F up as octal, so é
            // in UTF-8 becomes \303\251. It returns a new string that must be freed with g_free.
            gchar* escaped = g_strescape(text.c_str(), nullptr);
            out += escaped;
            g_free(escaped);
        }
    }
    return out;
}

std::string as_dsv(const Columns& columns, const Rows& rows, std::string_view delimiter, DataAction action) {
    // The delimiter alone picks the escaping: backslashes for a tab, double quotes for anything
    // else. Header names go through the same function as the cells.
    const bool tsv = delimiter == "\t";
    auto cell = [&](std::string_view s) { return tsv ? tsv_escape(s) : csv_field(s, delimiter); };
    std::string out;
    if (action != DataAction::DataOnly) {
        const auto names = names_of(columns);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out.append(delimiter);
            out += cell(names[i]);
        }
        // A header on its own ends without a newline; one is added only when rows may follow.
        if (action == DataAction::ColumnOnly) return out;
        out += "\n";
    }
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) out.append(delimiter);
            const auto v = r.row->get_value_at(static_cast<int>(i));
            // NULL bypasses the cell function, which would turn it into "" in the CSV form and so
            // make it an empty text.
            if (is_null(v)) {
                if (tsv) out += "\\N";
            } else {
                out += cell(v->to_string());
            }
        }
        out += "\n";
    }
    return out;
}

std::string as_array(const Columns& columns, const Rows& rows) {
    // Groups count from 0 like a PHP list, while the Lua table below counts from 1 as Lua
    // sequences do.
    return code_form(columns, rows, "array(", ")", "\t%d => array(\n", 0,
                     [](const std::string& name, const ValueObjectPtr& v) { return php_quote(name) + " => " + php_value(v); });
}

std::string as_table(const Columns& columns, const Rows& rows) {
    return code_form(columns, rows, "{", "}", "\t[%d] = {\n", 1,
                     [](const std::string& name, const ValueObjectPtr& v) { return lua_key(name) + " = " + lua_value(v); });
}

std::string as_json(const Columns& columns, const Rows& rows) {
    // No rows give an empty string, not an empty JSON array.
    if (rows.empty()) return {};
    const auto names = names_of(columns);
    auto object = [&](const RowModelPtr& row, const std::string& indent) {
        std::string out = "{\n";
        for (std::size_t i = 0; i < names.size(); ++i) {
            out += indent + "    " + json_quote(names[i]) + " : " + json_value(row->get_value_at(static_cast<int>(i)));
            out += i + 1 < names.size() ? ",\n" : "\n";
        }
        return out + indent + "}";
    };
    // One row is a bare object and several make an array. The indent passed on applies to members
    // and closing brace, so members sit 4 spaces in for one row and 8 in an array.
    if (rows.size() == 1) return object(rows[0].row, "");
    std::string out = "[\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        out += "    " + object(rows[k].row, "    ");
        out += k + 1 < rows.size() ? ",\n" : "\n";
    }
    return out + "]";
}

std::vector<std::vector<std::optional<std::string>>> parse_rows(std::string_view text) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Stepping past the newline ends the loop when it was the last character. An empty line in
        // the middle still makes a row, with one empty cell.
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto& cells = rows.emplace_back();
        std::size_t from = 0;
        while (true) {
            const std::size_t tab = line.find('\t', from);
            std::string_view cell = line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
            // Compared before unescaping, since \\N turns into the text \N only afterwards and
            // must not be taken for NULL.
            if (cell == "\\N") {
                cells.emplace_back(std::nullopt);
            } else if (cell.find('\\') != std::string_view::npos) {
                // g_strcompress needs a zero-terminated string, which a view into the line is not.
                const std::string raw(cell);
                gchar* plain = g_strcompress(raw.c_str());
                cells.emplace_back(std::string(plain));
                g_free(plain);
            } else {
                cells.emplace_back(std::string(cell));
            }
            // Tested after the cell is stored, so a line ending in a tab yields a last empty cell:
            // "a" and a tab give two cells.
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
    }
    return rows;
}

} // namespace Tavrin::DataGrid::Copying
