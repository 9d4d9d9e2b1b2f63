/*
 * Writes rows as delimited text and reads such text back, either into a database table or into a
 * model for viewing. Reading is a chain: a chunk source, from a file or from memory, feeds a
 * DsvReader, which calls a sink once per finished record. The import sink passes records to a
 * RowImporter, the load sink pushes them into a TableModel, and both take the heading from the
 * first record when the settings ask for one. Settings are read from the option map at the start
 * of each run, so options must be filled in before the call.
 */
#include "core/Supports/Data/Extractors/DsvExtractor.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/TextSource.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Data/Extractors/DsvText.hpp"

#include <optional>

namespace Tavrin::Verdane::Supports::Data::Extractors {

namespace {

using Providers::Contract::DataType;
using Providers::Contract::TableModel;

// Splits at every comma and trims nothing: "a,,b" gives "a", "" and "b", and an empty text gives
// one empty name. The caller therefore tests for an empty option before calling.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(',', from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

constexpr std::size_t read_size = 1u << 20;

// The decoded text of a file, a megabyte at a time.
std::function<bool(std::string_view&)> file_chunks(const std::string& path, const std::string& encoding,
                                                   std::shared_ptr<std::atomic<std::uint64_t>> counter = nullptr) {
    auto source = std::make_shared<Helpers::TextSource>(path, encoding);
    source->count_into(std::move(counter));
    // Source and buffer are shared because std::function copies its target; copies then continue
    // the same read. A chunk points into this buffer and is valid until the next call.
    auto buffer = std::make_shared<std::string>(read_size, '\0');
    return [source, buffer](std::string_view& chunk) {
        const std::size_t n = source->read(buffer->data(), buffer->size());
        chunk = std::string_view(buffer->data(), n);
        return n > 0;
    };
}

// Hands out the whole text once, then reports the end. Only the view is held, so the caller's text
// must outlive the reading.
std::function<bool(std::string_view&)> text_chunks(std::string_view text) {
    return [text, given = false](std::string_view& chunk) mutable {
        if (given) return false;
        given = true;
        chunk = text;
        return true;
    };
}

} // namespace

DsvExtractor::DsvExtractor(std::string file_extension) : ImportingExtractor(std::move(file_extension)) {}

DsvExtractor::~DsvExtractor() = default;

void DsvExtractor::write_start(std::string& out, const std::vector<ExportColumn>& columns) {
    // The old line is dropped before the settings it was built from are replaced.
    line_.reset();
    settings_ = std::make_unique<DsvSettings>(DsvSettings::from_options(get_options()));
    line_ = std::make_unique<DsvLine>(*settings_);
    // With no columns a heading would be a bare line end, which a reader would take for a record.
    if (!settings_->header || columns.empty()) return;
    for (const auto& column : columns) line_->add(column.name);
    out.append(line_->finish());
}

void DsvExtractor::write_row(std::string& out, const ExportCells& cells) {
    for (const auto& cell : cells) line_->add(cell);
    out.append(line_->finish());
}

ImportReport DsvExtractor::import_chunks(const Chunks& next, const ConnectionPtr& session,
                                         const MetaModel::MetaTable& table) {
    const DsvSettings settings = DsvSettings::from_options(get_options());
    DsvReader reader(settings);
    std::unique_ptr<RowImporter> importer;
    const std::string listed = option("COLUMNS");
    // A heading record is consumed even when COLUMNS already names the fields; its own texts are
    // then ignored.
    bool header_pending = settings.header;
    RowImporter::Fields fields;
    std::uint64_t data_row = 0;
    // Creates the importer and begins its work at once. It runs early when COLUMNS is set,
    // otherwise on the first record, since only that tells how many fields there are.
    auto start = [&](std::vector<std::string> names) {
        importer = std::make_unique<RowImporter>(session, table, get_options(), std::move(names),
                                                 get_continue_on_error(), progress());
        importer->begin();
    };
    if (!listed.empty()) start(split_names(listed));
    const auto sink = [&](const DsvRow& row) {
        if (header_pending) {
            header_pending = false;
            if (!importer) {
                std::vector<std::string> names;
                for (std::size_t i = 0; i < row.size(); ++i) names.push_back(row.text(i));
                start(std::move(names));
            }
            return true;
        }
        if (!importer) {
            std::vector<std::string> names;
            // Without names from an option or a heading, fields are named by position from zero:
            // C0, C1, C2.
            for (std::size_t i = 0; i < row.size(); ++i) names.push_back("C" + std::to_string(i));
            start(std::move(names));
        }
        // An empty line between rows of several columns is no row.
        if (row.is_blank() && importer->field_names().size() > 1) return true;
        // Counts data rows only: the heading and skipped empty lines take no number. It rises
        // before the fault test, so a malformed record is reported under its own number and later
        // rows keep theirs.
        ++data_row;
        if (!row.fault().empty()) {
            importer->add_failure(data_row, row.fault());
            return true;
        }
        fields.clear();
        for (std::size_t i = 0; i < row.size(); ++i)
            fields.push_back(row.is_null(i) ? std::nullopt : std::optional<std::string_view>(row.text(i)));
        importer->add_row(data_row, fields);
        return true;
    };
    try {
        std::string_view chunk;
        while (next(chunk)) reader.feed(chunk, sink);
        reader.finish(sink);
        // No record arrived and COLUMNS was not set: no importer was begun, so an empty report is
        // returned.
        if (!importer) return {};
        // Inside the try block on purpose: an error while finishing is rolled back like one raised
        // by a row.
        return finish_import(*importer);
    } catch (...) {
        // Covers errors from reading, parsing and inserting alike. The importer may not exist yet
        // if the first chunk failed.
        if (importer) importer->rollback();
        throw;
    }
}

ImportReport DsvExtractor::import_file(const ConnectionPtr& session, const MetaModel::MetaTable& table) {
    return import_chunks(file_chunks(option("FILENAME"), option("ENCODING", "UTF-8"), read_counter()), session, table);
}

ImportReport DsvExtractor::import_text(std::string_view text, const ConnectionPtr& session,
                                       const MetaModel::MetaTable& table) {
    return import_chunks(text_chunks(text), session, table);
}

DsvExtractor::TableModelPtr DsvExtractor::load_chunks(const Chunks& next, std::int32_t limit) {
    const DsvSettings settings = DsvSettings::from_options(get_options());
    DsvReader reader(settings);
    TableModelPtr model;
    bool header_pending = settings.header;
    std::vector<DataType> types;
    std::vector<std::optional<std::string_view>> fields;
    const auto sink = [&](const DsvRow& row) {
        // The first record fixes the number of columns for the whole model. Without any record the
        // model is never created and the result is null.
        if (!model) {
            model = TableModel::create();
            for (std::size_t i = 0; i < row.size(); ++i) {
                model->get_columns().push_back(Providers::Contract::ColumnModel::create_full(
                    header_pending ? row.text(i) : "C" + std::to_string(i), DataType::String));
                types.push_back(DataType::String);
            }
            if (header_pending) {
                header_pending = false;
                return true;
            }
        }
        // In a model of one column an empty line is kept, since it may be that column's empty or
        // NULL value.
        if (row.is_blank() && types.size() > 1) return true;
        // Fills up short records and cuts long ones: with three columns, "1,2" gives 1, 2 and
        // NULL, while "1,2,3,4" loses its fourth field.
        fields.assign(types.size(), std::nullopt);
        for (std::size_t i = 0; i < row.size() && i < types.size(); ++i)
            if (!row.is_null(i)) fields[i] = row.text(i);
        model->push_fields(types.data(), fields.data(), types.size());
        // Zero or less means no limit. The test follows the push, so a limit of 100 stops right
        // after the hundredth row, and the heading does not count.
        return limit <= 0 || model->get_n_items() < static_cast<std::size_t>(limit);
    };
    std::string_view chunk;
    bool more = true;
    while (more && next(chunk)) more = reader.feed(chunk, sink);
    // After a stop at the limit the rest of the text is not looked at, so an unclosed quote
    // further on raises no error.
    if (more) reader.finish(sink);
    return model;
}

DsvExtractor::TableModelPtr DsvExtractor::load_from_file(std::int32_t limit, const Contracts::Data::ExtractCallback&) {
    return load_chunks(file_chunks(option("FILENAME"), option("ENCODING", "UTF-8")), limit);
}

DsvExtractor::TableModelPtr DsvExtractor::load_from_text(const std::string& text,
                                                         const Contracts::Data::ExtractCallback&) {
    return load_chunks(text_chunks(text), 0);
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
