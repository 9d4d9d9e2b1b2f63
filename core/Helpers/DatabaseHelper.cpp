/*
 * Turns cell values into text and SQL literals, and assembles single-row INSERT, UPDATE and DELETE
 * statements from them. A value becomes a literal in format_sql_value; key_places picks which
 * columns identify a row, row_condition makes the condition from those columns and their literals,
 * and the builders put it into the finished statement. The builders paste values in as they come,
 * so callers must pass literals and not raw cell text, while table and column names are quoted
 * here. A builder that lacks a table, columns or a usable key logs a warning and returns an empty
 * string, so check for that before running the result. No state is kept between calls.
 */
#include "core/Helpers/DatabaseHelper.hpp"

#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueGeometry.hpp"
#include "Providers/Contract/ValueText.hpp"
#include "core/Helpers/FileTypeHelper.hpp"
#include "core/Model/MetaTable.hpp"

#include <glibmm/value.h>

#include <cstdlib>
#include <cstring>

namespace Tavrin::Verdane::Helpers {

using Providers::Contract::DataType;
using Providers::Contract::ValueBinary;
using Providers::Contract::ValueGeometry;
using Providers::Contract::ValueObjectPtr;
namespace ValueText = Providers::Contract::ValueText;

namespace {

// Prints the wall-clock time in whatever zone dt carries, with no conversion and no zone in the
// text. dt must not be null; glib_value_to_text checks that before calling.
std::string date_time_text(GDateTime* dt) {
    char* text = g_date_time_format(dt, "%Y-%m-%d %H:%M:%S");
    std::string out = text ? text : "";
    g_free(text);
    // The fraction of a second is kept: a DATETIME(6) cell must not lose its microseconds.
    if (int us = g_date_time_get_microsecond(dt); us != 0) {
        // Room for exactly the dot, six digits and the closing NUL.
        char frac[8];
        std::snprintf(frac, sizeof frac, ".%06d", us);
        // The loop below needs no emptiness check: us is not zero, so some digit stops it before
        // the dot. 120000 microseconds give ".120000", which becomes ".12".
        std::string f = frac;
        while (f.back() == '0') f.pop_back();
        out += f;
    }
    return out;
}

// A numeric literal the server reads as a number: [-+]digits[.digits][e[-+]digits] or .digits.
bool is_numeric_literal(std::string_view s) {
    // i is shared with the digits lambda, which moves it past a run of digits and returns the
    // length of that run.
    size_t i = 0;
    auto digits = [&] {
        size_t start = i;
        while (i < s.size() && g_ascii_isdigit(s[i])) ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t whole = digits();
    size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digits();
    }
    // Rejects a lone sign or dot. One side of the dot is enough, so "5." and ".5" both pass.
    if (whole == 0 && fraction == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        // An exponent needs digits: "1e5" passes, "1e" and "1e+" do not.
        if (digits() == 0) return false;
    }
    // Anything left over makes it no number: "12abc" stops at 'a' and "0x1F" at 'x'. Spaces before
    // or after fail as well.
    return i == s.size();
}

// The range test relies on the order in which DataType declares its enumerators: all from Boolean
// to UInt64 count as numbers. A type inserted between those two becomes a number type here without
// any change to this function.
bool is_number_type(DataType t) {
    auto v = static_cast<int>(t);
    return (v >= static_cast<int>(DataType::Boolean) && v <= static_cast<int>(DataType::UInt64)) ||
           t == DataType::Money || t == DataType::Float || t == DataType::Double;
}

// UTF-8 without control characters other than tab and line ends: bytes such as 0x01 0x02 are
// valid UTF-8 but no text anyone wrote, and show as boxes.
bool is_text(std::string_view bytes) {
    // The bytes must be read as unsigned: as signed char, those from 0x80 up would be negative,
    // fall below 0x20 and make all non-ASCII text fail.
    for (unsigned char c : bytes)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
    return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr);
}

// Only logs. The caller must still return its own empty result.
void refuse(const char* what, const char* why) { g_warning("DatabaseHelper.cpp: %s: %s", what, why); }

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

std::vector<std::string> quoted(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& n : names) out.push_back(Sql::quote_identifier(n));
    return out;
}

// " WHERE `k`=v AND `n` IS NULL" (plus " LIMIT 1" when the key is not known to be unique), or
// nothing when there is no usable key.
std::optional<std::string> where_clause(const char* what, const std::vector<std::string>& key_columns,
                                        const std::vector<std::string>& key_values, bool unique_key) {
    // Without this a statement would go out with no condition and touch every row of the table.
    if (key_columns.empty()) {
        refuse(what, "no key identifies the row");
        return std::nullopt;
    }
    // row_condition stops at the shorter list, so a missing value would silently drop a condition
    // and let the statement match more rows.
    if (key_columns.size() != key_values.size()) {
        refuse(what, "key columns and key values differ in number");
        return std::nullopt;
    }
    std::string out = " WHERE " + DatabaseHelper::row_condition(key_columns, key_values);
    // Without a unique key several identical rows may match; the limit keeps the change to one of
    // them.
    if (!unique_key) out += " LIMIT 1";
    return out;
}

bool target_ok(const char* what, std::string_view table) {
    if (table.empty()) refuse(what, "no table");
    return !table.empty();
}

} // namespace

// Dispatches on the exact type name, so a type derived from one of these, an enum for instance,
// takes the generic path at the end. null_value stands in for an unset value, a null string, an
// invalid date and a null date-time.
std::string DatabaseHelper::glib_value_to_text(const Glib::ValueBase& boxed, std::string_view null_value) {
    const GValue* v = boxed.gobj();
    if (!G_IS_VALUE(v)) return std::string(null_value);
    const std::string_view name = G_VALUE_TYPE_NAME(v);
    if (name == "gchararray") {
        const char* s = g_value_get_string(v);
        return s ? std::string(s) : std::string(null_value);
    }
    if (name == "gchar") return ValueText::format_integer(static_cast<int>(g_value_get_schar(v)));
    if (name == "gint") return ValueText::format_integer(g_value_get_int(v));
    if (name == "glong") return ValueText::format_integer(g_value_get_long(v));
    if (name == "gint64") return ValueText::format_integer(g_value_get_int64(v));
    if (name == "guchar") return ValueText::format_integer(static_cast<unsigned>(g_value_get_uchar(v)));
    if (name == "guint") return ValueText::format_integer(g_value_get_uint(v));
    if (name == "gulong") return ValueText::format_integer(g_value_get_ulong(v));
    if (name == "guint64") return ValueText::format_integer(g_value_get_uint64(v));
    if (name == "gfloat") return ValueText::format_float(g_value_get_float(v));
    if (name == "gdouble") return ValueText::format_double(g_value_get_double(v));
    if (name == "gboolean") return g_value_get_boolean(v) ? "TRUE" : "FALSE";
    if (name == "GDate") {
        auto* d = static_cast<const GDate*>(g_value_get_boxed(v));
        if (!d || !g_date_valid(d)) return std::string(null_value);
        // Month and day are not padded: 5 March 2024 gives "2024-3-5".
        return std::to_string(g_date_get_year(d)) + "-" + std::to_string(static_cast<int>(g_date_get_month(d))) + "-" +
               std::to_string(g_date_get_day(d));
    }
    if (name == "GDateTime") {
        // Borrowed from the value, so it must not be released here.
        auto* dt = static_cast<GDateTime*>(g_value_get_boxed(v));
        return dt ? date_time_text(dt) : std::string(null_value);
    }
    // GLib's generic description of any other type. It is newly allocated, hence the g_free below.
    char* contents = g_strdup_value_contents(v);
    std::string out = contents ? contents : "";
    g_free(contents);
    return out;
}

// A type that cannot be held in a GValue gives back an uninitialised value, which
// glib_value_to_text shows as its null_value. A holdable type that no branch knows comes back
// initialised with its default content.
Glib::ValueBase DatabaseHelper::string_to_glib_value(GType type, std::string_view text_view) {
    Glib::ValueBase value;
    if (!G_TYPE_IS_VALUE_TYPE(type)) return value;
    value.init(type);
    GValue* v = value.gobj();
    // The view need not end in a NUL, and the C parsers below read up to one.
    const std::string text(text_view);
    const char* s = text.c_str();
    const std::string_view name = g_type_name(type);
    if (name == "gchararray") g_value_set_string(v, s);
    else if (name == "gchar") g_value_set_schar(v, static_cast<gint8>(std::atoi(s)));
    else if (name == "gint") g_value_set_int(v, std::atoi(s));
    else if (name == "glong") g_value_set_long(v, static_cast<glong>(g_ascii_strtoll(s, nullptr, 0)));
    else if (name == "gint64") g_value_set_int64(v, g_ascii_strtoll(s, nullptr, 0));
    else if (name == "guchar") g_value_set_uchar(v, static_cast<guchar>(g_ascii_strtoull(s, nullptr, 0)));
    else if (name == "guint") g_value_set_uint(v, static_cast<guint>(g_ascii_strtoull(s, nullptr, 0)));
    else if (name == "gulong") g_value_set_ulong(v, static_cast<gulong>(g_ascii_strtoull(s, nullptr, 0)));
    else if (name == "guint64") g_value_set_uint64(v, g_ascii_strtoull(s, nullptr, 0));
    else if (name == "gfloat") g_value_set_float(v, static_cast<float>(g_ascii_strtod(s, nullptr)));
    else if (name == "gdouble") g_value_set_double(v, g_ascii_strtod(s, nullptr));
    else if (name == "gboolean") g_value_set_boolean(v, text == "true");
    else if (name == "GDate") g_value_take_boxed(v, g_date_new());
    else if (name == "GDateTime") {
        // UTC applies only when the text names no offset of its own. g_value_take_boxed hands dt
        // over to the value, so it is not released here; text that does not parse leaves the value
        // holding null.
        GTimeZone* utc = g_time_zone_new_utc();
        if (GDateTime* dt = g_date_time_new_from_iso8601(s, utc)) g_value_take_boxed(v, dt);
        g_time_zone_unref(utc);
    }
    return value;
}

// Accepts only signed integer types and widens them, so nothing is lost. On false, result is 0,
// which is also a valid value: test the return value, not the result.
bool DatabaseHelper::glib_value_to_int64(const Glib::ValueBase& boxed, std::int64_t& result) {
    const GValue* v = boxed.gobj();
    result = 0;
    if (!G_IS_VALUE(v)) return false;
    if (G_VALUE_HOLDS_INT64(v)) result = g_value_get_int64(v);
    else if (G_VALUE_HOLDS_LONG(v)) result = g_value_get_long(v);
    else if (G_VALUE_HOLDS_INT(v)) result = g_value_get_int(v);
    else if (G_VALUE_HOLDS_CHAR(v)) result = g_value_get_schar(v);
    else return false;
    return true;
}

// The counterpart for unsigned types, which also takes enums. Signed integers are refused here, so
// a caller that accepts either must try both functions, as glib_value_to_double does.
bool DatabaseHelper::glib_value_to_uint64(const Glib::ValueBase& boxed, std::uint64_t& result) {
    const GValue* v = boxed.gobj();
    result = 0;
    if (!G_IS_VALUE(v)) return false;
    if (G_VALUE_HOLDS_UINT64(v)) result = g_value_get_uint64(v);
    else if (G_VALUE_HOLDS_ULONG(v)) result = g_value_get_ulong(v);
    else if (G_VALUE_HOLDS_UINT(v)) result = g_value_get_uint(v);
    else if (G_VALUE_HOLDS_ENUM(v)) result = static_cast<std::uint64_t>(g_value_get_enum(v));
    else if (G_VALUE_HOLDS_UCHAR(v)) result = g_value_get_uchar(v);
    else return false;
    return true;
}

// Takes floating-point values directly and any integer through the two functions above. Integers
// beyond 2^53 may be rounded, since a double cannot hold each of them exactly.
bool DatabaseHelper::glib_value_to_double(const Glib::ValueBase& boxed, double& result) {
    const GValue* v = boxed.gobj();
    result = 0;
    if (!G_IS_VALUE(v)) return false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    if (G_VALUE_HOLDS_DOUBLE(v)) result = g_value_get_double(v);
    else if (G_VALUE_HOLDS_FLOAT(v)) result = g_value_get_float(v);
    else if (glib_value_to_int64(boxed, i)) result = static_cast<double>(i);
    else if (glib_value_to_uint64(boxed, u)) result = static_cast<double>(u);
    else return false;
    return true;
}

// The order of the tests matters: NULL first, then the class of the value object, and only then
// the declared type. A binary object thus becomes a binary literal even when data_type says
// otherwise.
std::string DatabaseHelper::format_sql_value(DataType data_type, const ValueObjectPtr& data_value,
                                             Sql::Escapes escapes) {
    // A missing object is a caller's mistake and gives an empty string, unlike a value that is
    // NULL, which gives the NULL literal.
    if (!data_value) {
        g_critical("DatabaseHelper::format_sql_value: called on nothing");
        return {};
    }
    if (data_value->get_is_null()) return std::string(Sql::null_literal);
    if (auto* binary = dynamic_cast<const ValueBinary*>(data_value.get())) return Sql::quote_binary(binary->to_bytes());
    // Geometry held as raw bytes goes out as a binary literal; geometry held as readable text
    // falls through and is quoted as a string.
    if (auto* spatial = dynamic_cast<const ValueGeometry*>(data_value.get());
        spatial && !is_text(spatial->get_itsvalue()))
        return Sql::quote_binary(spatial->get_itsvalue());
    const std::string text = data_value->to_string();
    if (data_type == DataType::Binary || data_type == DataType::Blob) return Sql::quote_binary(text);
    // A number type alone does not earn an unquoted literal; the text must read as one too.
    // "12.50" goes out bare, while "abc" in the same column is quoted as a string.
    if (is_number_type(data_type)) {
        if (is_numeric_literal(text)) return text;
        if (data_type == DataType::Boolean && (text == "true" || text == "false")) return text;
    }
    return Sql::quote_string(text, escapes);
}

// Leaves out untouched on false, so the caller can append another form instead. The words true and
// false are not accepted here, though format_sql_value lets them through for Boolean.
bool DatabaseHelper::append_number_literal(std::string& out, DataType data_type, std::string_view text) {
    if (!is_number_type(data_type) || !is_numeric_literal(text)) return false;
    out += text;
    return true;
}

bool DatabaseHelper::update_schema_with_model(const std::shared_ptr<MetaModel::MetaTable>& table,
                                              const std::shared_ptr<Providers::Contract::TableModel>& model) {
    if (!table || !model) {
        g_critical("DatabaseHelper::update_schema_with_model: called on nothing");
        return false;
    }
    for (const auto& column : model->get_columns())
        if (column) table->new_column(column->get_name(), column->get_data_type());
    const auto& columns = table->get_columns();
    // Success is judged by the final count: a null column in the model, or columns the table
    // already had, can make the numbers differ and the result false.
    return columns && columns->size() == model->get_columns().size();
}

// Up to and including 1000 the size is given in bytes; above that it is divided by 1000 and
// rounded down, so 1999 gives "1 KB".
std::string DatabaseHelper::format_size(std::uint64_t size) {
    if (size <= 1000) return ValueText::format_integer(size) + " Byte";
    std::string digits = ValueText::format_integer(size / 1000);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come form whole groups of three. 1234567
        // bytes give "1234"; at i = 1 three digits remain, so the result is "1,234 KB".
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out + " KB";
}

// Readable content is returned whole, whatever its length. Other bytes are described by their
// guessed file type with the size in brackets, and empty content gives an empty string.
std::string DatabaseHelper::summary(const std::shared_ptr<ValueBinary>& value, std::string_view null_value) {
    (void)null_value;
    if (!value) {
        g_critical("DatabaseHelper::summary: called on nothing");
        return {};
    }
    const auto& bytes = value->get_itsvalue();
    if (!bytes || bytes->empty()) return {};
    std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (is_text(view)) return std::string(view);
    return FileTypeHelper::get_singleton().guess_file_type(bytes->data(), bytes->size()) + "(" +
           format_size(bytes->size()) + ")";
}

std::string DatabaseHelper::make_fullname_mysql(std::string_view username) { return Sql::quote_account(username); }

std::string DatabaseHelper::format_object_name(std::string_view schema, std::string_view table) {
    return Sql::quote_name(schema, table);
}

// Values are inserted verbatim, so strings must already be quoted. Columns id and n with values 5
// and NULL give `id`=5 AND `n` IS NULL.
std::string DatabaseHelper::row_condition(const std::vector<std::string>& key_columns,
                                          const std::vector<std::string>& key_values) {
    std::string out;
    for (size_t i = 0; i < key_columns.size() && i < key_values.size(); ++i) {
        if (i) out += " AND ";
        out += Sql::quote_identifier(key_columns[i]);
        // "= NULL" matches nothing: a NULL key value is matched for what it is, in any case.
        const std::string& value = key_values[i];
        // The lengths are compared first because the comparison covers only value.size()
        // characters, and an empty value or a mere prefix would otherwise match. A quoted 'NULL'
        // is longer and stays an ordinary string.
        if (value.size() == Sql::null_literal.size() &&
            g_ascii_strncasecmp(value.c_str(), Sql::null_literal.data(), value.size()) == 0) {
            out += " IS NULL";
        } else {
            out += '=';
            out += value;
        }
    }
    return out;
}

// Returns the positions in names of the columns that identify a row, in key order: names id, a, b
// with key b, id give 2, 0. unique_key is purely an output; pass it on to the builders, which add
// the limit when it is false.
std::vector<std::size_t> DatabaseHelper::key_places(const std::vector<std::string>& names,
                                                   const std::vector<std::string>& key, bool& unique_key) {
    std::vector<std::size_t> places;
    unique_key = !key.empty();
    for (const auto& k : key) {
        std::size_t i = 0;
        while (i < names.size() && names[i] != k) ++i;
        if (i == names.size()) {
            unique_key = false;
            break;
        }
        places.push_back(i);
    }
    // With no key, or a key column absent from names, a partial key could match unrelated rows.
    // The places found so far are dropped and every column is used instead: names id, a with key
    // id, z give 0, 1.
    if (!unique_key) {
        places.clear();
        for (std::size_t i = 0; i < names.size(); ++i) places.push_back(i);
    }
    return places;
}

std::string DatabaseHelper::build_sql_update(std::string_view schema, std::string_view table,
                                             const std::vector<std::string>& columns,
                                             const std::vector<std::string>& values,
                                             const std::vector<std::string>& key_columns,
                                             const std::vector<std::string>& key_values, bool unique_key) {
    const char* what = "build_sql_update";
    if (!target_ok(what, table)) return {};
    if (columns.empty() || columns.size() != values.size()) {
        refuse(what, "no columns, or columns and values differ in number");
        return {};
    }
    // Settled before any text is assembled, so no UPDATE can leave here without its condition.
    auto where = where_clause(what, key_columns, key_values, unique_key);
    if (!where) return {};
    std::string out = "UPDATE " + format_object_name(schema, table) + " SET ";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ", ";
        out += Sql::quote_identifier(columns[i]) + "=" + values[i];
    }
    return out + *where + ";";
}

// Ends inside the open VALUES bracket: the caller appends the literals, separated by commas, and
// the closing ")". It checks nothing itself; build_sql_insert tests the table and the counts
// before calling it.
std::string DatabaseHelper::build_sql_insert_head(std::string_view schema, std::string_view table,
                                                  const std::vector<std::string>& columns) {
    return "INSERT INTO " + format_object_name(schema, table) + "(" + join(quoted(columns), ", ") + ") VALUES(";
}

std::string DatabaseHelper::build_sql_insert(std::string_view schema, std::string_view table,
                                             const std::vector<std::string>& columns,
                                             const std::vector<std::string>& values) {
    const char* what = "build_sql_insert";
    if (!target_ok(what, table)) return {};
    if (columns.empty() || columns.size() != values.size()) {
        refuse(what, "no columns, or columns and values differ in number");
        return {};
    }
    return build_sql_insert_head(schema, table, columns) + join(values, ", ") + ");";
}

// Follows the same rules as build_sql_update: an empty table name or an unusable key gives an
// empty string, never a DELETE without a condition.
std::string DatabaseHelper::build_sql_delete(std::string_view schema, std::string_view table,
                                             const std::vector<std::string>& key_columns,
                                             const std::vector<std::string>& key_values, bool unique_key) {
    const char* what = "build_sql_delete";
    if (!target_ok(what, table)) return {};
    auto where = where_clause(what, key_columns, key_values, unique_key);
    if (!where) return {};
    return "DELETE FROM " + format_object_name(schema, table) + *where + ";";
}

} // namespace Tavrin::Verdane::Helpers
