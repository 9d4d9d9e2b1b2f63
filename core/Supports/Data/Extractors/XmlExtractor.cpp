/*
 * Writes rows as an XML document of RECORD elements under one RECORDS root, and streams such
 * documents back as named records. On export, write_start() prepares the encoded names and
 * options, write_row() adds one record and write_end() closes the root; the three share the flag
 * that says whether the root's start tag is still open. For previews and imports, a Reader wraps
 * libxml2's text reader and read_records() walks its nodes, handing each finished record to a sink
 * that can stop the reading. encode_name() and decode_name() carry column names through XML's
 * naming rules.
 */
#include "core/Supports/Data/Extractors/XmlExtractor.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueText.hpp"
#include "core/Supports/Data/Extractors/NamedRecords.hpp"

#include <glib.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Tavrin::Verdane::Supports::Data::Extractors {

using namespace std::string_view_literals;

namespace {

constexpr const char* xsi_uri = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* xsd_uri = "http://www.w3.org/2001/XMLSchema";
constexpr const char* xml_domain = "XML";

// Turns libxml2's null results into an empty string, so callers can compare or view the result
// without a check.
const char* c(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// The characters that may begin an XML name, except the colon: it is left out because it separates
// a namespace prefix, so a colon in a column name gets escaped.
bool name_start(gunichar ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || (ch >= 0xC0 && ch <= 0xD6) ||
           (ch >= 0xD8 && ch <= 0xF6) || (ch >= 0xF8 && ch <= 0x2FF) || (ch >= 0x370 && ch <= 0x37D) ||
           (ch >= 0x37F && ch <= 0x1FFF) || (ch >= 0x200C && ch <= 0x200D) || (ch >= 0x2070 && ch <= 0x218F) ||
           (ch >= 0x2C00 && ch <= 0x2FEF) || (ch >= 0x3001 && ch <= 0xD7FF) || (ch >= 0xF900 && ch <= 0xFDCF) ||
           (ch >= 0xFDF0 && ch <= 0xFFFD) || (ch >= 0x10000 && ch <= 0xEFFFF);
}

// Digits, hyphen, dot and combining marks are allowed only after the first character, which is why
// encode_name() tells the two cases apart.
bool name_char(gunichar ch) {
    return name_start(ch) || ch == '-' || ch == '.' || (ch >= '0' && ch <= '9') || ch == 0xB7 ||
           (ch >= 0x300 && ch <= 0x36F) || (ch >= 0x203F && ch <= 0x2040);
}

// Four hex digits up to U+FFFF, eight above: a space becomes _x0020_. The longest form takes 11
// characters and its terminator, within the 16 bytes.
void append_escape(std::string& out, gunichar ch) {
    char buf[16];
    g_snprintf(buf, sizeof buf, ch > 0xFFFF ? "_x%08X_" : "_x%04X_", ch);
    out += buf;
}

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// The code point of _xHHHH_ or _xHHHHHHHH_ at `at`, and its length.
std::optional<std::pair<gunichar, std::size_t>> escape_at(std::string_view text, std::size_t at) {
    if (text.compare(at, 2, "_x") != 0) return std::nullopt;
    for (const std::size_t digits : {std::size_t{4}, std::size_t{8}}) {
        // The closing underscore is checked first, at offset 6 or 11, which also keeps the digit
        // loop inside the text.
        if (at + 2 + digits >= text.size() || text[at + 2 + digits] != '_') continue;
        gunichar ch = 0;
        bool hex = true;
        for (std::size_t i = 0; i < digits && hex; ++i) {
            const int d = hex_digit(text[at + 2 + i]);
            hex = d >= 0;
            ch = ch * 16 + static_cast<gunichar>(d);
        }
        // Surrogates and values beyond Unicode are refused, so _xD800_ stays literal text. The
        // length is the digits plus "_x" and "_": _x0041_ gives U+0041 and 7.
        if (hex && g_unichar_validate(ch)) return std::pair{ch, digits + 3};
    }
    return std::nullopt;
}

// Text XML 1.0 can carry: valid UTF-8 of the characters the standard allows.
bool xml_text(std::string_view text) {
    // Notes whether a byte outside ASCII occurred; pure ASCII text needs no UTF-8 validation after
    // the control character check.
    bool wide = false;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
        wide = wide || b >= 0x80;
    }
    if (!wide) return true;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
    // U+FFFE and U+FFFF.
    return text.find("\xEF\xBF\xBE") == std::string_view::npos && text.find("\xEF\xBF\xBF") == std::string_view::npos;
}

// Element text and attribute values escaped as libxml2's text writer did, so that files keep their
// bytes: both escape < > & " and CR; attribute values also LF and TAB, which a reader would
// otherwise normalize to spaces.
template <bool attribute>
void append_escaped(std::string& out, std::string_view text) {
    // Start of the stretch not yet copied. For "a<b" the loop appends "a" and then "&lt;", and the
    // final append adds "b"; text with nothing to escape is copied in one piece.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
        case '<': entity = "&lt;"sv; break;
        case '>': entity = "&gt;"sv; break;
        case '&': entity = "&amp;"sv; break;
        case '"': entity = "&quot;"sv; break;
        case '\r': entity = "&#13;"sv; break;
        case '\n': entity = attribute ? "&#10;"sv : ""sv; break;
        case '\t': entity = attribute ? "&#9;"sv : ""sv; break;
        default: break;
        }
        if (entity.empty()) continue;
        out.append(text.data() + run, i - run);
        out += entity;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

// A text reader over a file or a text, without network access, entity substitution or external
// DTDs; its first fatal error is kept with its place.
class Reader {
public:
    explicit Reader(const std::string& path) {
        if (path.empty()) throw Error(ErrorDomain::general, -1, "load xml document failed.");
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw Error(ErrorDomain::general, -1, "load xml document failed. \"" + path + "\": " + std::strerror(errno));
        reader_ = xmlReaderForFd(fd_, path.c_str(), nullptr, options);
        start();
    }
    explicit Reader(std::string_view text) {
        if (text.empty()) throw Error(xml_domain, -1, "The XML document is not well-formed: it is empty.");
        reader_ = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
        start();
    }
    ~Reader() {
        // The reader goes first, as it reads from the descriptor. Freeing it does not close a
        // descriptor that was passed in, so that is done here.
        if (reader_) xmlFreeTextReader(reader_);
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would free the same reader and close the same descriptor twice, and the error handler
    // holds this object's address.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    xmlTextReaderPtr get() const { return reader_; }
    // The next node; false at the end. Throws when the document is not well-formed.
    bool next() {
        // Progress is stored once every 1024 nodes to keep the cost per node low. libxml2 answers
        // a negative number when it can't tell the position, which is stored as 0.
        if (counter_ && (++nodes_ & 1023) == 0)
            counter_->store(static_cast<std::uint64_t>(std::max<long>(0, xmlTextReaderByteConsumed(reader_))));
        // 1 means a node was read, 0 the end of the document and a negative result an error.
        const int got = xmlTextReaderRead(reader_);
        if (got >= 0) return got == 1;
        if (fault_.empty()) fault_ = "the document cannot be read";
        throw Error(xml_domain, -1, "The XML document is not well-formed: " + fault_ + ".");
    }

    // Sets `counter` to the bytes of the file consumed so far, now and then.
    void count_into(std::shared_ptr<std::atomic<std::uint64_t>> counter) { counter_ = std::move(counter); }

private:
    static constexpr int options = XML_PARSE_NONET | XML_PARSE_NOWARNING;
    std::shared_ptr<std::atomic<std::uint64_t>> counter_;
    std::uint64_t nodes_ = 0;

    void start() {
        if (!reader_) throw Error(ErrorDomain::general, -1, "load xml document failed.");
        xmlTextReaderSetStructuredErrorHandler(reader_, &Reader::on_error, this);
    }
    // Called by libxml2 during a read; it only records the message, and next() throws once the
    // read has returned. The first fatal error is kept because later ones tend to follow from it.
    static void on_error(void* self, xmlErrorPtr error) {
        auto& fault = static_cast<Reader*>(self)->fault_;
        // Only what ends the reading; a namespace the document never declared does not.
        if (!error || error->level < XML_ERR_FATAL || !fault.empty()) return;
        // libxml2 ends its messages with a line break, which would split the final sentence.
        std::string message = error->message ? error->message : "unknown error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        fault = "line " + std::to_string(error->line) + ", column " + std::to_string(error->int2) + ": " + message;
    }

    int fd_ = -1;
    xmlTextReaderPtr reader_ = nullptr;
    std::string fault_;
};

// The records of the first "RECORDS" element: its "RECORD" children, their attributes and child
// elements as members.
void read_records(Reader& reader, const std::string& null_text,
                  const std::function<bool(const NamedRecord&)>& sink) {
    xmlTextReaderPtr r = reader.get();
    NamedRecord record;
    int records_depth = -1, record_depth = -1, field_depth = -1;
    bool nil = false, hex = false;
    // The attributes of the node the reader is on: xsi:nil and xsi:type are noted, others added.
    auto attributes = [&](bool add) {
        // Cleared before the early return, so a field without attributes doesn't inherit the flags
        // of the one before it.
        nil = hex = false;
        if (xmlTextReaderHasAttributes(r) != 1) return;
        for (int more = xmlTextReaderMoveToFirstAttribute(r); more == 1; more = xmlTextReaderMoveToNextAttribute(r)) {
            // Declarations such as the xmlns:xs written on binary fields are reported as
            // attributes too, and must not become members.
            if (xmlTextReaderIsNamespaceDecl(r) == 1) continue;
            const std::string_view value = c(xmlTextReaderConstValue(r));
            // Compared by namespace address, as a document may bind any prefix to it. The type's
            // own prefix is likewise ignored: "xs:hexBinary" and "hexBinary" both count.
            if (std::strcmp(c(xmlTextReaderConstNamespaceUri(r)), xsi_uri) == 0) {
                const std::string_view local = c(xmlTextReaderConstLocalName(r));
                if (local == "nil") nil = value == "true" || value == "1";
                else if (local == "type") hex = value == "hexBinary" || value.ends_with(":hexBinary");
                continue;
            }
            if (!add) continue;
            record.add_name() = XmlExtractor::decode_name(c(xmlTextReaderConstName(r)));
            // A new member starts as NULL, so a value equal to the NULL text is simply not set.
            // Without a NULL text every value is kept, the empty one included.
            if (null_text.empty() || value != null_text) record.value().assign(value);
        }
        // Back to the element itself: the callers ask next whether it is empty, and on an
        // attribute the answer would be no.
        xmlTextReaderMoveToElement(r);
    };
    while (reader.next()) {
        const int type = xmlTextReaderNodeType(r);
        const int depth = xmlTextReaderDepth(r);
        if (records_depth < 0) {
            if (type == XML_READER_TYPE_ELEMENT && std::strcmp(c(xmlTextReaderConstName(r)), "RECORDS") == 0) {
                if (xmlTextReaderIsEmptyElement(r) == 1) return;
                records_depth = depth;
            }
            continue;
        }
        if (record_depth < 0) {
            // The end of RECORDS finishes the reading; nodes after it are not visited.
            if (type == XML_READER_TYPE_END_ELEMENT && depth == records_depth) return;
            // Other elements are passed over together with their content, because only a RECORD
            // directly below RECORDS has the right name and depth.
            if (type != XML_READER_TYPE_ELEMENT || depth != records_depth + 1 ||
                std::strcmp(c(xmlTextReaderConstName(r)), "RECORD") != 0)
                continue;
            record.clear();
            attributes(true);
            if (xmlTextReaderIsEmptyElement(r) == 1) {
                // A false answer from the sink ends the whole reading, not just this record.
                if (!sink(record)) return;
                continue;
            }
            record_depth = depth;
            continue;
        }
        if (field_depth < 0) {
            if (type == XML_READER_TYPE_END_ELEMENT && depth == record_depth) {
                record_depth = -1;
                if (!sink(record)) return;
                continue;
            }
            if (type != XML_READER_TYPE_ELEMENT || depth != record_depth + 1) continue;
            record.add_name() = XmlExtractor::decode_name(c(xmlTextReaderConstName(r)));
            attributes(false);
            // Called for its effect of clearing the NULL flag: an element without content is an
            // empty string unless xsi:nil is set.
            if (!nil) record.value();
            if (xmlTextReaderIsEmptyElement(r) != 1) field_depth = depth;
            continue;
        }
        switch (type) {
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            // Text and CDATA sections arrive as separate nodes, so the value is put together piece
            // by piece. Text of nested elements joins in as well: <a>x<b>y</b></a> gives "xy".
            if (!nil) record.value() += c(xmlTextReaderConstValue(r));
            break;
        case XML_READER_TYPE_END_ELEMENT:
            // The end of a nested element is deeper than the field and doesn't finish it.
            if (depth != field_depth) break;
            field_depth = -1;
            if (nil) break;
            if (hex) {
                auto& value = record.value();
                // hexBinary text has no prefix, while the ValueText helpers are given the "0x"
                // form: 4142 is checked as 0x4142. Text that fails the check puts the whole record
                // at fault, and the sink still receives it.
                value.insert(0, "0x");
                if (Providers::Contract::ValueText::is_hex_form(value))
                    value = Providers::Contract::ValueText::hex_decode(value);
                else
                    record.set_fault("the value of \"" + record.name(record.size() - 1) + "\" is no hexBinary text");
            } else if (!null_text.empty() && record.text(record.size() - 1) == null_text) {
                // Compared only at the end tag, when the value is complete. Binary values took the
                // branch above and are never matched against the NULL text.
                record.set_null();
            }
            break;
        default: break;
        }
    }
}

} // namespace

XmlExtractor::XmlExtractor(std::string file_extension) : ImportingExtractor(std::move(file_extension)) {}

XmlExtractor::~XmlExtractor() = default;

// Characters a name can't hold at their place are escaped: "a b" becomes a_x0020_b and "1st"
// becomes _x0031_st. An empty name becomes _x_, since an element needs some name.
std::string XmlExtractor::encode_name(std::string_view name) {
    std::string out;
    if (name.empty()) return "_x_";
    const char* p = name.data();
    const char* end = p + name.size();
    bool first = true;
    while (p < end) {
        // The two negative results stand for an invalid sequence and for one cut short by the end
        // of the name; both consume a single byte.
        const gunichar ch = g_utf8_get_char_validated(p, end - p);
        if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) {
            // A byte that is no UTF-8: as the code point of its value.
            append_escape(out, static_cast<unsigned char>(*p));
            ++p;
            first = false;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        // An underscore before "x" is escaped even though it is a legal character, so that a
        // column really named _x0041_ is written as _x005F_x0041_ and reads back as itself rather
        // than as "A".
        const bool escapes_x = ch == '_' && next < end && *next == 'x';
        if (!escapes_x && (first ? name_start(ch) : name_char(ch))) out.append(p, next);
        else append_escape(out, ch);
        p = next;
        first = false;
    }
    return out;
}

std::string XmlExtractor::decode_name(std::string_view name) {
    if (name.find("_x") == std::string_view::npos) return std::string(name);
    std::string out;
    // Goes byte by byte, which is sound in UTF-8 because an underscore byte never occurs inside a
    // longer character. Decoded output is not scanned again, so an underscore from _x005F_ can't
    // begin another escape.
    for (std::size_t i = 0; i < name.size();) {
        if (const auto escape = escape_at(name, i)) {
            char buf[8];
            out.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(escape->first, buf)));
            i += escape->second;
            continue;
        }
        out += name[i++];
    }
    return out;
}

void XmlExtractor::write_start(std::string& out, const std::vector<ExportColumn>& columns) {
    names_.clear();
    shown_.clear();
    for (const auto& column : columns) {
        names_.push_back(encode_name(column.name));
        // The unencoded name is kept for error messages.
        shown_.push_back(column.name);
    }
    attributes_ = option("STORAGE") == "attribute";
    null_text_ = option("NULL_VALUE");
    row_ = 0;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RECORDS xmlns:xsi=\"";
    out += xsi_uri;
    out += '"';
    // Closed by the first record, or as an empty element when there is none.
    root_open_ = true;
}

void XmlExtractor::write_row(std::string& out, const ExportCells& cells) {
    // The first row closes the root's start tag that write_start() left open.
    if (root_open_) out += ">\n"sv;
    root_open_ = false;
    ++row_;
    out += "    <RECORD"sv;
    const std::size_t count = std::min(cells.size(), names_.size());
    if (attributes_) {
        for (std::size_t i = 0; i < count; ++i) {
            auto cell = cells[i];
            // The NULL text stands in for a NULL cell and is then escaped like any value; reading
            // with the same NULL_VALUE turns it back into NULL.
            if (!cell && !null_text_.empty()) cell = null_text_;
            // An attribute has no counterpart to xsi:nil, so a NULL is left out and the reader
            // finds no such member in the record.
            if (!cell) continue;
            // The hexBinary fallback needs a type mark on an element, which an attribute can't
            // have, so the export stops here.
            if (!xml_text(*cell))
                throw Error(xml_domain, -1,
                            "The value of column \"" + shown_[i] + "\" in row " + std::to_string(row_) +
                                " holds characters an XML attribute cannot carry; export with elements instead.");
            out += ' ';
            out += names_[i];
            out += "=\""sv;
            append_escaped<true>(out, *cell);
            out += '"';
        }
        out += "/>\n"sv;
        return;
    }
    if (count == 0) {
        out += "/>\n"sv;
        return;
    }
    out += ">\n"sv;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& name = names_[i];
        auto cell = cells[i];
        if (!cell && !null_text_.empty()) cell = null_text_;
        out += "        <"sv;
        out += name;
        // NULL and the empty string stay distinct: the first is marked with xsi:nil, whose prefix
        // the root declares, and the second is a bare empty element.
        if (!cell) {
            out += " xsi:nil=\"true\"/>\n"sv;
            continue;
        }
        if (cell->empty()) {
            out += "/>\n"sv;
            continue;
        }
        if (xml_text(*cell)) {
            out += '>';
            append_escaped<false>(out, *cell);
        } else {
            // The xs prefix is declared on the field itself, so only fields with such bytes carry
            // it. read_records() recognizes the type and decodes the digits.
            out += " xmlns:xs=\""sv;
            out += xsd_uri;
            out += "\" xsi:type=\"xs:hexBinary\">"sv;
            out += Providers::Contract::ValueText::hexadecimal(*cell);
        }
        out += "</"sv;
        out += name;
        out += ">\n"sv;
    }
    out += "    </RECORD>\n"sv;
}

void XmlExtractor::write_end(std::string& out, std::int64_t) {
    // Without rows the root's start tag is still open and becomes an empty element; otherwise the
    // root gets its end tag.
    out += root_open_ ? "/>\n" : "</RECORDS>\n";
    root_open_ = false;
}

XmlExtractor::TableModelPtr XmlExtractor::load_from_file(std::int32_t limit, const Contracts::Data::ExtractCallback&) {
    // The reader is created inside the lambda, so the file is open only while the records are
    // being read.
    return preview_records(limit, [this](const RecordSink& sink) {
        Reader reader(option("FILENAME"));
        read_records(reader, option("NULL_VALUE"), sink);
    });
}

XmlExtractor::TableModelPtr XmlExtractor::load_from_text(const std::string& text,
                                                         const Contracts::Data::ExtractCallback&) {
    return preview_records(0, [this, &text](const RecordSink& sink) {
        // The explicit view selects the constructor that parses text; a std::string would select
        // the one that opens a file of that name.
        Reader reader{std::string_view(text)};
        read_records(reader, option("NULL_VALUE"), sink);
    });
}

ImportReport XmlExtractor::import_file(const ConnectionPtr& session, const MetaModel::MetaTable& table) {
    return import_records(session, table, [this](const RecordSink& sink) {
        Reader reader(option("FILENAME"));
        // Set before reading starts, so the shared counter follows the bytes consumed while
        // records are imported. The text import has no such counter.
        reader.count_into(read_counter());
        read_records(reader, option("NULL_VALUE"), sink);
    });
}

ImportReport XmlExtractor::import_text(std::string_view text, const ConnectionPtr& session,
                                       const MetaModel::MetaTable& table) {
    // The lambda captures a view, so the caller's bytes must stay in place until the import
    // returns.
    return import_records(session, table, [this, text](const RecordSink& sink) {
        Reader reader(text);
        read_records(reader, option("NULL_VALUE"), sink);
    });
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
