/*
 * Turns a table model into MariaDB statement text: either a CREATE TABLE (or CREATE SEQUENCE) or
 * an ALTER TABLE that carries the model's changes, and hands the text back without running it.
 * Both paths call the same clause writers in the same order, columns, indexes, foreign keys,
 * checks and then options, with alter_mode switching the wording. The version mark on a column,
 * index, constraint or trigger decides whether it is dropped, written or passed over. Clause
 * writers end each clause with a comma and a line break, and the caller trims the last one, so a
 * new writer has to keep that ending. Triggers follow the table statement as statements of their
 * own.
 */
#include "core/Supports/Database/MariaDB/MariaDBBuilder.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBBuilderText.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

using namespace MetaModel;
namespace Sql = Helpers::Sql;
using Providers::Contract::DataVersion;

namespace {

// Written with both numbers: length 10 and scale 2 give "(10, 2)". With length 0 neither is
// written, and the server applies its own precision.
constexpr std::array<std::string_view, 5> scaled_types{"DECIMAL", "DOUBLE", "FLOAT", "NUMERIC", "REAL"};
// These get a length even when the column has none; VARCHAR and VARBINARY are not accepted without
// one.
constexpr std::array<std::string_view, 4> sized_types{"CHAR", "VARCHAR", "BINARY", "VARBINARY"};
// Types whose length the server reports but a CREATE must not carry: TEXT(n) picks the smallest
// type that holds n characters, which is not the reported type once a character takes several bytes.
constexpr std::array<std::string_view, 9> unsized_types{"TINYTEXT",   "TEXT",     "MEDIUMTEXT",
                                                        "LONGTEXT",   "TINYBLOB", "BLOB",
                                                        "MEDIUMBLOB", "LONGBLOB", "JSON"};
// For these the column's scale is the count of fractional-second digits, so DATETIME with scale 6
// becomes DATETIME(6); the length is not looked at.
constexpr std::array<std::string_view, 3> temporal_types{"TIME", "DATETIME", "TIMESTAMP"};
// Options the statement names with its own words; any other key is an option the engine
// defines, written as `KEY` = 'value'.
constexpr std::array<std::string_view, 30> table_options{
    "ENGINE",         "ROW_FORMAT",        "AVG_ROW_LENGTH",     "COLLATE",        "CHARACTER SET",
    "AUTO_INCREMENT", "MIN_ROWS",          "MAX_ROWS",           "PACK_KEYS",      "CHECKSUM",
    "TABLE_CHECKSUM", "DELAY_KEY_WRITE",   "KEY_BLOCK_SIZE",     "STATS_PERSISTENT", "STATS_AUTO_RECALC",
    "STATS_SAMPLE_PAGES", "TRANSACTIONAL", "PAGE_CHECKSUM",      "INSERT_METHOD",  "UNION",
    "DATA DIRECTORY", "INDEX DIRECTORY",   "COMPRESSION",        "ENCRYPTION",     "CONNECTION",
    "PASSWORD",       "TABLESPACE",        "STORAGE",            "DEFAULT CHARSET", "CHARSET"};
// Options written as string literals.
constexpr std::array<std::string_view, 6> quoted_options{"COMPRESSION", "DATA DIRECTORY", "INDEX DIRECTORY",
                                                         "ENCRYPTION", "CONNECTION", "PASSWORD"};

// Two options take no "=": a table space is a name, the storage one of two words (the server has
// no word for its default, so that writes nothing).
std::optional<std::string> own_form(const std::string& key, const std::string& value) {
    if (key == "TABLESPACE") return key + " " + Sql::quote_identifier(value);
    // No value tells build_table_options to use the ordinary KEY = value form, while an empty
    // string tells it to write nothing, separator included. The two results must stay distinct.
    if (key != "STORAGE") return std::nullopt;
    const std::string word = upper(strip(value));
    // A value of " disk " gives STORAGE DISK; any word besides the two gives the empty string.
    return word == "DISK" || word == "MEMORY" ? key + " " + word : std::string();
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& words, std::string_view word) {
    // The comparison is exact, so callers pass the word through upper() first. Table option keys
    // are compared as they stand: a key in lower case would be taken for one the engine defines
    // and written in quotes.
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_mark(const MetaObject& object, DataVersion mark) { return object.get_version() == mark; }
// Written by a definition pass: neither unchanged nor dropped.
bool defined(const MetaObject& object) {
    return !is_mark(object, DataVersion::Identical) && !is_mark(object, DataVersion::Delete);
}
// An Update mark satisfies both this and defined(), so a changed index, key, check or trigger is
// dropped and then written anew. Insert satisfies defined() alone, Delete this one alone,
// Identical neither. Columns do not go through here, since CHANGE COLUMN alters them in place and
// keeps their data.
bool dropped(const MetaObject& object) {
    return is_mark(object, DataVersion::Delete) || is_mark(object, DataVersion::Update);
}

// Replaces the trailing blank of a clause line by ",\n".
void end_line(std::string& line) {
    // Removes the last character whatever it is, so a clause must end in exactly one blank before
    // it comes here.
    if (!line.empty()) line.pop_back();
    line += ",\n";
}

void drop_line_end(std::string& text) {
    // Text that does not end in a clause is left as it is, so a bare statement head keeps its line
    // break.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ",\n") == 0) text.resize(text.size() - 2);
}

// The referential actions the server knows; anything else is left out rather than placed in the text.
bool is_key_action(std::string_view action) {
    // Compared in upper case, so "cascade" passes; callers write the upper-case word too.
    const std::string word = upper(action);
    return word == "RESTRICT" || word == "CASCADE" || word == "SET NULL" || word == "NO ACTION" || word == "SET DEFAULT";
}

// Either sign is enough, because the server reserves the index name PRIMARY for the primary key.
bool is_primary(const MetaIndex& index) { return upper(index.get_kind()) == "PRIMARY" || index.get_name() == "PRIMARY"; }

bool has_primary_index(const MetaTable& table) {
    // Version marks play no part here: an index object for the primary key, even an unchanged one,
    // keeps the key from being built from the column flags as well.
    const auto& indexes = *table.get_indexes();
    return std::any_of(indexes.begin(), indexes.end(), [](const auto& i) { return i && is_primary(*i); });
}

// The columns marked as primary key, in key order.
std::vector<const MetaColumn*> primary_columns(const MetaTable& table) {
    // The pointers belong to the table's column list and must not outlive it.
    std::vector<const MetaColumn*> columns;
    for (const auto& c : *table.get_columns())
        if (c && c->get_is_primary_key()) columns.push_back(c.get());
    // Ordinals, not column positions, set the key order: columns a and b with ordinals 2 and 1
    // give (b, a). The sort is stable, so columns with equal ordinals keep their table order.
    std::stable_sort(columns.begin(), columns.end(), [](const MetaColumn* a, const MetaColumn* b) {
        return a->get_primary_ordinal() < b->get_primary_ordinal();
    });
    return columns;
}

// The method a key of this kind gets on this engine when the statement names none.
std::string_view default_method(const MetaIndex& index, std::string_view engine) {
    const std::string kind = upper(index.get_kind());
    if (kind == "FULLTEXT" || kind == "SPATIAL") return upper(index.get_method());
    const std::string word = upper(engine);
    return word == "MEMORY" || word == "HEAP" ? "HASH" : "BTREE";
}

// The non-empty lines of an attribute that lists several items.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a line break: find then returns npos, which min cuts to the text
        // size, and the next start ends the loop. "a\n\nb" gives "a" and "b".
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string size_part(const MetaColumn& column, std::string_view type, Sql::Escapes escapes) {
    // A type that already carries its size, such as varchar(20), gets just a blank. Each result
    // ends in one, because the caller appends the next word directly and end_line later removes
    // the last.
    if (type.find('(') != std::string_view::npos) return " ";
    const std::string word = upper(type);
    // The member list is quoted again for the given escape mode, so that the server reads the same
    // members back.
    if (word == "ENUM" || word == "SET") return "(" + requote_members(column.get_enum_values(), escapes) + ") ";
    const std::string length = std::to_string(column.get_length());
    const std::string scale = std::to_string(static_cast<unsigned>(column.get_scale()));
    if (among(scaled_types, word)) return column.get_length() ? "(" + length + ", " + scale + ") " : " ";
    if (among(temporal_types, word)) return column.get_scale() ? "(" + scale + ") " : " ";
    // Must come before the general length test below, which would otherwise add the reported
    // length to a TEXT or BLOB.
    if (among(unsized_types, word)) return " ";
    if (column.get_length()) return "(" + length + ") ";
    // Length 0 has two meanings here: with a LENGTH attribute the zero was given and VARCHAR(0) is
    // written; without it no length is known and 32 is used.
    if (among(sized_types, word)) return attribute(column, "LENGTH") ? "(0) " : "(32) ";
    return " ";
}

} // namespace

std::shared_ptr<MariaDBBuilder> MariaDBBuilder::create(IConnection* connection) {
    // A refused connection gives a null pointer, so the caller has to test the result.
    if (absent(connection, "connection")) return nullptr;
    return std::make_shared<MariaDBBuilder>(connection);
}

// The inspector's name for the column's data type is used unless the caller asks for the raw type.
// With no connection, no inspector or an empty name, the raw type is the fallback, so a builder
// without a connection can still write columns.
std::string MariaDBBuilder::column_type(const MetaColumn& column, bool use_raw_type) const {
    if (!use_raw_type && conn_) {
        if (auto inspector = conn_->inspector()) {
            std::string type = inspector->get_sql_type(column.get_data_type());
            if (!type.empty()) return type;
        }
    }
    return column.get_raw_type();
}

// Tells whether a CHECK may carry ENFORCED or NOT ENFORCED, words MySQL takes from 8.0.16 on and
// MariaDB does not. An unknown version counts as no, since leaving the word out is valid on either
// server.
bool MariaDBBuilder::checks_take_enforcement() const {
    if (!conn_) return false;
    const std::string version = conn_->get_version();
    if (version.empty() || upper(version).find("MARIADB") != std::string::npos) return false;
    std::array<unsigned, 3> parts{0, 0, 0};
    const char* p = version.data();
    const char* end = p + version.size();
    // Reads up to three numbers parted by dots and stops at the first other character; parts not
    // reached stay 0. "8.0.16-log" gives 8, 0, 16 and passes, while "8.0" gives 8, 0, 0 and does
    // not.
    for (auto& part : parts) {
        auto [next, ec] = std::from_chars(p, end, part);
        if (ec != std::errc() || next == end || *next != '.') {
            p = next;
            break;
        }
        p = next + 1;
    }
    // Arrays compare from the left, so 8.1.0 passes although its last part is below 16.
    return parts >= std::array<unsigned, 3>{8, 0, 16};
}

// Writes column clauses and, for a CREATE, the primary key that the column flags describe. Drops
// are written whatever alter_mode is, so a table meant for CREATE must have no column marked
// Delete; one marked Identical would be left out of it.
std::string MariaDBBuilder::build_table_columns(const MetaTable& table, bool use_raw_type, bool alter_mode) const {
    std::string text;
    for (const auto& column : *table.get_columns())
        if (column && is_mark(*column, DataVersion::Delete))
            text += "    DROP COLUMN " + Sql::quote_identifier(column->get_name()) + ",\n";

    const auto keys = primary_columns(table);
    // A key over a column prefix needs the table-level form, which carries the length.
    // So does a key with options of its own.
    const auto* primary_options = attribute(table, "PRIMARY KEY");
    // The primary key has three possible forms and must appear once: as an index object, written
    // by build_table_indexes; behind its single column; or as a table-level line. With a primary
    // index object, neither of the other two is written.
    const bool column_key = keys.size() == 1 && !has_primary_index(table) && !keys.front()->get_primary_length() &&
                            !primary_options;
    const Sql::Escapes mode = escapes();
    for (const auto& column : *table.get_columns()) {
        if (!column || !defined(*column)) continue;
        const auto& c = *column;
        std::string line = "    ";
        if (alter_mode) {
            if (is_mark(c, DataVersion::Insert)) {
                line += "ADD COLUMN ";
            } else if (is_mark(c, DataVersion::Update)) {
                // CHANGE COLUMN takes the old name and then the full new definition, which is why
                // the name may appear twice. A column that was not renamed has no original name,
                // so its current one is repeated.
                line += "CHANGE COLUMN " +
                        Sql::quote_identifier(c.get_original().empty() ? c.get_name() : c.get_original()) + " ";
            }
        }
        const std::string type = column_type(c, use_raw_type);
        const std::string type_word = upper(type);
        line += Sql::quote_identifier(c.get_name()) + " " + type + size_part(c, type, mode);
        // A raw type may already contain the word, as in "int(10) unsigned"; writing it a second
        // time would break the statement.
        if (c.get_is_unsigned() && type_word.find("UNSIGNED") == std::string::npos) line += "UNSIGNED ";
        if (c.get_is_fill_zero() && type_word.find("ZEROFILL") == std::string::npos) line += "ZEROFILL ";
        if (attribute(c, "COMPRESSED")) line += "COMPRESSED ";
        // Right after the type, where the server takes it whatever follows (not after a CHECK).
        // The binary character set has a collation of the same name, which COLLATE does not take.
        if (!c.get_collation().empty())
            line += c.get_collation() == "binary" ? "CHARACTER SET binary " : "COLLATE " + c.get_collation() + " ";
        else if (c.get_is_binary()) // the set's (the table's set's) _bin collation
            line += (c.get_charset().empty() ? std::string() : "CHARACTER SET " + c.get_charset() + " ") + "BINARY ";
        else if (!c.get_charset().empty())
            line += "CHARACTER SET " + c.get_charset() + " "; // the set's own collation
        // A changed column keeps its place in the key; only an added one can bring the key.
        if (c.get_is_primary_key() && column_key && (!alter_mode || is_mark(c, DataVersion::Insert)))
            line += "PRIMARY KEY ";
        // Collected now and appended last in each of the three branches below, so these attributes
        // come after the value clause whichever kind of column it is.
        std::string comment = c.get_comment().empty() ? std::string() : "COMMENT " + literal(c.get_comment()) + " ";
        // What the column has besides its value: visibility, versioning, its own check.
        if (attribute(c, "INVISIBLE")) comment += "INVISIBLE ";
        if (attribute(c, "WITHOUT SYSTEM VERSIONING")) comment += "WITHOUT SYSTEM VERSIONING ";
        if (const auto* check = attribute(c, "CHECK")) comment += "CHECK (" + server_text(*check, mode) + ") ";
        if (const auto* generated = attribute(c, "GENERATED")) {
            // A system-versioning period's own column: its value is the server's.
            line += "GENERATED ALWAYS AS " + *generated + " " + comment;
        } else if (c.get_is_virtual()) {
            // The server takes neither NULL nor DEFAULT with the generation clause.
            if (c.get_is_generated_always()) line += "GENERATED ALWAYS ";
            // The expression goes in as SQL text, not as a quoted literal, and the parentheses are
            // supplied here.
            line += "AS (" + server_text(c.get_expression(), mode) + ") ";
            if (!c.get_virtual_type().empty()) line += c.get_virtual_type() + " ";
            line += comment;
        } else {
            // NULL is spelled out because a TIMESTAMP column without it can become NOT NULL,
            // depending on server settings.
            line += c.get_not_null() ? "NOT NULL " : "NULL ";
            // An empty value means no DEFAULT clause. The value is treated as SQL, as a check
            // expression is, so a default that is an empty string has to arrive as a pair of
            // quotes.
            if (!c.get_default_value().empty()) line += "DEFAULT " + server_text(c.get_default_value(), mode) + " ";
            if (c.get_update_timestamp()) {
                // The precision has to match that of the column type, so both come from the scale:
                // DATETIME(6) goes with current_timestamp(6), scale 0 with current_timestamp().
                line += "ON UPDATE current_timestamp(" +
                        (c.get_scale() ? std::to_string(static_cast<unsigned>(c.get_scale())) : std::string()) + ") ";
            }
            if (c.get_auto_increment()) line += "AUTO_INCREMENT ";
            line += comment;
        }
        // In an ALTER the position is written for added and changed columns alike. An empty
        // predecessor means first place, not "leave it where it is", so whoever marks a column as
        // changed must also set the column before it.
        if (alter_mode) line += c.get_after().empty() ? "FIRST " : "AFTER " + Sql::quote_identifier(c.get_after()) + " ";
        end_line(line);
        text += line;
    }

    if (const auto* periods = attribute(table, "PERIODS"); periods && !alter_mode)
        for (const auto& period : lines_of(*periods)) text += "    " + period + ",\n";
    // Reached for a key over several columns, with a prefix length or with options of its own. Two
    // columns, the second with prefix 10, give PRIMARY KEY (`a`, `b`(10)). An ALTER gets no such
    // line; there a key change has to come from an index object.
    if (!alter_mode && !keys.empty() && !column_key && !has_primary_index(table)) {
        std::string line = "    PRIMARY KEY (";
        for (const auto* c : keys) {
            line += Sql::quote_identifier(c->get_name());
            if (c->get_primary_length()) line += "(" + std::to_string(c->get_primary_length()) + ")";
            line += ", ";
        }
        // Cuts the last ", "; the key list is known not to be empty here, so there is one to cut.
        line.resize(line.size() - 2);
        line += ") ";
        if (primary_options) line += *primary_options + " ";
        end_line(line);
        text += line;
    }
    return text;
}

std::string MariaDBBuilder::build_table_indexes(const MetaTable& table, bool alter_mode) const {
    const auto& options = *table.get_options();
    const auto found = options.find("ENGINE");
    // The engine matters just for deciding whether a USING clause is needed; a table that names
    // none is taken as InnoDB.
    const std::string engine = found != options.end() ? found->second : "InnoDB";

    std::string text;
    for (const auto& index : *table.get_indexes()) {
        // Drops are written in a pass of their own, ahead of the additions, because a changed
        // index is added again under the name it gives up.
        if (!index || !dropped(*index)) continue;
        text += is_primary(*index) ? "    DROP PRIMARY KEY,\n"
                                   : "    DROP INDEX " + Sql::quote_identifier(index->get_name()) + ",\n";
    }
    for (const auto& index : *table.get_indexes()) {
        if (!index || !defined(*index)) continue;
        std::string line = alter_mode ? "    ADD " : "    ";
        if (is_primary(*index)) {
            line += "PRIMARY KEY ";
        } else {
            if (!index->get_kind().empty()) line += index->get_kind() + " ";
            line += "INDEX " + Sql::quote_identifier(index->get_name()) + " ";
        }
        // The method as written when the table's text was read; otherwise only a method other
        // than the one the engine picks by itself was chosen.
        if (const auto* written = attribute(*index, "USING")) {
            // An attribute that is present but empty means the text named no method. Nothing is
            // written then, and the guess in the next branch is skipped too.
            if (!written->empty()) line += "USING " + *written + " ";
        } else if (const std::string method = upper(index->get_method());
                   (method == "BTREE" || method == "HASH") && method != default_method(*index, engine)) {
            // With InnoDB, whose default is BTREE, a HASH method is written out and BTREE is not;
            // with MEMORY it is the other way round.
            line += "USING " + method + " ";
        }
        // Column entries are joined as they stand, so each must already be valid in an index list,
        // with its own quoting.
        line += "(" + join(*index->get_columns(), ", ") + ") ";
        // Passes false because the method has already been written ahead of the column list; true
        // would repeat it.
        if (const std::string options = index_options(*index, false); !options.empty()) line += options + " ";
        end_line(line);
        text += line;
    }
    return text;
}

std::string MariaDBBuilder::build_table_foreigns(const MetaTable& table, bool alter_mode, const ForeignKeys& skip,
                                                 bool drops) {
    std::string text;
    // patch_table calls this twice for the same table and turns drops off the second time, when
    // the old keys are already gone.
    if (drops) {
        for (const auto& constraint : *table.get_constraints()) {
            const auto* key = dynamic_cast<const MetaForeignKey*>(constraint.get());
            if (key && dropped(*key)) text += "    DROP FOREIGN KEY " + Sql::quote_identifier(key->get_name()) + ",\n";
        }
    }
    for (const auto& constraint : *table.get_constraints()) {
        const auto* key = dynamic_cast<const MetaForeignKey*>(constraint.get());
        // The skip set holds addresses of key objects, not names, so it must be filled from this
        // same table.
        if (!key || !defined(*key) || skip.count(key)) continue;
        // A key without a schema of its own refers to a table of the same database.
        const std::string& schema = key->get_refer_schema().empty() ? database_of(table) : key->get_refer_schema();
        std::string line = alter_mode ? "    ADD " : "    ";
        line += "CONSTRAINT " + Sql::quote_identifier(key->get_name()) + " FOREIGN KEY (" + key->get_local_columns() +
                ") REFERENCES " + Sql::quote_name(schema, key->get_refer_table()) + " (" + key->get_refer_columns() +
                ") ";
        // The catalogue reports NONE for a key without MATCH; the statement has no such word.
        const std::string match = upper(key->get_match_method());
        if (match == "FULL" || match == "PARTIAL" || match == "SIMPLE") line += "MATCH " + match + " ";
        // Unrecognised actions write no clause, and the server then applies its default, RESTRICT.
        if (is_key_action(key->get_update_action())) line += "ON UPDATE " + upper(key->get_update_action()) + " ";
        if (is_key_action(key->get_delete_action())) line += "ON DELETE " + upper(key->get_delete_action()) + " ";
        end_line(line);
        text += line;
    }
    return text;
}

std::string MariaDBBuilder::build_table_checks(const MetaTable& table, bool alter_mode) const {
    std::string text;
    for (const auto& constraint : *table.get_constraints()) {
        const auto* check = dynamic_cast<const MetaCheck*>(constraint.get());
        if (check && dropped(*check)) text += "    DROP CONSTRAINT " + Sql::quote_identifier(check->get_name()) + ",\n";
    }
    // Asked once before the loop, since the answer depends on the server and not on the check.
    const bool enforcement = checks_take_enforcement();
    for (const auto& constraint : *table.get_constraints()) {
        const auto* check = dynamic_cast<const MetaCheck*>(constraint.get());
        if (!check || !defined(*check)) continue;
        std::string line = alter_mode ? "    ADD " : "    ";
        line += "CONSTRAINT " + Sql::quote_identifier(check->get_name()) + " CHECK (" +
                server_text(check->get_check(), escapes()) + ") ";
        // Where the server lacks these words the check is written without them, whatever
        // get_enforced() says.
        if (enforcement) line += check->get_enforced() ? "ENFORCED " : "NOT ENFORCED ";
        end_line(line);
        text += line;
    }
    return text;
}

// Gives complete statements, each closed by a semicolon, and not clauses, so the result goes after
// the table statement. A changed trigger is dropped and created again, and names carry the schema
// so they do not depend on the current database.
std::string MariaDBBuilder::build_table_triggers(const MetaTable& table) {
    const std::string& schema = database_of(table);
    std::string text;
    for (const auto& trigger : *table.get_triggers())
        if (trigger && dropped(*trigger))
            text += "DROP TRIGGER IF EXISTS " + Sql::quote_name(schema, trigger->get_name()) + ";\n";
    for (const auto& trigger : *table.get_triggers()) {
        if (!trigger || !defined(*trigger)) continue;
        text += "CREATE TRIGGER " + Sql::quote_name(schema, trigger->get_name()) + "\n";
        text += trigger->get_timing() + " " + trigger->get_event() + "\n";
        text += "ON " + Sql::quote_name(schema, table.get_name()) + " FOR EACH ROW\n";
        text += routine_body(trigger->get_body()) + ";\n\n";
    }
    if (!text.empty()) text += "\n";
    return text;
}

std::string MariaDBBuilder::option_format(std::string_view key, std::string_view value) const {
    // Writes these as string literals with their quotes; other values go into the statement
    // unchanged and must already be valid there.
    if (among(quoted_options, key)) return literal(value);
    return std::string(value);
}

// Gives the options that follow an index's column list, parted by blanks and with none at the end,
// so the caller adds its own separator. The method flag decides whether USING is among them.
std::string MariaDBBuilder::index_options(const MetaIndex& index, bool method) const {
    std::string text;
    // The method as it was written (or chosen in a designer); an index read from the catalogue
    // alone names the engine's choice in `method`, which is left to the engine.
    if (const auto* written = attribute(index, "USING"); method && written && !written->empty())
        text += "USING " + *written + " ";
    if (index.get_key_block_size()) text += "KEY_BLOCK_SIZE = " + std::to_string(index.get_key_block_size()) + " ";
    if (!index.get_parser().empty()) text += "WITH PARSER " + Sql::quote_identifier(index.get_parser()) + " ";
    if (!index.get_comment().empty()) text += "COMMENT " + literal(index.get_comment()) + " ";
    if (attribute(index, "IGNORED")) text += "IGNORED ";
    if (!index.get_with().empty()) text += index.get_with() + " ";
    // Each option above ends in a blank; an empty text is left alone because pop_back on it is
    // undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

std::string MariaDBBuilder::build_table_options(const MetaTable& table, bool alter_mode) const {
    const auto& options = *table.get_options();
    std::string text = alter_mode ? "    " : "";
    // Options an engine defines come last, in the order the table was given them (the server
    // prints them so), then any others.
    std::vector<std::string> engine_defined;
    // The remembered names fix the order alone; values still come from the options map, and a name
    // no longer found there is passed over in the loop below.
    if (const auto* order = attribute(table, "ENGINE OPTIONS")) engine_defined = lines_of(*order);
    for (const auto& [key, value] : options)
        if (key != "COMMENT" && !among(table_options, key) &&
            std::find(engine_defined.begin(), engine_defined.end(), key) == engine_defined.end())
            engine_defined.push_back(key);
    for (const auto& [key, value] : options) {
        // COMMENT is held back for the end, and an empty value counts as an option not set.
        if (key == "COMMENT" || value.empty() || !among(table_options, key)) continue;
        if (const auto own = own_form(key, value))
            text += *own + (own->empty() ? "" : alter_mode ? ", " : " ");
        else
            text += key + " = " + option_format(key, value) + (alter_mode ? ", " : " ");
    }
    for (const auto& key : engine_defined) {
        const auto found = options.find(key);
        if (key == "COMMENT" || found == options.end() || found->second.empty()) continue;
        // Its name quoted, its value a string.
        text += Sql::quote_identifier(key) + " = " + literal(found->second) + (alter_mode ? ", " : " ");
    }
    // An ALTER takes the comment from the options map, where its presence marks a change; it is
    // written even when empty, so a comment can be cleared. Without one, the trailing ", " is cut,
    // but only if something follows the four-blank indent. A CREATE uses the table's own comment
    // and needs no cut, as its separator is a blank.
    if (alter_mode) {
        const auto comment = options.find("COMMENT");
        if (comment != options.end())
            text += "COMMENT = " + literal(comment->second);
        else if (text.size() > 4)
            text.resize(text.size() - 2);
    } else if (!table.get_comment().empty()) {
        text += "COMMENT = " + literal(table.get_comment());
    }
    return strip(text);
}

std::shared_ptr<Contracts::Database::IBuildable> MariaDBBuilder::with_escapes(Sql::Escapes escapes) const {
    // The mode is fixed on a copy, so this builder and whoever shares it keep the mode they had.
    auto copy = std::make_shared<MariaDBBuilder>(*this);
    copy->fixed_escapes_ = escapes;
    return copy;
}

std::string MariaDBBuilder::create_sequence(const MetaTable& table) const {
    std::string text = "CREATE SEQUENCE IF NOT EXISTS " + Sql::quote_name(database_of(table), table.get_name());
    // A sequence with no recorded definition is created with the server's defaults.
    if (const auto* definition = attribute(table, "SEQUENCE"); definition && !definition->empty())
        text += " " + server_text(*definition, escapes());
    return text + ";";
}

std::string MariaDBBuilder::create_table(const MetaTable& table, bool use_raw_type, const ForeignKeys& skip,
                                         bool if_not_exists) const {
    // Tested first because a sequence has no column list, options or triggers to write.
    if (attribute(table, "SEQUENCE")) return create_sequence(table);
    std::string text = if_not_exists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ";
    text += Sql::quote_name(database_of(table), table.get_name()) + " (\n";
    text += build_table_columns(table, use_raw_type, false);
    text += build_table_indexes(table, false);
    text += build_table_foreigns(table, false, skip);
    text += build_table_checks(table, false);
    // Whichever clause writer came last left a comma behind, which the server would not accept
    // before the closing parenthesis. Trimming once here spares the writers from knowing which of
    // them is last.
    drop_line_end(text);
    text += "\n) " + build_table_options(table, false);
    if (attribute(table, "SYSTEM VERSIONING")) text += " WITH SYSTEM VERSIONING";
    // Partitioning has to stand behind the table options, so new options belong above this line.
    if (const auto* partition = attribute(table, "PARTITION")) text += "\n" + server_text(*partition, escapes());
    text += ";\n";
    text += build_table_triggers(table);
    // Takes off one line break. Without triggers the text then ends in the semicolon itself.
    text.pop_back();
    return text;
}

std::string MariaDBBuilder::build_table(const MetaTablePtr& table, bool use_raw_type, bool if_not_exists) const {
    if (absent(table.get(), "table")) return {};
    // The empty skip set means no foreign key is held back.
    return create_table(*table, use_raw_type, {}, if_not_exists);
}

// How the server is to make the indexes an ALTER adds: the first algorithm and lock an added
// index names; only the words the statement takes.
static std::string alter_manner(const MetaTable& table) {
    static const std::array<std::string_view, 5> algorithms{"DEFAULT", "INPLACE", "COPY", "NOCOPY", "INSTANT"};
    static const std::array<std::string_view, 4> locks{"DEFAULT", "NONE", "SHARED", "EXCLUSIVE"};
    std::string algorithm, lock;
    for (const auto& index : *table.get_indexes()) {
        if (!index || !defined(*index)) continue;
        // Algorithm and lock are picked separately: if the first index names INPLACE and no lock,
        // and the second COPY and NONE, the result is INPLACE with NONE. An unknown word is passed
        // over, so a later index can still supply one.
        if (algorithm.empty() && among(algorithms, upper(index->get_algorithm()))) algorithm = upper(index->get_algorithm());
        if (lock.empty() && among(locks, upper(index->get_lock()))) lock = upper(index->get_lock());
    }
    std::string text;
    // Starts with a comma because a clause always precedes it: a word is found only on an index
    // that has just been written as an ADD.
    if (!algorithm.empty()) text += ",\n    ALGORITHM = " + algorithm;
    if (!lock.empty()) text += ",\n    LOCK = " + lock;
    return text;
}

// Writes up to two ALTER statements and then the triggers. Foreign keys marked Update are dropped
// in the first and added in the second, since a server may refuse to drop and add a key of the
// same name in one statement.
std::string MariaDBBuilder::patch_table(const MetaTablePtr& table) const {
    if (absent(table.get(), "table")) return {};
    const std::string name = Sql::quote_name(database_of(*table), table->get_name());
    ForeignKeys changed;
    // Holds each foreign key not marked Update, added and deleted ones included; the second ALTER
    // skips them so that a new key is not added twice.
    ForeignKeys unchanged;
    for (const auto& constraint : *table->get_constraints()) {
        if (const auto* key = dynamic_cast<const MetaForeignKey*>(constraint.get()))
            (is_mark(*key, DataVersion::Update) ? changed : unchanged).insert(key);
    }

    std::string text = "ALTER TABLE " + name + "\n";
    // Asks for raw types, so the inspector's type names are not used in an ALTER.
    text += build_table_columns(*table, true, true);
    text += build_table_indexes(*table, true);
    text += build_table_foreigns(*table, true, changed);
    text += build_table_checks(*table, true);
    const std::string options = build_table_options(*table, true);
    // With no options to follow, the last clause loses its comma; otherwise the comma stays and
    // parts that clause from the options.
    if (options.size() < 5)
        drop_line_end(text);
    else
        text += options;
    text += alter_manner(*table) + ";\n";
    if (!changed.empty()) {
        // If fk_a is changed and fk_b is new, the first ALTER drops fk_a and adds fk_b, and this
        // one adds fk_a alone.
        std::string again = build_table_foreigns(*table, true, unchanged, false);
        drop_line_end(again);
        text += "ALTER TABLE " + name + "\n" + again + ";\n";
    }
    // Comes last so that trigger bodies can refer to columns the ALTER has just added or renamed.
    text += build_table_triggers(*table);
    return text;
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
