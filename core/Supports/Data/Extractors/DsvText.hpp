#pragma once

// Delimited text (CSV, TSV, any separator) as it is written and read, apart from where the text
// comes from or goes to. Cells are in the exchange form of the values; NULL is the null text
// unquoted, and a field that could be mistaken for it (or for anything else) is quoted, so every
// text, the empty one included, comes back as it went out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Supports::Data::Extractors {

using Options = std::map<std::string, std::string>;

struct DsvSettings {
    std::string separator = ",";
    std::string row_end = "\n";
    std::string null_text;
    std::string row_prefix;
    std::string row_suffix;
    bool header = true;
    bool always_quote = false;
    char quote = '"';
    // Blanks at both ends of unquoted fields are dropped on reading.
    bool trim_unquoted = false;

    // "DELIMITER_COLUMN", "DELIMITER_ROWNEW", "NULL_VALUE", "ROW_PREFIX", "ROW_SUFFIX",
    // "HAS_HEADER" (exactly "true"), "QUOTATION_TIME" ("always"), "QUOTATION_LIST" (the first
    // character of the first rule's left quote), "TRIMSPACES" ("true"). An empty separator or row
    // end keeps the default.
    static DsvSettings from_options(const Options& options);
};

// One field as written: the null text for none; quoted (inner quotes doubled) when it holds a
// character of the separator, the quote, CR or LF, is empty, equals the null text, has a blank at
// either end, or when every field is quoted.
void append_dsv_field(std::string& out, const DsvSettings& settings, std::optional<std::string_view> text);

// Builds the lines of a file: prefix, fields joined by the separator, suffix, row end.
class DsvLine {
public:
    explicit DsvLine(const DsvSettings& settings) : settings_(settings) {}
    void add(std::optional<std::string_view> text);
    // The finished line; the next add() starts a new one.
    const std::string& finish();

private:
    const DsvSettings& settings_;
    std::string line_;
    bool open_ = false;
    bool first_ = true;
};

// The fields of one record of the input.
class DsvRow {
public:
    std::size_t size() const { return count_; }
    const std::string& text(std::size_t i) const { return texts_[i]; }
    bool is_null(std::size_t i) const { return nulls_[i] != 0; }
    bool is_quoted(std::size_t i) const { return quoted_[i] != 0; }
    // The record's number in the input, from 1 (a header is record 1).
    std::uint64_t number() const { return number_; }
    // Why the record is malformed; empty when it is sound.
    const std::string& fault() const { return fault_; }
    // A line with nothing on it.
    bool is_blank() const { return count_ == 1 && !quoted_[0] && texts_[0].empty(); }

private:
    friend class DsvReader;
    std::vector<std::string> texts_;
    std::vector<char> nulls_;
    std::vector<char> quoted_;
    std::size_t count_ = 0;
    std::uint64_t number_ = 0;
    std::string fault_;
};

// RFC 4180 over decoded text fed in pieces of any size: a quote opens a quoted field only at the
// start of a field, a doubled quote inside one is one quote, separators and line breaks inside
// quotes belong to the field; CR LF, LF and CR each end a record; a last record without a row end
// counts; a byte-order mark at the very start is skipped. An unquoted field equal to the null text
// is NULL, a quoted one never is.
class DsvReader {
public:
    // Gets each record; returns false to stop reading.
    using Sink = std::function<bool(const DsvRow&)>;

    explicit DsvReader(DsvSettings settings);

    // False once the sink asked to stop.
    bool feed(std::string_view text, const Sink& sink);
    // The end of the input: hands over a last record without a row end. Throws Tavrin::Error when
    // a quoted field is still open.
    bool finish(const Sink& sink);

private:
    enum class State { field_start, unquoted, quoted, quote_in_quoted, after_quote };
    bool step(char ch, const Sink& sink);
    bool plain(char ch, const Sink& sink);
    void start_field();
    void end_field();
    bool end_record(const Sink& sink);
    bool run(std::string_view text, const Sink& sink);

    DsvSettings settings_;
    State state_ = State::field_start;
    DsvRow row_;
    bool field_open_ = false;
    std::size_t separator_matched_ = 0; // characters of a longer separator seen so far
    bool skip_lf_ = false;
    bool record_open_ = false;
    std::uint64_t next_number_ = 1;
    std::uint64_t quote_record_ = 0; // where an open quoted field began
    std::string bom_held_;
    bool bom_done_ = false;
    bool stopped_ = false;
};

} // namespace Tavrin::Verdane::Supports::Data::Extractors
