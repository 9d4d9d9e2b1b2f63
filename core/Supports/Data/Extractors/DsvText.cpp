/*
 * Holds both directions of the delimited format: fields and lines are built for writing, and a
 * character-driven state machine cuts text back into records. The writer quotes whatever the
 * reader could mistake for a separator, a line end or NULL, so the quoting and parsing rules must
 * change together. The reader accepts text in chunks cut at any point, and what is undecided at a
 * cut, such as half a separator, stays in its members. Call feed for each chunk and then finish
 * once, which delivers a last record that has no line end. A sink that returns false stops the
 * reader for good.
 */
#include "core/Supports/Data/Extractors/DsvText.hpp"

#include "Providers/Contract/Error.hpp"

#include <cstring>

namespace Tavrin::Verdane::Supports::Data::Extractors {

namespace {

// Only a missing key yields the fallback; an empty value is passed on as it is, which is why some
// callers test for it.
std::string option(const Options& options, const char* key, std::string fallback) {
    const auto it = options.find(key);
    return it == options.end() ? fallback : it->second;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The UTF-8 byte order mark.
constexpr std::string_view bom = "\xEF\xBB\xBF";

} // namespace

DsvSettings DsvSettings::from_options(const Options& options) {
    DsvSettings s;
    // An empty separator or row end is ignored and the default stays. The reader depends on this,
    // as it looks at the separator's first character without a length test.
    if (auto v = option(options, "DELIMITER_COLUMN", ","); !v.empty()) s.separator = v;
    if (auto v = option(options, "DELIMITER_ROWNEW", "\n"); !v.empty()) s.row_end = v;
    s.null_text = option(options, "NULL_VALUE", "");
    s.row_prefix = option(options, "ROW_PREFIX", "");
    s.row_suffix = option(options, "ROW_SUFFIX", "");
    // Switches compare with one exact word: "True" or "1" for HAS_HEADER counts as off.
    s.header = option(options, "HAS_HEADER", "true") == "true";
    s.always_quote = option(options, "QUOTATION_TIME", "ifneed") == "always";
    const std::string rules = option(options, "QUOTATION_LIST", "");
    // The first character of the list becomes the quote, unless it is a dash or a semicolon.
    if (!rules.empty() && rules.front() != '-' && rules.front() != ';') s.quote = rules.front();
    s.trim_unquoted = option(options, "TRIMSPACES", "false") == "true";
    return s;
}

void append_dsv_field(std::string& out, const DsvSettings& settings, std::optional<std::string_view> text) {
    if (!text) {
        out += settings.null_text;
        return;
    }
    const std::string_view t = *text;
    // Quotes keep a value apart from NULL: with null_text "NULL", a missing value is written bare
    // and the text NULL is written in quotes. Blanks at either end are quoted because a reader
    // with trim_unquoted set would cut them.
    bool quote = settings.always_quote || t.empty() || t == settings.null_text || is_blank(t.front()) ||
                 is_blank(t.back());
    if (!quote) {
        // One pass over the text: this runs for every cell of an export.
        const char separator = settings.separator.size() == 1 ? settings.separator.front() : settings.quote;
        for (const char ch : t) {
            if (ch == separator || ch == settings.quote || ch == '\r' || ch == '\n') {
                quote = true;
                break;
            }
        }
        // Any piece of a longer separator: next to a real one it would read as part of it.
        if (!quote && settings.separator.size() > 1)
            quote = t.find_first_of(settings.separator) != std::string_view::npos;
    }
    if (!quote) {
        out += t;
        return;
    }
    out += settings.quote;
    // Doubles each quote inside the text. With the quote ", the text a"b is copied as a" plus one
    // more ", then b, giving "a""b" with the outer pair.
    for (std::size_t from = 0;;) {
        const std::size_t at = t.find(settings.quote, from);
        if (at == std::string_view::npos) {
            out.append(t.substr(from));
            break;
        }
        out.append(t.substr(from, at + 1 - from));
        out += settings.quote;
        from = at + 1;
    }
    out += settings.quote;
}

void DsvLine::add(std::optional<std::string_view> text) {
    // The line starts with its first field, and assign discards the previous one, so finish needs
    // no clearing.
    if (!open_) {
        line_.assign(settings_.row_prefix);
        open_ = true;
        first_ = true;
    }
    if (!first_) line_ += settings_.separator;
    first_ = false;
    append_dsv_field(line_, settings_, text);
}

const std::string& DsvLine::finish() {
    // No field was added: the line is just prefix, suffix and row end. The returned reference
    // holds until the next add or finish changes the line.
    if (!open_) line_.assign(settings_.row_prefix);
    open_ = false;
    line_ += settings_.row_suffix;
    line_ += settings_.row_end;
    return line_;
}

DsvReader::DsvReader(DsvSettings settings) : settings_(std::move(settings)) {}

void DsvReader::start_field() {
    // Slots are reused from record to record: count_ says how many are in use, and the three
    // vectors grow together. Old content must be reset here, since end_record only sets the count
    // back to zero.
    const std::size_t i = row_.count_++;
    if (row_.texts_.size() < row_.count_) {
        row_.texts_.emplace_back();
        row_.nulls_.push_back(0);
        row_.quoted_.push_back(0);
    }
    row_.texts_[i].clear();
    row_.nulls_[i] = 0;
    row_.quoted_[i] = 0;
    field_open_ = true;
    record_open_ = true;
}

void DsvReader::end_field() {
    // A separator or line end with no field open means an empty field, as between the commas of
    // "a,,b".
    if (!field_open_) start_field();
    field_open_ = false;
    const std::size_t i = row_.count_ - 1;
    std::string& text = row_.texts_[i];
    // A quoted field is taken literally: no prefix cut, no trimming, and it is not NULL even if it
    // equals null_text.
    if (row_.quoted_[i]) return;
    if (i == 0 && !settings_.row_prefix.empty() && text.starts_with(settings_.row_prefix))
        text.erase(0, settings_.row_prefix.size());
    if (settings_.trim_unquoted) {
        const std::string_view t = trimmed(text);
        if (t.size() != text.size()) text = std::string(t);
    }
    // Compared after the prefix and the blanks are gone, so with trimming on, " NULL " matches
    // "NULL".
    row_.nulls_[i] = text == settings_.null_text;
}

bool DsvReader::end_record(const Sink& sink) {
    // Closing the field first guarantees at least one field, so the index below cannot wrap
    // around, even for an empty line.
    end_field();
    // A suffix is cut from the last field when that field was written bare.
    const std::size_t last = row_.count_ - 1;
    if (!settings_.row_suffix.empty() && !row_.quoted_[last] && row_.texts_[last].ends_with(settings_.row_suffix)) {
        std::string& text = row_.texts_[last];
        text.erase(text.size() - settings_.row_suffix.size());
        // The NULL test is repeated because end_field made it with the suffix still attached.
        row_.nulls_[last] = text == settings_.null_text;
    }
    row_.number_ = next_number_++;
    // The row's storage is reused afterwards, so a sink must copy whatever it keeps.
    const bool go_on = sink(row_);
    row_.count_ = 0;
    row_.fault_.clear();
    record_open_ = false;
    state_ = State::field_start;
    if (!go_on) stopped_ = true;
    return go_on;
}

// A character outside quotes that is no separator.
bool DsvReader::plain(char ch, const Sink& sink) {
    if (ch == '\n' || ch == '\r') {
        // A carriage return ends the record at once, and the flag drops a line feed right after
        // it. So CR LF counts as one line end, even when the two fall into different chunks.
        if (ch == '\r') skip_lf_ = true;
        return end_record(sink);
    }
    switch (state_) {
    case State::field_start:
        start_field();
        // A quote opens a quoted field only as its first character; later in a bare field, as in
        // 5"x, it is ordinary text.
        if (ch == settings_.quote) {
            row_.quoted_[row_.count_ - 1] = 1;
            quote_record_ = next_number_;
            state_ = State::quoted;
        } else {
            row_.texts_[row_.count_ - 1] += ch;
            state_ = State::unquoted;
        }
        return true;
    case State::after_quote:
        // Stray text after a closing quote is dropped and noted as a fault. The first fault of a
        // record is kept, and the record still reaches the sink.
        if (row_.fault_.empty())
            row_.fault_ = "text after the closing quote of field " + std::to_string(row_.count_);
        return true;
    default: row_.texts_[row_.count_ - 1] += ch; return true;
    }
}

bool DsvReader::step(char ch, const Sink& sink) {
    if (skip_lf_) {
        skip_lf_ = false;
        if (ch == '\n') return true;
    }
    if (state_ == State::quoted) {
        if (ch == settings_.quote) state_ = State::quote_in_quoted;
        else row_.texts_[row_.count_ - 1] += ch;
        return true;
    }
    if (state_ == State::quote_in_quoted) {
        // A second quote right after the first stands for one quote in the text. With anything
        // else the field was closed, and the character goes on to the separator and line end tests
        // below.
        if (ch == settings_.quote) {
            row_.texts_[row_.count_ - 1] += ch;
            state_ = State::quoted;
            return true;
        }
        state_ = State::after_quote;
    }
    const std::string& sep = settings_.separator;
    if (sep.size() == 1) {
        if (ch == sep[0]) {
            record_open_ = true;
            end_field();
            state_ = State::field_start;
            return true;
        }
        return plain(ch, sink);
    }
    if (ch == sep[separator_matched_]) {
        // The characters matched so far are held, not stored. The record is marked open so that a
        // separator at the very start, or at the end of the text, still yields its empty fields.
        record_open_ = true;
        if (++separator_matched_ == sep.size()) {
            separator_matched_ = 0;
            end_field();
            state_ = State::field_start;
        }
        return true;
    }
    if (separator_matched_ == 0) return plain(ch, sink);
    // The characters held as a possible separator were field text after all: the first one is,
    // the rest are looked at again.
    const std::string held = sep.substr(0, separator_matched_);
    // Reset before the replay, which starts new matches of its own. With separator "aab" and text
    // "aaab", the third a fails: the first becomes field text, the other two match again, and b
    // completes the separator.
    separator_matched_ = 0;
    if (!plain(held[0], sink)) return false;
    for (std::size_t i = 1; i < held.size(); ++i)
        if (!step(held[i], sink)) return false;
    return step(ch, sink);
}

bool DsvReader::run(std::string_view text, const Sink& sink) {
    const char* p = text.data();
    const char* end = p + text.size();
    // Only a one-character separator allows the quick run over bare text; a longer one needs step
    // to track partial matches.
    const bool single = settings_.separator.size() == 1;
    const char sep = settings_.separator[0];
    while (p < end) {
        // Runs of ordinary characters go in at once.
        if (state_ == State::quoted && !skip_lf_) {
            // Inside quotes only the quote character matters, so separators and line ends are
            // copied along with the rest. The quote itself is left for step.
            const void* q = std::memchr(p, settings_.quote, static_cast<std::size_t>(end - p));
            const char* stop = q ? static_cast<const char*>(q) : end;
            row_.texts_[row_.count_ - 1].append(p, static_cast<std::size_t>(stop - p));
            p = stop;
            if (p == end) break;
        } else if (state_ == State::unquoted && single && !skip_lf_) {
            const char* stop = p;
            while (stop < end && *stop != sep && *stop != '\n' && *stop != '\r') ++stop;
            row_.texts_[row_.count_ - 1].append(p, static_cast<std::size_t>(stop - p));
            p = stop;
            if (p == end) break;
        }
        if (!step(*p++, sink)) return false;
    }
    return true;
}

bool DsvReader::feed(std::string_view text, const Sink& sink) {
    if (stopped_) return false;
    if (!bom_done_) {
        // The mark may be split over several chunks, so its bytes are held until it is complete or
        // broken.
        while (!text.empty() && bom_held_.size() < bom.size() && text.front() == bom[bom_held_.size()]) {
            bom_held_ += text.front();
            text.remove_prefix(1);
        }
        if (bom_held_.size() == bom.size()) {
            bom_done_ = true;
        } else if (!text.empty()) {
            bom_done_ = true;
            // The beginning only resembled the mark; the held bytes are text and go in ahead of
            // the rest of the chunk.
            if (!run(bom_held_, sink)) return false;
        } else {
            // The chunk ended while the mark was still possible; the next feed or finish decides.
            return true;
        }
    }
    return run(text, sink);
}

bool DsvReader::finish(const Sink& sink) {
    if (stopped_) return false;
    if (!bom_done_) {
        bom_done_ = true;
        if (bom_held_.size() != bom.size() && !run(bom_held_, sink)) return false;
    }
    if (separator_matched_ > 0) {
        // Half a separator at the end is text: with separator "||", "a|" yields the field "a|".
        // The replayed rest may begin another match, so finish runs again; each round holds fewer
        // characters and it comes to an end.
        const std::string held = settings_.separator.substr(0, separator_matched_);
        separator_matched_ = 0;
        if (!plain(held[0], sink)) return false;
        if (!run(std::string_view(held).substr(1), sink)) return false;
        if (separator_matched_ > 0) return finish(sink);
    }
    if (state_ == State::quoted)
        throw Error("default", -1,
                    "The quoted field that begins in record " + std::to_string(quote_record_) + " is never closed.");
    // The text ended right on a closing quote, so the field is complete.
    if (state_ == State::quote_in_quoted) state_ = State::after_quote;
    // Delivers a last record without a line end. After "a," the state is field_start but the
    // record is open, so its empty second field is not lost; after "a" and a line end nothing is
    // open and no extra record appears.
    if (record_open_ || state_ != State::field_start) return end_record(sink);
    return true;
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
