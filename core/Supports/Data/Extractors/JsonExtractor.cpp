/*
 * Writes rows as a JSON object whose "RECORDS" member is an array of objects, and reads such
 * documents back for previews and imports. Reading is event driven: the parser pulls characters
 * from a file or a text and calls RecordReader, which fills a single reused record and passes it
 * to the sink as each element ends, so the document is never held as a tree. A sink may stop the
 * pass early, and faults are stored during parsing and thrown by finish() afterwards. Writing
 * depends on write_start, which prepares the keys and value kinds that write_row uses for each
 * cell.
 */
#include "core/Supports/Data/Extractors/JsonExtractor.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Helpers/TextSource.hpp"
#include "core/Supports/Data/Extractors/NamedRecords.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <functional>
#include <iterator>

namespace Tavrin::Verdane::Supports::Data::Extractors {

namespace {

using Providers::Contract::DataType;

constexpr const char* json_domain = "JSON";

void append_quoted(std::string& out, std::string_view text) { Helpers::StringHelper::append_json_string(out, text); }

bool digit(char c) { return c >= '0' && c <= '9'; }

// Text a JSON number may be written as, as it stands (zero-filled integers, inf and nan are not).
bool is_json_number(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && t[i] == '-') ++i;
    if (i == n) return false;
    // A leading zero must stand alone: for 007 the scan stops after the first 0, and the final
    // length check rejects the text, while 0.5 goes on to its fraction.
    if (t[i] == '0') ++i;
    else if (digit(t[i]))
        while (i < n && digit(t[i])) ++i;
    else return false;
    if (i < n && t[i] == '.') {
        if (++i == n || !digit(t[i])) return false;
        while (i < n && digit(t[i])) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        if (++i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (i == n || !digit(t[i])) return false;
        while (i < n && digit(t[i])) ++i;
    }
    return i == n;
}

// The text of a file fed to the parser a character at a time, read a megabyte at a time.
class FileChars {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Kept apart from the iterator so that copies of the iterator share one buffer and position.
    // It must outlive them all. The first block is read on construction, which lets an empty file
    // compare as ended at once.
    struct State {
        Helpers::TextSource source;
        std::vector<char> buffer = std::vector<char>(Helpers::TextSource::chunk_size);
        std::size_t at = 0, size = 0;
        State(const std::string& path, std::shared_ptr<std::atomic<std::uint64_t>> counter) : source(path, "UTF-8") {
            source.count_into(std::move(counter));
            fill();
        }
        void fill() {
            at = 0;
            size = source.read(buffer.data(), buffer.size());
        }
    };

    FileChars() = default;
    // An ended range is a null state, the same as a default-built iterator, so comparing pointers
    // is enough to detect the end.
    explicit FileChars(State* state) : state_(state && state->size ? state : nullptr) {}
    reference operator*() const { return state_->buffer[state_->at]; }
    FileChars& operator++() {
        // The refill happens while advancing, so a non-null iterator has a character ready to
        // read. A read of zero bytes turns it into the end iterator.
        if (++state_->at == state_->size) {
            state_->fill();
            if (!state_->size) state_ = nullptr;
        }
        return *this;
    }
    bool operator==(const FileChars& other) const { return state_ == other.state_; }
    bool operator!=(const FileChars& other) const { return state_ != other.state_; }

private:
    State* state_ = nullptr;
};

// A streaming pass over a document: each element of the root's "RECORDS" goes to the sink as a
// named record; nothing else is kept. The parser calls the members below.
class RecordReader {
public:
    using Sink = std::function<bool(const NamedRecord&)>; // false: stop reading

    explicit RecordReader(Sink sink) : sink_(std::move(sink)) {}

    bool null() { return scalar(std::nullopt, false); }
    // Two spellings: 1 or 0 when the boolean is a record's own member, true or false when it lies
    // inside a nested value kept as JSON.
    bool boolean(bool value) { return scalar(value ? "1" : "0", false, value ? "true" : "false"); }
    bool number_integer(std::int64_t value) { return integer(value); }
    bool number_unsigned(std::uint64_t value) { return integer(value); }
    // Takes the number as it was written, not the parsed double, so no digits are lost to
    // rounding.
    bool number_float(double, const std::string& text) { return scalar(text, false); }
    bool string(std::string& text) { return scalar(text, true); }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(true); }
    bool end_array() { return close(false); }
    bool key(std::string& name);
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error);

    // Throws the document's fault, if any; returns normally when it was read to its end or the
    // sink stopped it.
    void finish() const;

private:
    template <typename T>
    bool integer(T value) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
        return scalar(std::string_view(buf, static_cast<std::size_t>(end - buf)), false);
    }
    bool scalar(std::optional<std::string_view> text, bool quoted, std::string_view nested = {});
    bool open(bool object);
    bool close(bool object);
    bool fail(std::string message) {
        fault_ = std::move(message);
        return false;
    }
    bool emit();
    // Inside a member's nested value: the comma before the next member or element.
    void nested_separator();

    Sink sink_;
    NamedRecord record_;
    // For a normal document, 1 is the root object, 2 the RECORDS array, 3 a record and 4 or more a
    // nested value inside a member.
    int depth_ = 0;           // open objects and arrays
    int skip_from_ = 0;       // depth of a value that is passed over
    int nested_from_ = 0;     // depth of a member value that is kept as JSON text
    // One entry per open nested container, 1 until its first element or key has been written.
    std::vector<char> nested_first_;
    bool after_key_ = false;
    bool root_seen_ = false;
    bool records_next_ = false; // the root member being read is "RECORDS"
    bool records_seen_ = false;
    bool stopped_ = false;
    std::string fault_;
};

bool RecordReader::key(std::string& name) {
    // Order matters here and in scalar, open and close: skipped values are tested first, then
    // nested ones, and only then does the depth decide.
    if (skip_from_) return true;
    if (nested_from_) {
        nested_separator();
        append_quoted(record_.value(), name);
        record_.value() += ':';
        after_key_ = true;
        return true;
    }
    // Only the first RECORDS member counts. A later one is passed over like any other root member.
    if (depth_ == 1) records_next_ = !records_seen_ && name == "RECORDS";
    else if (depth_ == 3) record_.add_name() = std::move(name);
    return true;
}

// Called before each nested key, scalar or opening bracket. For {"a":[1,2]} the key clears the
// object's first flag and sets after_key_, the bracket uses that up without a comma, 1 clears the
// array's flag, and 2 gets the comma.
void RecordReader::nested_separator() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!nested_first_.back()) record_.value() += ',';
    nested_first_.back() = 0;
}

bool RecordReader::scalar(std::optional<std::string_view> text, bool quoted, std::string_view nested) {
    if (skip_from_) return true;
    if (nested_from_) {
        nested_separator();
        auto& out = record_.value();
        if (!text) out += "null";
        else if (quoted) append_quoted(out, *text);
        else out += nested.empty() ? *text : nested;
        return true;
    }
    switch (depth_) {
    case 0: return fail("invalid json format: root object not exist.");
    case 1:
        if (records_next_) return fail("invalid json format: object array not exist.");
        return true;
    case 2:
        // An element such as 5 in the RECORDS array still reaches the sink, as an empty record
        // with a fault, so the sink decides whether reading goes on.
        record_.clear();
        record_.set_fault("the record is no JSON object");
        return emit();
    default:
        // A null assigns nothing, leaving the member as add_name() set it up in key().
        if (text) record_.value().assign(*text);
        return true;
    }
}

bool RecordReader::open(bool object) {
    if (skip_from_) {
        ++depth_;
        return true;
    }
    if (nested_from_) {
        nested_separator();
        record_.value() += object ? '{' : '[';
        nested_first_.push_back(1);
        ++depth_;
        return true;
    }
    // The depth is raised before the switch, so each case is the level just opened, whereas
    // scalar() switches on the level that contains the value.
    switch (++depth_) {
    case 1:
        if (!object) return fail("invalid json format: root object not exist.");
        root_seen_ = true;
        return true;
    case 2:
        if (!records_next_) {
            // Remembers the level of the unwanted value; close() ends the skip when that same
            // level closes, however deep the value nests.
            skip_from_ = depth_;
            return true;
        }
        if (object) return fail("invalid json format: object array not exist.");
        records_next_ = false;
        records_seen_ = true;
        return true;
    case 3:
        record_.clear();
        if (object) return true;
        record_.set_fault("the record is no JSON object");
        // Set before emitting, so the array's contents are ignored and its closing bracket takes
        // the skip path in close(), which keeps the element from being emitted twice.
        skip_from_ = depth_;
        return emit();
    default:
        // A member whose value is an object or an array: its compact JSON.
        nested_from_ = depth_;
        record_.value() = object ? "{" : "[";
        nested_first_.assign(1, 1);
        after_key_ = false;
        return true;
    }
}

bool RecordReader::close(bool object) {
    if (skip_from_) {
        if (depth_-- == skip_from_) skip_from_ = 0;
        return true;
    }
    if (nested_from_) {
        record_.value() += object ? '}' : ']';
        nested_first_.pop_back();
        // The outermost bracket ends the nested text and returns to the record's level, ready for
        // its next key.
        if (depth_-- == nested_from_) nested_from_ = 0;
        return true;
    }
    switch (depth_--) {
    case 1:
        if (!records_seen_) return fail("invalid json format: RECORDS member not exist.");
        return true;
    // The closing brace of a record hands it over; an object without members is handed over too.
    case 3: return emit();
    default: return true;
    }
}

bool RecordReader::emit() {
    if (sink_(record_)) return true;
    // Returning false ends the parse, and this flag lets finish() tell a requested stop from a
    // fault.
    stopped_ = true;
    return false;
}

bool RecordReader::parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    // Reached for an empty input, for example, where no object was opened before the parser gave
    // up.
    if (!root_seen_) return fail("invalid json format: root object not exist.");
    std::string reason = error.what();
    // Without the library's "[json.exception.…] " tag.
    if (const auto at = reason.find("] "); reason.rfind("[json.", 0) == 0 && at != std::string::npos)
        reason.erase(0, at + 2);
    // The byte position is added only when the library's message does not already name a line.
    if (reason.find(" line ") == std::string::npos) reason += " (byte " + std::to_string(position) + ")";
    return fail("invalid json: " + reason);
}

void RecordReader::finish() const {
    if (stopped_) return;
    if (!fault_.empty()) throw Error(json_domain, -1, fault_);
    if (!records_seen_) throw Error(json_domain, -1, "invalid json format: RECORDS member not exist.");
}

void read_file(const std::string& path, const RecordReader::Sink& sink,
               std::shared_ptr<std::atomic<std::uint64_t>> counter = nullptr) {
    if (path.empty()) throw Error(ErrorDomain::general, -1, "No file to read was given.");
    FileChars::State state(path, std::move(counter));
    RecordReader reader(sink);
    // The boolean result is not needed: whatever made the parse end early is recorded in the
    // reader, and finish() throws it if it was a fault.
    nlohmann::json::sax_parse(FileChars(&state), FileChars(), &reader);
    reader.finish();
}

void read_text(std::string_view text, const RecordReader::Sink& sink) {
    RecordReader reader(sink);
    nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
    reader.finish();
}

} // namespace

JsonExtractor::JsonExtractor(std::string file_extension) : ImportingExtractor(std::move(file_extension)) {}

JsonExtractor::~JsonExtractor() = default;

// Starts a new document by dropping the keys, kinds and row count of an earlier export. Each key
// is escaped and indented once here, so rows only append it.
void JsonExtractor::write_start(std::string& out, const std::vector<ExportColumn>& columns) {
    keys_.clear();
    kinds_.clear();
    written_ = 0;
    for (const auto& column : columns) {
        std::string key = "            ";
        append_quoted(key, column.name);
        key += ": ";
        keys_.push_back(std::move(key));
        // The kind only permits an unquoted value; write_row still checks each cell's text. Types
        // not listed are written as strings.
        switch (column.type) {
        case DataType::Int8:
        case DataType::Int16:
        case DataType::Int32:
        case DataType::Int64:
        case DataType::UInt8:
        case DataType::UInt16:
        case DataType::UInt32:
        case DataType::UInt64:
        case DataType::Money:
        case DataType::Float:
        case DataType::Double: kinds_.push_back(Kind::number); break;
        case DataType::Boolean: kinds_.push_back(Kind::boolean); break;
        case DataType::DbNull: kinds_.push_back(Kind::null); break;
        default: kinds_.push_back(Kind::text);
        }
    }
    out += "{\n    \"RECORDS\": [";
}

void JsonExtractor::write_row(std::string& out, const ExportCells& cells) {
    // The comma is written ahead of each row but the first, so no row has to know whether another
    // follows.
    out += written_++ ? ",\n        {" : "\n        {";
    // Bounded by both lists: cells beyond the known columns are not written, and a short row
    // simply has fewer members.
    for (std::size_t i = 0; i < cells.size() && i < keys_.size(); ++i) {
        out += i ? ",\n" : "\n";
        out += keys_[i];
        const auto& cell = cells[i];
        if (!cell || kinds_[i] == Kind::null) out += "null";
        // A text of another kind (a zero-filled number, inf) stays a string: nothing is lost.
        else if ((kinds_[i] == Kind::number && is_json_number(*cell)) ||
                 (kinds_[i] == Kind::boolean && (*cell == "true" || *cell == "false")))
            out += *cell;
        else append_quoted(out, *cell);
    }
    // Without columns the row closes on the same line, giving {}.
    out += keys_.empty() ? "}" : "\n        }";
}

// With no rows the bracket closes right after the opening one, giving "RECORDS": [].
void JsonExtractor::write_end(std::string& out, std::int64_t rows) { out += rows ? "\n    ]\n}\n" : "]\n}\n"; }

JsonExtractor::TableModelPtr JsonExtractor::load_from_file(std::int32_t limit, const Contracts::Data::ExtractCallback&) {
    return preview_records(limit, [this](const RecordSink& sink) { read_file(option("FILENAME"), sink); });
}

JsonExtractor::TableModelPtr JsonExtractor::load_from_text(const std::string& text,
                                                           const Contracts::Data::ExtractCallback&) {
    // A limit of 0 previews all records of the text.
    return preview_records(0, [&text](const RecordSink& sink) { read_text(text, sink); });
}

ImportReport JsonExtractor::import_file(const ConnectionPtr& session, const MetaModel::MetaTable& table) {
    return import_records(session, table,
                          [this](const RecordSink& sink) { read_file(option("FILENAME"), sink, read_counter()); });
}

ImportReport JsonExtractor::import_text(std::string_view text, const ConnectionPtr& session,
                                        const MetaModel::MetaTable& table) {
    // Captures only a view, which is enough because import_records finishes reading before it
    // returns.
    return import_records(session, table, [text](const RecordSink& sink) { read_text(text, sink); });
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
