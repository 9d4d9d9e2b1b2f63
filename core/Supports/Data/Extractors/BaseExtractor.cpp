/*
 * Turns a table model or the rows of a running query into the pieces of text that a format's hooks
 * produce, and passes them to a file or a string. Both paths keep one order: start text, a piece
 * per row, end text. A model export goes through write_model and a sink, while a query export has
 * its own loop because its column types are known only at the first row. File exports commit after
 * the last piece, so an exception on the way skips the replacement of the target. The cells given
 * to write_row are views into strings or reader bytes that the next row may overwrite.
 */
#include "core/Supports/Data/Extractors/BaseExtractor.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/IDataReader.hpp"
#include "Providers/Contract/IProvider.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/DatabaseHelper.hpp"
#include "core/Helpers/ReplacingFile.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Supports::Data::Extractors {

namespace {

using Providers::Contract::DataType;
using Providers::Contract::TableModel;
using Providers::Contract::ValueObject;

// Server text that already is the exchange form of the value.
bool text_as_sent(DataType type) {
    // Types not listed go through ValueObject, which costs an object per cell but gives them the
    // same text as a model export. Add a type here only if the server's bytes equal its to_string
    // form.
    switch (type) {
    case DataType::String:
    case DataType::Enum:
    case DataType::Set:
    case DataType::Int8:
    case DataType::Int16:
    case DataType::Int32:
    case DataType::Int64:
    case DataType::UInt8:
    case DataType::UInt16:
    case DataType::UInt32:
    case DataType::UInt64:
    case DataType::Money: return true;
    default: return false;
    }
}

} // namespace

// An empty extension is only logged; the object is still built and can export.
BaseExtractor::BaseExtractor(std::string file_extension) : file_extension_(std::move(file_extension)) {
    if (file_extension_.empty()) g_critical("BaseExtractor: no file extension");
}

// Formats without a heading or a closing part inherit these empty hooks; the empty text still
// reaches the sink.
void BaseExtractor::write_start(std::string&, const std::vector<ExportColumn>&) {}

void BaseExtractor::write_end(std::string&, std::int64_t) {}

std::int32_t BaseExtractor::write_model(const TableModel& model, const std::function<void(std::string_view)>& sink,
                                        const Contracts::Data::ExtractCallback& callback) {
    std::string out;
    std::vector<ExportColumn> columns;
    // A null column becomes a nameless String column instead of being dropped, so that index c
    // means the same column here and in get_value_at.
    for (const auto& column : model.get_columns())
        columns.push_back(column ? ExportColumn{column->get_name(), column->get_data_type()} : ExportColumn{});
    write_start(out, columns);
    sink(out);
    const std::size_t rows = model.get_n_items();
    // The strings behind the views in cells. Sized once before the loop, they stay in place, and
    // each view holds until its column is assigned in the next row.
    std::vector<std::string> texts(columns.size());
    ExportCells cells(columns.size());
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto value = model.get_value_at(static_cast<int>(c), static_cast<int>(r));
            if (!value || value->get_is_null()) {
                cells[c] = std::nullopt;
                continue;
            }
            // The string is stored first and the view taken afterwards; a view of the temporary
            // from to_string would dangle.
            texts[c] = value->to_string();
            cells[c] = texts[c];
        }
        out.clear();
        write_row(out, cells);
        sink(out);
        // The callback gets the total, the number of rows done counted from 1, and this row's
        // text, after the sink has taken it.
        if (callback) callback(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(r + 1), out);
    }
    out.clear();
    write_end(out, static_cast<std::int64_t>(rows));
    sink(out);
    return static_cast<std::int32_t>(rows);
}

std::int32_t BaseExtractor::export_to_file(const TableModelPtr& model, const std::string& filename,
                                           const Contracts::Data::ExtractCallback& callback) {
    if (!model || filename.empty()) {
        g_critical("BaseExtractor::export_to_file: called on nothing");
        return 0;
    }
    Helpers::ReplacingFile file(filename);
    const auto rows = write_model(*model, [&file](std::string_view part) { file.write(part); }, callback);
    // Reached only when write_model returned normally; a throwing hook or callback leaves the file
    // uncommitted.
    file.commit();
    return rows;
}

std::int32_t BaseExtractor::export_to_text(const TableModelPtr& model, std::string& buffer,
                                           const Contracts::Data::ExtractCallback& callback) {
    if (!model) {
        g_critical("BaseExtractor::export_to_text: called on nothing");
        return 0;
    }
    // Collected aside and moved at the end: a failed export leaves the caller's buffer as it was,
    // and a successful one replaces its content rather than adding to it.
    std::string text;
    const auto rows = write_model(*model, [&text](std::string_view part) { text.append(part); }, callback);
    buffer = std::move(text);
    return rows;
}

std::int64_t BaseExtractor::export_query_to_file(Contracts::Database::IConnection& session, const std::string& query,
                                                 const std::vector<std::string>& column_names,
                                                 const std::string& filename,
                                                 const Contracts::Data::ExtractCallback& callback) {
    auto provider = session.get_provider();
    if (!provider) throw Error("default", -1, "The export's session has no driver.");
    Helpers::ReplacingFile file(filename);
    std::string out;
    std::vector<ExportColumn> columns;
    bool started = false;
    // The types come with the first row; without rows the columns are the names given.
    auto start = [&] {
        started = true;
        // Columns are still empty here when no row came, and then the given names stand in as
        // String columns.
        if (columns.empty())
            for (const auto& name : column_names) columns.push_back({name, DataType::String});
        out.clear();
        write_start(out, columns);
        file.write(out);
    };
    std::int64_t rows = 0;
    std::vector<std::string> texts;
    ExportCells cells;
    bool cancelled = false;
    provider->execute_each(query, [&](Providers::Contract::IDataReader& row) {
        // Cancellation is looked at once per 4096 rows: with 4095 rows written, rows & 4095 is
        // 4095 and the next row checks first. Shorter results run through without a check. The
        // flag carries the outcome out of the callback, and the error is thrown once execute_each
        // has returned.
        if ((rows & 4095) == 4095 && Threads::current().is_cancelled()) {
            cancelled = true;
            return false;
        }
        if (!started) {
            const int n = row.get_field_count();
            for (int i = 0; i < n; ++i) {
                const auto at = static_cast<std::uint16_t>(i);
                // Given names are used by position and the result's own names fill the rest: with
                // one name "id" and three fields, the second and third keep the names the query
                // returned.
                columns.push_back({static_cast<std::size_t>(i) < column_names.size() ? column_names[i] : row.get_name(at),
                                   row.get_data_type(at)});
            }
            texts.resize(columns.size());
            cells.resize(columns.size());
            start();
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto bytes = row.get_bytes(static_cast<std::uint16_t>(i));
            if (!bytes) cells[i] = std::nullopt;
            else if (text_as_sent(columns[i].type)) cells[i] = *bytes;
            else {
                texts[i] = ValueObject::from_field(columns[i].type, *bytes)->to_string();
                cells[i] = texts[i];
            }
        }
        out.clear();
        write_row(out, cells);
        file.write(out);
        ++rows;
        // The total is passed as 0 because a streamed result has no row count in advance.
        if (callback) callback(0, static_cast<std::uint32_t>(rows), out);
        return true;
    });
    // Thrown ahead of the commit, which keeps the existing target in place.
    if (cancelled) throw Error("default", -1, "The export was cancelled; \"" + filename + "\" was not written.");
    // A result without rows still gets its start text, such as a heading line.
    if (!started) start();
    out.clear();
    write_end(out, rows);
    file.write(out);
    file.commit();
    return rows;
}

std::string BaseExtractor::format_column_value(Providers::Contract::DataType data_type,
                                               const std::shared_ptr<Providers::Contract::ValueObject>& value,
                                               Helpers::Sql::Escapes escapes) {
    return Helpers::DatabaseHelper::format_sql_value(data_type, value, escapes);
}

std::string BaseExtractor::option(const std::string& key, const std::string& fallback) const {
    // The fallback is for a missing key only; a key that is present with an empty value returns
    // that empty value.
    const auto it = options_.find(key);
    return it == options_.end() ? fallback : it->second;
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
