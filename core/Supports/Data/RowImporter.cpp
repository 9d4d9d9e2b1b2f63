/*
 * Turns rows of text fields into inserts, updates, merges or deletes on one table, inside a single
 * transaction. The constructor resolves the options and pairs columns with fields; begin() then
 * prepares the BatchWriter and opens the transaction, and must run before add_row, add_failure or
 * commit, which use the writer unchecked. add_row takes one of three routes: bulk cells, a joined
 * value list, or complete statements with key conditions. A field that does not convert becomes
 * NULL or fails its row, depending on INCONVERTIBLE. commit() flushes before it commits, and the
 * destructor rolls back whatever is still open.
 */
#include "core/Supports/Data/RowImporter.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/DatabaseHelper.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>

namespace Tavrin::Verdane::Supports::Data {

namespace {

using Providers::Contract::BulkCell;
using Providers::Contract::BulkIndicator;
using Providers::Contract::BulkKind;
using Providers::Contract::DataType;
using Providers::Contract::ValueObject;
namespace Sql = Helpers::Sql;

// An absent key and an empty value look the same to the callers: for CONTINUE both mean the
// caller's default, for ACTION both are refused by action_of.
std::string option(const RowImporter::Options& options, const char* key) {
    const auto it = options.find(key);
    return it == options.end() ? std::string() : it->second;
}

ImportAction action_of(const std::string& text) {
    if (text == "append") return ImportAction::append;
    if (text == "update") return ImportAction::update;
    if (text == "merge") return ImportAction::merge;
    if (text == "delete") return ImportAction::remove;
    if (text == "replace") return ImportAction::replace;
    throw Error("default", -1,
                "The import action \"" + text + "\" is unknown: use append, update, merge, delete or replace.");
}

// The metadata keeps signedness apart from the type; values must be read with both.
DataType value_type(const MetaModel::MetaColumn& column) {
    const DataType type = column.get_data_type();
    if (!column.get_is_unsigned()) return type;
    switch (type) {
    case DataType::Int8: return DataType::UInt8;
    case DataType::Int16: return DataType::UInt16;
    case DataType::Int32: return DataType::UInt32;
    case DataType::Int64: return DataType::UInt64;
    // Types without an unsigned twin above, such as Double, keep their type even when the column
    // is unsigned.
    default: return type;
    }
}

// A single column with a SOURCE attribute switches the whole table to explicit mapping: columns
// without one are then fed by nothing, even if a field bears their name. An empty SOURCE counts as
// a mark too.
bool has_source_marks(const MetaModel::MetaTable& table) {
    const auto& columns = table.get_columns();
    if (!columns) return false;
    for (const auto& column : *columns) {
        const auto& attributes = column ? column->get_attributes() : nullptr;
        if (attributes && attributes->count("SOURCE")) return true;
    }
    return false;
}

// The field that feeds `column` ("" for none).
std::string source_of(const MetaModel::MetaColumn& column, bool marked) {
    if (!marked) return column.get_name();
    const auto& attributes = column.get_attributes();
    if (!attributes) return {};
    const auto it = attributes->find("SOURCE");
    return it != attributes->end() ? it->second : std::string();
}

// A BIT column's field as its number: the exchange form "true" or "false" (any case), a decimal
// number, hexadecimal ("0x1F", "X'1F'") or binary digits ("b'101'", "0b101"). The value factory
// takes only "true" as true, so "1" would otherwise be stored as 0.
std::uint64_t bit_value(std::string_view text) {
    // cell() and literal() catch this Error and either store NULL or report no_value() instead, so
    // its message does not reach the row's report.
    const auto refuse_text = [] { throw Error("default", -1, "not a bit value"); };
    // Compares only word.size() bytes and the view need not end in NUL, so the length of the text
    // has to be checked first, as the two uses below do.
    const auto is = [&](std::string_view word) { return g_ascii_strncasecmp(text.data(), word.data(), word.size()) == 0; };
    if (text.size() == 4 && is("true")) return 1;
    if (text.size() == 5 && is("false")) return 0;
    const auto number = [&](std::string_view digits, unsigned base) {
        // Reached by an empty field and by a bare prefix: "0x" and "X''" both leave no digits.
        if (digits.empty()) refuse_text();
        std::uint64_t value = 0;
        for (const char c : digits) {
            const int digit = g_ascii_xdigit_value(c);
            // A character that is no hex digit gives -1, so signs, blanks and points are refused;
            // the base test refuses a "2" among binary digits or an "A" among decimal ones.
            if (digit < 0 || unsigned(digit) >= base) refuse_text();
            // Tested before multiplying, so the product cannot wrap. In base 10, after
            // 1844674407370955161 a digit 5 still fits and gives 18446744073709551615, while a 6
            // is refused.
            if (value > (UINT64_MAX - unsigned(digit)) / base) refuse_text();
            value = value * base + unsigned(digit);
        }
        return value;
    };
    const auto quoted = [&](char lower) {
        // The minimum of 3 keeps the opening and the closing quote from being the same character
        // and the length minus 3 below from wrapping.
        return text.size() >= 3 && g_ascii_tolower(text[0]) == lower && text[1] == '\'' && text.back() == '\'';
    };
    if (text.size() >= 2 && text[0] == '0' && g_ascii_tolower(text[1]) == 'x') return number(text.substr(2), 16);
    if (text.size() >= 2 && text[0] == '0' && g_ascii_tolower(text[1]) == 'b') return number(text.substr(2), 2);
    // The 3 characters taken off are the letter and both quotes: "X'1F'" has 5, which leaves the 2
    // digits from position 2, read as 31.
    if (quoted('x')) return number(text.substr(2, text.size() - 3), 16);
    if (quoted('b')) return number(text.substr(2, text.size() - 3), 2);
    // Without a prefix the digits are decimal, so "101" is 101 while "b'101'" is 5.
    return number(text, 10);
}

// How values of a type travel in bulk, where a bound value reaches the column exactly as the literal
// append_value writes does: numbers as numbers (the literal is the number), bytes as bytes (X'..'),
// text as text (a quoted string; DECIMAL and floating values read from text as from a number
// literal; BIT as its number, as the text path writes it). Types whose literal is something else
// (geometry) keep the text path.
std::optional<BulkKind> bulk_kind(DataType type) {
    switch (type) {
    // Boolean travels as an integer because cell() reduces its text to a number with bit_value().
    case DataType::Boolean:
    case DataType::Int8:
    case DataType::Int16:
    case DataType::Int32:
    case DataType::Int64: return BulkKind::integer;
    case DataType::UInt8:
    case DataType::UInt16:
    case DataType::UInt32:
    case DataType::UInt64: return BulkKind::unsigned_integer;
    case DataType::Binary:
    case DataType::Blob: return BulkKind::bytes;
    case DataType::Money:
    case DataType::Float:
    case DataType::Double:
    case DataType::Date:
    case DataType::Time:
    case DataType::DateTime:
    case DataType::Timestamp:
    case DataType::String:
    case DataType::WString:
    case DataType::Enum:
    case DataType::Set:
    case DataType::Json:
    case DataType::Xml:
    case DataType::Uuid: return BulkKind::text;
    // One such column among the targets makes start_bulk() give up the bulk form for all of them.
    default: return std::nullopt;
    }
}

// Why a row failed on a text that is no value of its column; reports and logs never carry the
// file's values.
std::string no_value(DataType type, const std::string& column) {
    return "the field is no " + Providers::Contract::to_string(type) + " value for column " +
           Sql::quote_identifier(column);
}

[[noreturn]] void refuse(const std::string& message) { throw Error("default", -1, message); }

} // namespace

// The matching is done once here, so add_row only follows stored field indexes. A failed check
// throws before a transaction is opened or anything is written.
RowImporter::RowImporter(std::shared_ptr<Contracts::Database::IConnection> session, const MetaModel::MetaTable& table,
                         const Options& options, std::vector<std::string> field_names, bool continue_on_error,
                         Contracts::ThreadProgressPtr progress)
    : session_(std::move(session)), names_(std::move(field_names)), progress_(std::move(progress)) {
    if (!session_) refuse("The import has no session.");
    statement_ = session_->statement();
    if (!statement_) refuse("The session cannot write statements.");
    schema_ = table.get_schema().empty() ? table.get_database() : table.get_schema();
    table_ = table.get_name();
    action_ = action_of(option(options, "ACTION"));
    inconvertible_null_ = option(options, "INCONVERTIBLE") == "null";
    const std::string go_on = option(options, "CONTINUE");
    // Any non-empty text other than "true" turns continuing off, even where the caller's default
    // is on.
    continue_ = go_on.empty() ? continue_on_error : go_on == "true";

    const auto& columns = table.get_columns();
    if (!columns || columns->empty()) refuse("The columns of " + Sql::quote_name(schema_, table_) + " are not known.");
    const bool marked = has_source_marks(table);
    std::vector<std::string> unfed_keys;
    for (const auto& column : *columns) {
        if (!column) continue;
        const std::string source = source_of(*column, marked);
        // The size of names_ stands for "no field found". If field names repeat, the first one
        // wins, and one field may feed several columns.
        std::size_t field = names_.size();
        if (!source.empty())
            for (std::size_t i = 0; i < names_.size(); ++i)
                if (names_[i] == source) {
                    field = i;
                    break;
                }
        if (field == names_.size()) {
            // Collected instead of refused at once, because append and replace can do without a
            // field for the key.
            if (column->get_is_primary_key()) unfed_keys.push_back(column->get_name());
            continue;
        }
        // The field is kept as a position in names_, so the fields of each row have to come in
        // that same order.
        targets_.push_back({column->get_name(), value_type(*column), field, column->get_is_primary_key()});
    }
    if (targets_.empty()) refuse("No column of " + Sql::quote_name(schema_, table_) + " is fed by a field of the file.");
    if (action_ == ImportAction::update || action_ == ImportAction::merge || action_ == ImportAction::remove) {
        bool has_key = false;
        // Looks at all columns, fed or not, so that a table without a key gets a different message
        // from one whose key is merely not fed.
        for (const auto& column : *columns) has_key = has_key || (column && column->get_is_primary_key());
        if (!has_key)
            refuse(Sql::quote_name(schema_, table_) +
                   " has no primary key: rows can only be appended to it, never updated, merged or deleted.");
        if (!unfed_keys.empty()) {
            std::string list;
            for (const auto& name : unfed_keys) list += (list.empty() ? "" : ", ") + Sql::quote_identifier(name);
            refuse("Updating, merging or deleting rows needs every column of the primary key; no field feeds " + list +
                   ".");
        }
    }
}

// Dropping the importer before commit() has succeeded undoes its work; afterwards open_ is false
// and this does nothing.
RowImporter::~RowImporter() { rollback(); }

std::vector<std::string> RowImporter::source_names(const MetaModel::MetaTable& table) {
    std::vector<std::string> names;
    const auto& columns = table.get_columns();
    if (!columns) return names;
    const bool marked = has_source_marks(table);
    for (const auto& column : *columns) {
        if (!column) continue;
        auto source = source_of(*column, marked);
        // Two columns may share one SOURCE. It is listed once, and the constructor then feeds both
        // columns from that one field.
        if (!source.empty() && std::find(names.begin(), names.end(), source) == names.end())
            names.push_back(std::move(source));
    }
    return names;
}

void RowImporter::begin() {
    // Commit and rollback act on the session as a whole, so a transaction already open would be
    // ended together with the import's.
    if (auto provider = session_->get_provider(); provider && provider->get_in_server_transaction())
        refuse("The import session has a transaction open already.");
    writer_ = std::make_unique<BatchWriter>(session_, BatchWriter::max_packet_of(*session_), continue_);
    writer_->on_progress = [this](std::uint64_t, std::uint64_t) { report_progress(); };
    if (action_ == ImportAction::append || action_ == ImportAction::replace || action_ == ImportAction::merge) {
        std::vector<std::string> columns;
        for (const auto& t : targets_) columns.push_back(t.name);
        writer_->set_insert_head(statement_->build_sql_insert_head(schema_, table_, columns));
    }
    // Has to come before the first row, since what it leaves in kinds_ decides which form add_row
    // uses for inserts.
    if (action_ == ImportAction::append || action_ == ImportAction::replace) start_bulk();
    session_->transaction();
    // Set only after transaction() has returned, so a failure to open leaves nothing to roll back,
    // and before the DELETE, so that a failure there is still undone.
    open_ = true;
    if (action_ == ImportAction::replace) session_->execute_no_query("DELETE FROM " + Sql::quote_name(schema_, table_) + ";");
}

void RowImporter::start_bulk() {
    std::vector<BulkKind> kinds;
    std::vector<std::string> columns;
    for (const auto& t : targets_) {
        const auto kind = bulk_kind(t.type);
        // Returning here leaves kinds_ empty, which is how add_row knows to write inserts as text.
        if (!kind) return;
        kinds.push_back(*kind);
        columns.push_back(t.name);
    }
    std::string head = statement_->build_sql_insert_head(schema_, table_, columns);
    std::string sql = head;
    // Only the placeholders and the closing parenthesis are added, so the head must end inside its
    // open value list: three targets add "?, ?, ?)".
    for (std::size_t i = 0; i < kinds.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    // Spells a bulk cell as SQL text. It captures this and reads targets_ and kinds_ when it is
    // called, so it may not outlive the importer or run before kinds_ is set.
    auto literal = [this](std::string& out, std::size_t column, const BulkCell& cell, const std::string& data) {
        const Target& target = targets_[column];
        const std::string_view bytes(data.data() + cell.value, cell.length);
        switch (kinds_[column]) {
        // The cell holds a signed number as its unsigned 64-bit pattern, and the cast restores it:
        // 18446744073709551615 is written as -1.
        case BulkKind::integer: out += std::to_string(static_cast<std::int64_t>(cell.value)); return;
        case BulkKind::unsigned_integer: out += std::to_string(cell.value); return;
        case BulkKind::bytes: Sql::append_quoted_binary(out, bytes); return;
        case BulkKind::text: statement_->append_value(out, target.type, bytes); return;
        }
    };
    // kinds_ stays empty unless the writer accepts the bulk form. The vector is passed without a
    // move because it is still needed for kinds_.
    if (writer_->set_bulk_insert(std::move(head), std::move(sql), kinds, std::move(literal))) kinds_ = std::move(kinds);
}

// For whole numbers the cell's value is the number itself; for text and bytes it is an offset into
// cell_data_, with the length beside it.
bool RowImporter::cell(const Target& target, std::optional<std::string_view> field, BulkCell& out, std::string& why) {
    out = {};
    if (!field) {
        out.indicator = BulkIndicator::null;
        return true;
    }
    const auto put = [&](std::string_view bytes) {
        // The offset has to be taken before the bytes are appended: with 5 bytes already stored,
        // "abc" gets value 5 and length 3. An offset stays valid when cell_data_ grows and moves,
        // which a pointer would not.
        out.value = cell_data_.size();
        out.length = static_cast<std::uint32_t>(bytes.size());
        cell_data_ += bytes;
    };
    // Text is its own exchange form, as in literal().
    if (target.type == DataType::String) {
        put(*field);
        return true;
    }
    try {
        if (target.type == DataType::Boolean) {
            out.value = bit_value(*field);
            return true;
        }
        const auto value = ValueObject::factory(target.type, *field);
        // The position comes from pointer subtraction, so target must be the element inside
        // targets_ and not a copy of it.
        switch (kinds_[static_cast<std::size_t>(&target - targets_.data())]) {
        case BulkKind::integer:
        case BulkKind::unsigned_integer:
            // Asked first, so a value that offers both interfaces is read through the unsigned
            // one.
            if (const auto* n = dynamic_cast<const Providers::Contract::IUnsigned*>(value.get()))
                out.value = n->to_unsigned();
            else if (const auto* i = dynamic_cast<const Providers::Contract::IInteger*>(value.get()))
                out.value = static_cast<std::uint64_t>(i->to_integer());
            else
                throw Error("default", -1, "not a whole number");
            break;
        case BulkKind::bytes: {
            // The bytes the literal X'..' of the text form holds.
            const auto bytes = Providers::Contract::ValueBinary::parse(value->to_string());
            put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            break;
        }
        case BulkKind::text: put(value->to_string()); break;
        }
    } catch (const Error&) {
        if (!inconvertible_null_) {
            why = no_value(target.type, target.name);
            return false;
        }
        out = {};
        out.indicator = BulkIndicator::null;
    }
    return true;
}

// Appends to out, which lets add_row build a whole value list in one string. On false the caller
// drops the row and with it whatever out holds.
bool RowImporter::literal(const Target& target, std::optional<std::string_view> field, std::string& out,
                          std::string& why) {
    // Only an absent field means NULL here; an empty text goes on as a value to be converted.
    if (!field) {
        out += Sql::null_literal;
        return true;
    }
    // Text is its own exchange form: quoted as it is, without a value object in between.
    if (target.type == DataType::String) {
        statement_->append_value(out, target.type, *field);
        return true;
    }
    try {
        if (target.type == DataType::Boolean) {
            out += std::to_string(bit_value(*field));
            return true;
        }
        const auto value = ValueObject::factory(target.type, *field);
        statement_->append_value(out, target.type, value->to_string());
    } catch (const Error&) {
        if (!inconvertible_null_) {
            why = no_value(target.type, target.name);
            return false;
        }
        out += Sql::null_literal;
    }
    return true;
}

void RowImporter::add_failure(std::uint64_t number, std::string message) {
    ++rows_seen_;
    writer_->add_failure(number, std::move(message));
}

void RowImporter::add_row(std::uint64_t number, const Fields& fields, const std::vector<char>* missing) {
    ++rows_seen_;
    // True when the count is a multiple of 1024, which keeps the cancel check rare. The throw
    // leaves the transaction open until rollback() or the destructor runs.
    if ((rows_seen_ & 1023) == 0 && Threads::current().is_cancelled())
        throw Error("default", -1, "The import was cancelled.");
    // The loops below index both vectors by target.field without a check, so a row of the wrong
    // length has to stop here.
    if (fields.size() != names_.size() || (missing && missing->size() != names_.size())) {
        writer_->add_failure(number, "the row has " + std::to_string(fields.size()) + " fields, " +
                                         std::to_string(names_.size()) + " expected");
        return;
    }
    const bool inserts = action_ == ImportAction::append || action_ == ImportAction::replace;
    std::string why;
    if (inserts && !kinds_.empty()) {
        // Cleared together, because the offsets in the cells count from the start of cell_data_.
        cells_.clear();
        cell_data_.clear();
        for (const auto& target : targets_) {
            cells_.emplace_back();
            // The flag is tested before the field's content, so a missing field takes the column's
            // default and not NULL.
            if (missing && (*missing)[target.field]) cells_.back().indicator = BulkIndicator::default_value;
            else if (!cell(target, fields[target.field], cells_.back(), why)) {
                writer_->add_failure(number, why);
                return;
            }
        }
        writer_->add_cells(number, cells_.data(), cell_data_);
        return;
    }
    if (inserts) {
        // The value list is written in place: an insert needs no column or key lists.
        joined_.clear();
        for (const auto& target : targets_) {
            // Comparing addresses finds the first target, so no comma leads the list: two numbers
            // and a missing field give "1, 2, DEFAULT".
            if (&target != &targets_.front()) joined_ += ", ";
            if (missing && (*missing)[target.field]) joined_ += "DEFAULT";
            else if (!literal(target, fields[target.field], joined_, why)) {
                writer_->add_failure(number, why);
                return;
            }
        }
        writer_->add_values(number, joined_);
        return;
    }
    // Only update, merge and delete get this far. The constructor has made sure that each primary
    // key column is among the targets, so keys_ ends up holding the complete key.
    columns_.clear();
    literals_.clear();
    keys_.clear();
    key_literals_.clear();
    set_columns_.clear();
    set_literals_.clear();
    for (const auto& target : targets_) {
        const bool absent = missing && (*missing)[target.field];
        literals_.emplace_back();
        if (absent) {
            // DEFAULT names no particular row, so a key needs a value of its own.
            if (target.key) {
                writer_->add_failure(number, "the key column " + Sql::quote_identifier(target.name) + " is missing");
                return;
            }
            // Meant for the insert of a merge; the update takes its columns from set_columns_,
            // which leaves this one out.
            literals_.back() = "DEFAULT";
        } else if (!literal(target, fields[target.field], literals_.back(), why)) {
            writer_->add_failure(number, why);
            return;
        }
        columns_.push_back(target.name);
        // An update sets only the columns the row has.
        if (!absent) {
            // Key columns are added here too, and as they cannot be absent, the set lists are
            // never empty when a statement is built.
            set_columns_.push_back(target.name);
            set_literals_.push_back(literals_.back());
        }
        if (!target.key) continue;
        // Catches a NULL field as well as a text that INCONVERTIBLE turned into NULL. A primary
        // key holds no NULL, so such a row could not be found.
        if (literals_.back() == Sql::null_literal) {
            writer_->add_failure(number, "the key column " + Sql::quote_identifier(target.name) + " is NULL");
            return;
        }
        keys_.push_back(target.name);
        key_literals_.push_back(literals_.back());
    }
    switch (action_) {
    // Both have returned above through the insert routes; they are listed so that the switch names
    // each action.
    case ImportAction::append:
    case ImportAction::replace:
        return;
    case ImportAction::update:
        writer_->add_statements(number, {statement_->build_sql_update(schema_, table_, set_columns_, set_literals_, keys_,
                                                                      key_literals_, true),
                                         {}, {}});
        return;
    case ImportAction::merge:
        // The count tells whether a row with this key exists, which the update's own row count may
        // leave open where the row already held the same values. The insert uses columns_, with
        // DEFAULT for the absent fields, unlike the update.
        writer_->add_statements(
            number,
            {statement_->build_sql_update(schema_, table_, set_columns_, set_literals_, keys_, key_literals_, true),
             "SELECT COUNT(*) FROM " + Sql::quote_name(schema_, table_) + " WHERE " +
                 Helpers::DatabaseHelper::row_condition(keys_, key_literals_) + ";",
             statement_->build_sql_insert(schema_, table_, columns_, literals_)});
        return;
    case ImportAction::remove:
        // Only the key goes into the statement, but the loop above has converted the other fed
        // columns as well, so one of them can still fail the row.
        writer_->add_statements(number,
                                {statement_->build_sql_delete(schema_, table_, keys_, key_literals_, true), {}, {}});
        return;
    }
}

void RowImporter::report_progress() {
    if (!progress_ || !writer_) return;
    // Held until the end, so a reader that takes the same mutex sees the count and the messages in
    // step.
    std::lock_guard guard(progress_->mutex);
    // Failed rows count as processed: 90 written and 10 failed give 100.
    progress_->processed = writer_->written() + writer_->failures().size();
    // The error count is also the index of the next failure to report, so repeated calls add each
    // message once: with 3 reported out of 5, indexes 3 and 4 follow.
    while (progress_->error < writer_->failures().size()) {
        const auto& failure = writer_->failures()[progress_->error++];
        progress_->messages.push_back("Row " + std::to_string(failure.row) + ": " + failure.message);
    }
}

ImportReport RowImporter::commit() {
    // Sending the remaining rows can still add failures, so this comes before the commit and
    // before the report is put together.
    writer_->flush();
    session_->commit();
    // Reached only if the commit did not throw; otherwise open_ stays true and rollback() or the
    // destructor ends the transaction.
    open_ = false;
    report_progress();
    return {writer_->written(), writer_->failures()};
}

void RowImporter::rollback() noexcept {
    if (!open_) return;
    // Cleared first, so a second call, such as the destructor's after an explicit rollback, does
    // nothing even if the session's rollback failed.
    open_ = false;
    // The batch still being sent ends before the session is used again.
    if (writer_) writer_->settle();
    try {
        session_->rollback();
    } catch (const std::exception& e) {
        // Logged and not passed on: the method is noexcept, so an escaping exception would end the
        // program.
        g_warning("The import's transaction could not be rolled back: %s", e.what());
    }
}

} // namespace Tavrin::Verdane::Supports::Data
