// JSON and XML data files written and read back: every value of every type comes back as it went
// out (NULL apart from ''), column names that are no XML name survive, and files written elsewhere
// (members in another order, comments, CDATA, no indentation) read by name; broken documents fail
// with their reason, and an XML file cannot make the reader fetch anything.
#include "core/Supports/Data/Extractors/JsonExtractor.hpp"
#include "core/Supports/Data/Extractors/XmlExtractor.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "tests/core/Supports/Data/SampleModel.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

using namespace Tavrin::Verdane::Supports::Data::Extractors;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::TableModel;
using Tavrin::Providers::Contract::ValueObject;
using Tavrin::TestSupport::sample_model;
using Tavrin::TestSupport::SampleCell;
using namespace std::literals;

using Row = std::vector<SampleCell>;
// Compared member by member, so column order counts, and a NULL cell (no value) never equals an
// empty text.
struct Preview {
    std::vector<std::string> columns;
    std::vector<Row> rows;
    bool operator==(const Preview&) const = default;
};

// Lets a failed comparison print both tables. Texts are quoted and NULL is bare, so a cell holding
// the four letters NULL still looks different from a missing value.
std::ostream& operator<<(std::ostream& out, const Preview& p) {
    for (const auto& c : p.columns) out << '[' << c << ']';
    for (const auto& row : p.rows) {
        out << "\n ";
        for (const auto& cell : row) out << (cell ? "\"" + *cell + "\" " : "NULL ");
    }
    return out;
}

// Flattens a model into plain texts. A null model gives the same empty preview as a model without
// columns and rows, which is how cases that expect {} accept a document without records.
Preview preview_of(const std::shared_ptr<TableModel>& model) {
    Preview p;
    if (!model) return p;
    for (const auto& column : model->get_columns()) p.columns.push_back(column->get_name());
    // The names were collected first because their count bounds the inner loop.
    for (std::size_t r = 0; r < model->get_n_items(); ++r) {
        Row row;
        for (std::size_t c = 0; c < p.columns.size(); ++c) {
            const auto value = model->get_value_at(static_cast<int>(c), static_cast<int>(r));
            // An absent value object and one marked as null both end up as NULL. The null flag has
            // to be asked before to_string, or NULL and '' could no longer be told apart.
            row.push_back(value && !value->get_is_null() ? SampleCell(value->to_string()) : std::nullopt);
        }
        p.rows.push_back(std::move(row));
    }
    return p;
}

// The formats under test, each as a fresh extractor.
struct Format {
    const char* name;
    // Returns the common base, so one loop can drive all the formats. Each call makes a new
    // extractor, so options set in one test do not reach another.
    std::function<std::shared_ptr<ImportingExtractor>()> make;
};
const std::vector<Format>& formats() {
    static const std::vector<Format> all{
        {"json", [] { return JsonExtractor::create(); }},
        {"xml elements", [] { return XmlExtractor::create(); }},
        {"xml attributes",
         [] {
             auto x = XmlExtractor::create();
             // Needed for writing only: ForeignXml reads attributes with an extractor that has no
             // such option set.
             x->get_options()["STORAGE"] = "attribute";
             return x;
         }},
    };
    return all;
}

// Each name strains another rule of XML names: a blank, a leading digit, markup characters, a
// letter outside ASCII that is legal as it stands, a text that already looks like an escape, and a
// colon, which would read as a namespace prefix.
const std::vector<std::string> hostile_names{"a b", "1st", "<&\">", "caf\xC3\xA9", "_x0041_", "x:y"};

TEST(JsonXml, EveryTypeAndNameComesBackAsItWentOut) {
    // Three cells per column, since the test compares three rows. Row 0 holds no NULL on purpose:
    // attribute storage leaves a NULL out, and a column first seen in a later row would break the
    // comparison of the column order below. The s suffix keeps the zero byte inside the blob,
    // where a plain literal would end.
    const std::vector<Tavrin::TestSupport::SampleColumn> columns{
        {"money", DataType::Money, {"12345678901234567890123456789012345.123456789012345678901234567890"s, "-0.000000000000000000000000000001"s, std::nullopt}},
        {"u64", DataType::UInt64, {"18446744073709551615"s, "0"s, std::nullopt}},
        {"i64", DataType::Int64, {"-9223372036854775808"s, "7"s, std::nullopt}},
        {"double", DataType::Double, {"0.1"s, "-1.7976931348623157e+308"s, "1e-300"s}},
        {"float", DataType::Float, {"0.1"s, "3.4028235e+38"s, std::nullopt}},
        {"bool", DataType::Boolean, {"true"s, "false"s, std::nullopt}},
        {"datetime", DataType::DateTime, {"2024-02-29 23:59:59.123456"s, "0000-00-00 00:00:00"s, std::nullopt}},
        {"time", DataType::Time, {"-838:59:59"s, "838:59:59.999999"s, std::nullopt}},
        {"blob", DataType::Blob, {"a\0\xFF"s, "0x41"s, ""s}},
        {"text", DataType::String,
         {"\"quoted\" \\\" back\\slash <&> \t tab\r\nCRLF  "s, ""s, std::nullopt}},
    };
    for (const auto& format : formats()) {
        SCOPED_TRACE(format.name);
        // A copy for each format, because the extra columns differ: "control" is left out for
        // attributes.
        auto named = columns;
        for (std::size_t i = 0; i < hostile_names.size(); ++i)
            named.push_back({hostile_names[i], DataType::String, {"n"s + std::to_string(i), ""s, std::nullopt}});
        // Characters XML cannot carry: JSON escapes them, XML elements hold their bytes as hexBinary,
        // and attributes refuse them (below).
        if (std::string(format.name) != "xml attributes")
            named.push_back({"control", DataType::String, {"bell\x07 and \x01"s, " "s, "\xF0\x9F\x98\x80"s}});
        auto model = sample_model(named);
        auto extractor = format.make();
        std::string text;
        // Fatal on failure, as the text read back next would mean nothing. The result is the
        // number of rows written.
        ASSERT_EQ(extractor->export_to_text(model, text), 3);
        const auto back = preview_of(extractor->load_from_text(text));
        std::vector<std::string> names;
        for (const auto& column : named) names.push_back(column.name);
        // Reports a wrong order or name but lets the test go on. The cells are therefore looked up
        // by name below, so one misplaced column does not make all the others fail too.
        EXPECT_EQ(back.columns, names);
        ASSERT_EQ(back.rows.size(), 3u);
        for (std::size_t c = 0; c < named.size(); ++c) {
            const auto at = std::find(back.columns.begin(), back.columns.end(), named[c].name);
            ASSERT_NE(at, back.columns.end()) << named[c].name;
            const auto column = static_cast<std::size_t>(at - back.columns.begin());
            for (std::size_t r = 0; r < 3; ++r) {
                SCOPED_TRACE(testing::Message() << "column " << named[c].name << " row " << r);
                const auto& sent = model->get_value_at(static_cast<int>(c), static_cast<int>(r));
                const auto& read = back.rows[r][column];
                // Nullness is settled before any text is compared. It is fatal because a NULL on
                // one side only leaves nothing to compare.
                ASSERT_EQ(read.has_value(), !sent->get_is_null());
                if (!read) continue;
                // Truth values are read as 1 and 0 in JSON.
                if (named[c].type == DataType::Boolean && std::string(format.name) == "json")
                    EXPECT_EQ(*read, sent->to_string() == "true" ? "1" : "0");
                else EXPECT_EQ(ValueObject::factory(named[c].type, *read)->to_string(), sent->to_string());
            }
        }
    }
}

TEST(JsonXml, DocumentsAsWritten) {
    // Chosen so that the type, not the look of the text, decides the quoting: 7 is bare as Int32
    // and quoted as String. Money keeps its trailing zero (99.90), NULL is null while '' is "",
    // and infinity is quoted because JSON has no number for it.
    auto model = sample_model({{"id", DataType::Int32, {"7"s, "-12"s}},
                               {"price", DataType::Money, {"99.90"s, std::nullopt}},
                               {"name", DataType::String, {"7"s, ""s}},
                               {"gone", DataType::DbNull, {std::nullopt, std::nullopt}},
                               {"d", DataType::Double, {"inf"s, "1e+300"s}}});
    std::string text;
    JsonExtractor::create()->export_to_text(model, text);
    EXPECT_EQ(text, R"({
    "RECORDS": [
        {
            "id": 7,
            "price": 99.90,
            "name": "7",
            "gone": null,
            "d": "inf"
        },
        {
            "id": -12,
            "price": null,
            "name": "",
            "gone": null,
            "d": 1e+300
        }
    ]
}
)");
    // One row with the four cases that differ between the storages: a plain value, a name with a
    // blank beside a value with markup, a NULL, and an empty text.
    auto two = sample_model({{"id", DataType::Int32, {"1"s}}, {"na me", DataType::String, {"a<b"s}},
                             {"n", DataType::String, {std::nullopt}}, {"e", DataType::String, {""s}}});
    auto xml = XmlExtractor::create();
    xml->export_to_text(two, text);
    // NULL is marked by xsi:nil and '' is an element without content, so a reader can tell them
    // apart. The blank in "na me" is character 20 in hexadecimal, hence _x0020_.
    EXPECT_EQ(text, R"(<?xml version="1.0" encoding="UTF-8"?>
<RECORDS xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
    <RECORD>
        <id>1</id>
        <na_x0020_me>a&lt;b</na_x0020_me>
        <n xsi:nil="true"/>
        <e/>
    </RECORD>
</RECORDS>
)");
    // Options are looked up at each export, so the same extractor changes its layout from one call
    // to the next.
    xml->get_options()["STORAGE"] = "attribute";
    xml->export_to_text(two, text);
    // Here the NULL column n has no attribute at all, while the empty text is written as e="".
    EXPECT_EQ(text, R"(<?xml version="1.0" encoding="UTF-8"?>
<RECORDS xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
    <RECORD id="1" na_x0020_me="a&lt;b" e=""/>
</RECORDS>
)");
    // Escapes as files written before hold them: attributes also keep line ends and tabs.
    auto marks = sample_model({{"t", DataType::String, {"<>&\"'\r\n\tcaf\xC3\xA9"s}}});
    xml->export_to_text(marks, text);
    // An XML parser turns a literal line end or tab inside an attribute into a blank, so all three
    // go out as character references. The apostrophe stays as it is because the values stand in
    // double quotes.
    EXPECT_NE(text.find("    <RECORD t=\"&lt;&gt;&amp;&quot;'&#13;&#10;&#9;caf\xC3\xA9\"/>\n"), std::string::npos) << text;
    xml->get_options()["STORAGE"] = "";
    xml->export_to_text(marks, text);
    // In element content only the carriage return needs a reference: a parser would otherwise fold
    // CR LF into a single LF. The line feed and the tab survive literally.
    EXPECT_NE(text.find("        <t>&lt;&gt;&amp;&quot;'&#13;\n\tcaf\xC3\xA9</t>\n"), std::string::npos) << text;
    // A NULL written as a null text of the caller's reads back as NULL.
    xml->get_options()["STORAGE"] = "";
    // Applies to writing and reading alike, so the text must be read with the same option set. The
    // empty column e must still come back as '' and not as NULL.
    xml->get_options()["NULL_VALUE"] = "(null)";
    xml->export_to_text(two, text);
    EXPECT_NE(text.find("<n>(null)</n>"), std::string::npos) << text;
    EXPECT_EQ(preview_of(xml->load_from_text(text)).rows, (std::vector<Row>{{"1"s, "a<b"s, std::nullopt, ""s}}));
}

TEST(JsonXml, NamesAsXmlNames) {
    // An escape is _x, the code point in hexadecimal, and _. Four digits are used up to FFFF and
    // eight above: the bytes F3 B0 80 80 are U+F0000, giving _x000F0000_, while U+1F600 is a legal
    // name character and stays. A hyphen is legal except in first place. An underscore before an x
    // is escaped itself (_x005F_), so that decoding cannot take the name's own text for an escape.
    const std::pair<std::string, std::string> cases[] = {
        {"id", "id"},
        {"a b", "a_x0020_b"},
        {"1st", "_x0031_st"},
        {"<&\"", "_x003C__x0026__x0022_"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"_x0041_", "_x005F_x0041_"},
        {"x:y", "x_x003A_y"},
        {"a-1.b", "a-1.b"},
        {"-a", "_x002D_a"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF3\xB0\x80\x80", "_x000F0000_"},
        {"_xy", "_x005F_xy"},
    };
    // Both directions are checked, so no two of these names may share one encoded form.
    for (const auto& [name, xml] : cases) {
        EXPECT_EQ(XmlExtractor::encode_name(name), xml);
        EXPECT_EQ(XmlExtractor::decode_name(xml), name);
    }
}

// A document from another program with what reading it must give: either the table in expected or,
// when error is filled, a failure.
struct Foreign {
    const char* what;
    std::string text;
    Preview expected;
    std::string error = {}; // a part of the error's text; "" when the file reads
};

// Passes only when the outcome is of the expected kind. An unwanted failure is caught by the first
// check in the handler, since searching for an empty text always succeeds and the second check
// alone would let it through.
void check(ImportingExtractor& extractor, const Foreign& c) {
    SCOPED_TRACE(c.what);
    try {
        const auto got = preview_of(extractor.load_from_text(c.text));
        EXPECT_TRUE(c.error.empty()) << "read without the error " << c.error;
        EXPECT_EQ(got, c.expected);
    } catch (const Tavrin::Error& e) {
        EXPECT_FALSE(c.error.empty()) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
}

TEST(JsonXml, ForeignJson) {
    const Foreign cases[] = {
        {"members in another order, by name",
         R"({"RECORDS":[{"a":1,"b":"x"},{"b":"y","a":2}]})",
         {{"a", "b"}, {{"1"s, "x"s}, {"2"s, "y"s}}}},
        {"extra and missing members",
         R"({"RECORDS":[{"a":1},{"c":3,"a":2},{}]})",
         {{"a", "c"}, {{"1"s, std::nullopt}, {"2"s, "3"s}, {std::nullopt, std::nullopt}}}},
        {"numbers as they stand, null apart from the empty text",
         R"({"RECORDS":[{"f":0.1,"big":123456789012345678901234567890,"e":1E-7,"n":null,"s":"","neg":-5}]})",
         {{"f", "big", "e", "n", "s", "neg"},
          {{"0.1"s, "123456789012345678901234567890"s, "1E-7"s, std::nullopt, ""s, "-5"s}}}},
        {"strings decoded exactly",
         R"({"RECORDS":[{"s":"a\\\"b\u00e9\ud83d\ude00\n"}]})",
         {{"s"}, {{"a\\\"b\xC3\xA9\xF0\x9F\x98\x80\n"s}}}},
        {"nested values as their JSON, truth values as 1 and 0",
         R"({"RECORDS":[{"o":{"k":[1,"s",null,true,{}]},"a":[],"t":true,"f":false}]})",
         {{"o", "a", "t", "f"}, {{R"({"k":[1,"s",null,true,{}]})"s, "[]"s, "1"s, "0"s}}}},
        {"other members of the root passed over",
         R"({"meta":{"RECORDS":5},"list":[[1]],"RECORDS":[{"a":1}],"after":{}})",
         {{"a"}, {{"1"s}}}},
        {"an element that is no object is left out", R"({"RECORDS":[1,[2],{"a":3}]})", {{"a"}, {{"3"s}}}},
        {"no records", R"({"RECORDS":[]})", {}},
        {"a byte-order mark", "\xEF\xBB\xBF{\"RECORDS\":[{\"a\":\"b\"}]}", {{"a"}, {{"b"s}}}},
        {"a number out of range", R"({"RECORDS":[{"a":1e400}]})", {}, "number overflow"},
        {"a root array", R"([{"a":1}])", {}, "invalid json format: root object not exist."},
        {"an empty file", "", {}, "invalid json format: root object not exist."},
        {"no RECORDS", R"({"records":[]})", {}, "invalid json format: RECORDS member not exist."},
        {"RECORDS no array", R"({"RECORDS":{"a":1}})", {}, "invalid json format: object array not exist."},
        {"RECORDS null", R"({"RECORDS":null})", {}, "invalid json format: object array not exist."},
        {"truncated", "{\"RECORDS\":[\n{\"a\":1},\n{\"a\":", {}, "line 3"},
        {"not UTF-8", "{\"RECORDS\":[{\"a\":\"\xFF\"}]}", {}, "invalid json"},
    };
    auto extractor = JsonExtractor::create();
    for (const auto& c : cases) check(*extractor, c);
}

TEST(JsonXml, ForeignXml) {
    // A value is all the text and CDATA of its element joined, with comments dropped:
    // <![CDATA[<&>]]> &amp;&#233; becomes "<&> &é", and a value of two blanks stays two blanks.
    // Only a RECORD directly under RECORDS counts, so the one inside meta is passed over. Another
    // root element gives no table instead of an error, unlike JSON without its RECORDS member.
    const Foreign cases[] = {
        {"unindented", "<RECORDS><RECORD><a>1</a><b>x</b></RECORD><RECORD><b>y</b><a>2</a></RECORD></RECORDS>",
         {{"a", "b"}, {{"1"s, "x"s}, {"2"s, "y"s}}}},
        {"comments, CDATA, references and blanks kept inside values",
         "<?xml version=\"1.0\"?>\n<!-- made elsewhere -->\n<RECORDS>\n  <!-- one -->\n  <RECORD>\n"
         "    <a><![CDATA[<&>]]> &amp;&#233;<!-- in --></a>\n    <b>  </b>\n  </RECORD>\n</RECORDS>\n",
         {{"a", "b"}, {{"<&> &\xC3\xA9"s, "  "s}}}},
        {"attributes, and NULL as an absent attribute", "<RECORDS><RECORD a=\"1\" b=\"\"/><RECORD b=\"&#10;\"/></RECORDS>",
         {{"a", "b"}, {{"1"s, ""s}, {std::nullopt, "\n"s}}}},
        {"nil, empty and escaped names",
         "<RECORDS xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><RECORD><n xsi:nil=\"true\"/><e/>"
         "<e2></e2><_x0031_st>v</_x0031_st></RECORD></RECORDS>",
         {{"n", "e", "e2", "1st"}, {{std::nullopt, ""s, ""s, "v"s}}}},
        {"other elements passed over",
         "<RECORDS><meta><RECORD><a>no</a></RECORD></meta><RECORD><a>yes</a></RECORD></RECORDS>",
         {{"a"}, {{"yes"s}}}},
        {"no RECORDS", "<rows><RECORD><a>1</a></RECORD></rows>", {}},
        {"an empty RECORDS", "<RECORDS/>", {}},
        {"truncated", "<RECORDS>\n<RECORD>\n<a>1</a>\n<b>", {}, "line 4"},
        {"not well-formed", "<RECORDS><RECORD><a>1</b></RECORD></RECORDS>", {}, "not well-formed"},
        {"an empty text", "", {}, "empty"},
        {"undeclared namespaces read as plain names", "<RECORDS><RECORD p:a=\"1\"><q:b>2</q:b></RECORD></RECORDS>",
         {{"p:a", "q:b"}, {{"1"s, "2"s}}}},
    };
    // One extractor reads all the cases, so the last one, which follows three failures, also shows
    // that a failed read leaves nothing behind.
    auto extractor = XmlExtractor::create();
    for (const auto& c : cases) check(*extractor, c);
}

TEST(JsonXml, XmlEntitiesFetchNothing) {
    Tavrin::TestSupport::TempDir dir;
    const auto secret = dir.path / "secret.txt";
    Tavrin::TestSupport::write_file(secret, "SECRET");
    const auto dtd = dir.path / "outer.dtd";
    // The DTD only declares an entity that points at the secret file, so the last two documents
    // would need two fetches to reach it: the DTD, then the file.
    Tavrin::TestSupport::write_file(dtd, "<!ENTITY inner SYSTEM \"file://" + secret.string() + "\">");
    // Four ways to name something outside the document: an entity on a file, an entity on a web
    // address, an external DTD, and a parameter entity that pulls in the same DTD.
    const std::string documents[] = {
        "<!DOCTYPE RECORDS [<!ENTITY f SYSTEM \"file://" + secret.string() + "\">]>"
        "<RECORDS><RECORD><a>x&f;y</a></RECORD></RECORDS>",
        "<!DOCTYPE RECORDS [<!ENTITY h SYSTEM \"http://127.0.0.1:9/secret\">]>"
        "<RECORDS><RECORD><a>x&h;y</a></RECORD></RECORDS>",
        "<!DOCTYPE RECORDS SYSTEM \"file://" + dtd.string() + "\"><RECORDS><RECORD><a>x&inner;y</a></RECORD></RECORDS>",
        "<!DOCTYPE RECORDS [<!ENTITY % p SYSTEM \"file://" + dtd.string() + "\"> %p;]>"
        "<RECORDS><RECORD><a>x&inner;y</a></RECORD></RECORDS>",
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document);
        auto extractor = XmlExtractor::create();
        try {
            const auto got = preview_of(extractor->load_from_text(document));
            // Checked before the first row is indexed. A reader that accepts the document must
            // drop the reference and keep the text on both sides of it, giving "xy".
            ASSERT_EQ(got.rows.size(), 1u);
            EXPECT_EQ(got.rows[0][0], "xy"s);
        } catch (const Tavrin::Error& e) {
            // Refusing the document is as good as reading it without the entity.
            EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos);
        }
    }
}

TEST(JsonXml, FilesReplacedWholeAndPreviewsReadOnlyTheirStart) {
    Tavrin::TestSupport::TempDir dir;
    auto empty = sample_model({{"id", DataType::Int32, {}}});
    auto rows = sample_model({{"id", DataType::Int32, {"1"s, "2"s}}});
    for (const auto& format : formats()) {
        SCOPED_TRACE(format.name);
        const auto target = dir.path / "out";
        // The old content must be gone after the export, so that what is read back can only come
        // from the new one.
        Tavrin::TestSupport::write_file(target, "old");
        auto extractor = format.make();
        // load_from_file takes its path from this option, while export_to_file is given one. Both
        // must name the same file here.
        extractor->get_options()["FILENAME"] = target.string();
        // No rows: the empty document, which reads as no model.
        EXPECT_EQ(extractor->export_to_file(empty, target.string()), 0);
        EXPECT_EQ(extractor->load_from_file(0), nullptr);
        EXPECT_EQ(extractor->export_to_file(rows, target.string()), 2);
        // A limit of 0 means no limit: both rows come back.
        EXPECT_EQ(preview_of(extractor->load_from_file(0)).rows, (std::vector<Row>{{"1"s}, {"2"s}}));
        // The target is the only entry in the directory, so writing leaves no helper file beside
        // it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);

        // A preview stops at its limit: what follows, broken here, is never read.
        std::string text;
        std::vector<SampleCell> many;
        for (int i = 0; i < 1000; ++i) many.push_back(std::to_string(i));
        extractor->export_to_text(sample_model({{"n", DataType::Int32, many}}), text);
        // Cutting a quarter off 1000 rows leaves about 750 whole ones and a broken end. That is
        // well past the 500 asked for below, so the preview stops before it reaches the break.
        text.resize(text.size() * 3 / 4);
        Tavrin::TestSupport::write_file(target, text);
        EXPECT_EQ(extractor->load_from_file(500)->get_n_items(), 500u);
        // Shows that the file really is broken: the same read without a limit runs into the cut
        // and fails.
        EXPECT_THROW(extractor->load_from_file(0), Tavrin::Error);
    }
    auto missing = XmlExtractor::create();
    missing->get_options()["FILENAME"] = (dir.path / "none.xml").string();
    EXPECT_THROW(missing->load_from_file(0), Tavrin::Error);
}

TEST(JsonXml, XmlAttributesRefuseWhatXmlCannotCarry) {
    // XML 1.0 has no way to write character 7, not even as a reference, and an attribute has no
    // place for a type mark such as hexBinary. The export must fail instead of silently losing the
    // character.
    auto model = sample_model({{"s", DataType::String, {"bell\x07"s}}});
    auto xml = XmlExtractor::create();
    xml->get_options()["STORAGE"] = "attribute";
    std::string text;
    EXPECT_THROW(xml->export_to_text(model, text), Tavrin::Error);
}

} // namespace
