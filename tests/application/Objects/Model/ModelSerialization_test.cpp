// The model document: exact round trips of every node kind, the documents the reader must accept
// or refuse, and hostile documents that must load without a crash, a hang or a blocked main loop.
#include "application/Objects/Model/Serialization.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaTable.hpp"
#include "tests/application/Objects/Model/ModelDocument.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TempDir.hpp"

#include <gdkmm/pixbuf.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ModelSerializationTest {

using namespace Tavrin::Model;
using Json = nlohmann::ordered_json;
namespace TS = Tavrin::TestSupport;

namespace {

// A 3 x 2 picture file.
std::string write_picture(const TS::TempDir& dir) {
    // The picture has no alpha channel, so the last byte of the fill colour is ignored. Width and
    // height differ, so a mix-up of the two would show in the size checks.
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 3, 2);
    pixbuf->fill(0x336699ff);
    const std::string path = (dir.path / "picture.png").string();
    pixbuf->save(path, "png");
    return path;
}

// Settled means that no image is still loading, whether its picture arrived or failed. Nodes of
// other classes don't count, and an empty list is settled at once.
bool pictures_settled(const NodeList& nodes) {
    for (const auto& node : nodes) {
        if (auto* image = dynamic_cast<Image*>(node.get()); image && image->is_loading()) return false;
    }
    return true;
}

// The std::string constructor can repeat only a single character; nested objects need a longer
// piece repeated.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Errors pass through to the caller. The default point of 0, 0 leaves the nodes where the document
// puts them.
NodeList read_text(TS::TestCanvas& canvas, const std::string& text, double x = 0, double y = 0) {
    NodeList nodes;
    Serialization::load_from_text(nodes, &canvas, text, x, y);
    return nodes;
}

} // namespace

// Saves, loads and saves again, then compares the two files. The nodes are also compared in
// memory, since a value that the writer left out would be missing from both files and go
// unnoticed.
TEST(ModelSerialization, EveryKindSurvivesSaveLoadSaveByteForByte) {
    TS::TempDir dir;
    TS::TestCanvas canvas;
    const std::string picture = write_picture(dir);
    auto nodes = TS::every_kind(&canvas, picture);
    // Pictures are loaded in the background while the main loop runs. The test waits here and
    // again after the load, so that neither save meets an image that is still loading.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(nodes); }));

    const std::string path = (dir.path / "content.json").string();
    Serialization::save(nodes, path);
    NodeList loaded;
    Serialization::load(loaded, &canvas, path);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(loaded); }));
    const std::string again = (dir.path / "again.json").string();
    Serialization::save(loaded, again);
    EXPECT_EQ(Glib::file_get_contents(again), Glib::file_get_contents(path));
    // The text form is checked as well as the file, because the two are laid out with different
    // indents.
    EXPECT_EQ(Serialization::save_as_text(loaded), Serialization::save_as_text(nodes));

    // An ASSERT, since the loop below indexes both lists by the same number.
    ASSERT_EQ(loaded.size(), nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i]->type_name(), nodes[i]->type_name());
        EXPECT_EQ(loaded[i]->get_id(), nodes[i]->get_id());
        EXPECT_EQ(loaded[i]->get_mode(), nodes[i]->get_mode());
        EXPECT_EQ(loaded[i]->get_width(), nodes[i]->get_width());
        EXPECT_EQ(loaded[i]->get_style().get_font_size(), nodes[i]->get_style().get_font_size());
        EXPECT_EQ(loaded[i]->get_style().get_fill_color_text(), nodes[i]->get_style().get_fill_color_text());
    }
    // The fixed positions rely on the order of every_kind, which has the table at 1 and the image
    // at 5.
    auto* table = dynamic_cast<Table*>(loaded[1].get());
    ASSERT_TRUE(table && table->get_meta());
    // The loaded table has metadata of its own, so the contents are compared and not the pointers.
    EXPECT_EQ(Tavrin::Verdane::MetaModel::to_data(*table->get_meta()),
              Tavrin::Verdane::MetaModel::to_data(*dynamic_cast<Table*>(nodes[1].get())->get_meta()));
    auto* image = dynamic_cast<Image*>(loaded[5].get());
    ASSERT_TRUE(image && image->get_pixbuf());
    // Reset gives the image the size of its picture, so 3 x 2 shows that the pixels were read
    // again from the file and not just the stored box.
    image->reset();
    EXPECT_EQ(image->get_width(), 3);
    EXPECT_EQ(image->get_height(), 2);
}

// The document is parsed into ordered_json, which keeps members in the order of the text. The
// default json type sorts them by name and would hide a change of order.
TEST(ModelSerialization, NodeObjectsHaveTheirMembersInOrderAndNoAddresses) {
    TS::TestCanvas canvas;
    auto nodes = TS::every_kind(&canvas, "");
    const Json document = Json::parse(Serialization::save_as_text(nodes));
    EXPECT_EQ(document.begin().key(), "version");
    EXPECT_EQ(document["version"], "1.4.2.261130");
    struct Case {
        std::size_t index;
        std::vector<std::string> tail; // the members after the node's thirteen
    };
    // The index is a position in the list of every_kind, not a kind number.
    const Case cases[] = {
        {0, {}},
        {1, {"schema", "meta", "table"}},
        {2, {"schema", "meta", "view"}},
        {3, {"arrow-begin", "arrow-end", "schema", "field-source", "field-target", "entity-source", "entity-target",
             "points"}},
        {4, {"text"}},
        {5, {"filename", "pixbuf"}},
        {8, {"arrow-begin", "arrow-end", "points"}},
        {11, {}},
    };
    // The members common to all kinds come first, and those of the kind follow. What is expected
    // is this head with the row's tail appended.
    const std::vector<std::string> head = {"id",     "style", "kind",  "mode",   "name",   "comment", "zindex",
                                           "left",   "top",   "width", "height", "folded", "loaded"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const Json& node = document["nodes"][c.index];
        std::vector<std::string> members;
        for (const auto& [name, value] : node.items()) members.push_back(name);
        auto expected = head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(members, expected);
        EXPECT_TRUE(node["style"].is_object());
    }
    // Metadata and picture are written here as bare class names. The text therefore doesn't change
    // with where the objects lie in memory, which the comparison of two saves at the end depends
    // on.
    EXPECT_EQ(document["nodes"][1]["meta"], "TavrinVerdaneMetaModelMetaTable");
    EXPECT_EQ(document["nodes"][2]["meta"], "TavrinVerdaneMetaModelMetaView");
    EXPECT_EQ(document["nodes"][5]["pixbuf"], "GdkPixbuf");
    // A point is written as x,y and a blank separates one point from the next.
    EXPECT_EQ(document["nodes"][3]["points"], "11,20 300,100");
    EXPECT_EQ(document["nodes"][3]["style"]["line_dash"], "8,3");
    EXPECT_EQ(document["nodes"][3]["style"]["fill_color"], "#19334c1d");
    // One diagram saves to the same bytes every time.
    EXPECT_EQ(Serialization::save_as_text(nodes), Serialization::save_as_text(nodes));
}

// A row with a failure text must throw, and a row without one must load. Either way the list of
// nodes is compared afterwards, so a refusal must also leave it empty.
TEST(ModelSerialization, DocumentsTheReaderAcceptsAndRefuses) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::pair<int, std::string>> nodes; // kind and name of each node read
        const char* failure;                            // message of the refusal, if any
    };
    // A kind of 1.9 is cut to 1. The value 4294967298 is 2 to the 32nd plus 2, and it comes out as
    // 2, its low 32 bits. A node without a kind gets 0, as "b" does in the array named "more".
    const Case cases[] = {
        {"no nodes; the version is not compared", R"({"version": "0", "nodes": []})", {}, nullptr},
        {"every array of the root", R"({"nodes": [{"kind": 4, "name": "a"}], "version": "x", "more": [{"name": "b"}]})",
         {{4, "a"}, {0, "b"}}, nullptr},
        {"elements that are no objects are skipped", R"({"nodes": [1, "two", null, [], {"kind": 11}]})", {{11, ""}},
         nullptr},
        // Kinds read as every integer property is: what is no number, or too large a one, is 0.
        {"kinds of other types", R"({"nodes": [{"kind": "table"}, {"kind": 1e300}, {"kind": 1.9}, {"kind": 4294967298}]})",
         {{0, ""}, {0, ""}, {1, ""}, {2, ""}}, nullptr},
        {"a root array", R"([{"kind": 1}])", {}, "Load and get root object failed."},
        {"a root text", R"("nodes")", {}, "Load and get root object failed."},
        {"an empty file", "", {}, "Load and get root object failed."},
        {"blanks only", " \n\t", {}, "Load and get root object failed."},
    };
    TS::TestCanvas canvas;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NodeList nodes;
        try {
            Serialization::load_from_text(nodes, &canvas, c.text, 0, 0);
            // Reached only when nothing was thrown, so this catches a document that was read
            // although the row expects a refusal.
            EXPECT_EQ(c.failure, nullptr);
        } catch (const Tavrin::Error& e) {
            ASSERT_NE(c.failure, nullptr) << e.what();
            // An empty or blank text is reported as a missing root object, with the same message
            // and code as a root of the wrong type, not as a parse error.
            EXPECT_EQ(e.message(), c.failure);
            EXPECT_EQ(e.code(), 24);
        }
        // Checked before the loop, which indexes the nodes read and the nodes expected together.
        ASSERT_EQ(nodes.size(), c.nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(int(nodes[i]->get_kind()), c.nodes[i].first);
            EXPECT_EQ(nodes[i]->get_name(), c.nodes[i].second);
            // The class always is the one the kind names.
            EXPECT_EQ(nodes[i]->type_name(), factory_model(nodes[i]->get_kind())->type_name());
        }
    }
    NodeList nodes;
    // A document cut short and a file that doesn't exist both arrive as Tavrin::Error, and neither
    // adds a node to the list.
    EXPECT_THROW(Serialization::load_from_text(nodes, &canvas, "{\"nodes\": [", 0, 0), Tavrin::Error);
    EXPECT_THROW(Serialization::load(nodes, &canvas, "/nonexistent/content.json"), Tavrin::Error);
    EXPECT_TRUE(nodes.empty());
}

// The expected message and number are taken from the library at run time, so the test compares the
// reader with the library actually in use and not with a copied text.
TEST(ModelSerialization, DamagedDocumentsFailWithTheLibrarysMessage) {
    // The library's own message and number for each fault (the reader's fast path leaves every
    // fault to the library); nothing is read from a document that does not parse.
    const std::string nul(1, '\0');
    // The NUL is joined in as a std::string of its own, because a plain literal would end at that
    // character when it is turned into a string.
    const std::string cases[] = {
        R"({"nodes": [{"kind": 4, "name": "a"}, {"kind": 4, "na)",        // truncated
        R"({"nodes": [{"kind": 4, "name": "a\qb"}]})",                    // bad escape
        R"({"nodes": [{"kind": 4, "name": "\ud83d"}]})",                  // lone high surrogate
        R"({"nodes": [{"kind": 4, "name": "\ude00\ud83d"}]})",            // lone low surrogate
        R"({"nodes": [{"kind": 4, "name": "a)" + nul + R"(b"}]})",       // NUL in a text
        R"({"nodes": [{"kind": 4})" + nul + "]}",                           // NUL between values
        "{\"nodes\": [{\"name\": \"\xc3\x28\"}]}",                        // no UTF-8
        "{\"nodes\": [{\"x\": " + std::string(100000, '[') + "]}",          // deep and not closed
        R"({"nodes": [{"kind": 4, "left": 1e400}]})",                     // too large a number
        R"({"nodes": [{"kind": 4, "left": 01}]})",                        // leading zero
        R"({"nodes": [{"kind": 4,}]})",                                    // trailing comma
        R"({"nodes": []} {})",                                             // more after the root
    };
    TS::TestCanvas canvas;
    for (const auto& text : cases) {
        // Only the start of the text goes into the trace, since one of the cases is over 100000
        // characters long.
        SCOPED_TRACE(text.substr(0, 60));
        std::string message;
        int code = 0;
        try {
            const Json tree = Json::parse(text);
            // Guards the table itself: a text that the library accepts has no error to compare
            // with, so the test ends here.
            FAIL() << "the library reads it: " << tree.dump();
        } catch (const Json::exception& e) {
            message = e.what();
            code = e.id;
        }
        NodeList nodes;
        try {
            Serialization::load_from_text(nodes, &canvas, text, 0, 0);
            ADD_FAILURE() << "read";
        } catch (const Tavrin::Error& e) {
            // The error carries the library's own exception number as its code, under the domain
            // "json".
            EXPECT_EQ(e.domain(), "json");
            EXPECT_EQ(e.code(), code);
            EXPECT_EQ(e.message(), message);
        }
        // In the first row a whole note stands before the cut, and still no node may appear:
        // load_from_text adds all of a document's nodes or none.
        EXPECT_TRUE(nodes.empty());
    }
}

// These texts are all valid JSON, so each must give its nodes without an error.
TEST(ModelSerialization, RareButValidFormsReadAsBefore) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<int, std::string>> nodes; // kind and name of each node read
    };
    // In the first row the name "b" replaces "a" in the first node, and the second array called
    // "nodes" adds its node after the first array's. The deep rows put a name after 100000 nested
    // levels, so the reader has to get past the deep value and go on with the same node.
    const Case cases[] = {
        // As the library's reader: a name given twice keeps its first place and the last value,
        // and every array of the root is read, one named twice too.
        {"names twice", R"({"nodes": [{"name": "a", "kind": 4, "name": "b"}], "nodes": [{"kind": 7, "name": "c"}]})",
         {{4, "b"}, {7, "c"}}},
        {"a byte-order mark", "\xef\xbb\xbf{\"nodes\": [{\"kind\": 4, \"name\": \"bom\"}]}", {{4, "bom"}}},
        {"escapes", R"({"nodes": [{"kind": 4, "name": "\u0000\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t"}]})",
         {{4, std::string(1, '\0') + "\xc3\xa9\xf0\x9f\x98\x80\"\\/\b\f\n\r\t"}}},
        // A member after a deep value once made the node's members copy it, recursively, as
        // their vector grew: the stack ran out.
        {"deep values", "{\"nodes\": [{\"kind\": 4, \"x\": " + std::string(100000, '[') + std::string(100000, ']') +
                            ", \"name\": \"deep\"}]}",
         {{4, "deep"}}},
        {"deep objects", "{\"nodes\": [{\"kind\": 4, \"x\": " + repeated("{\"a\": ", 100000) + "1" +
                             std::string(100000, '}') + ", \"name\": \"deep\"}]}",
         {{4, "deep"}}},
        {"numbers beyond 64 bits and beyond a double", R"({"nodes": [{"kind": 4, "left": 1e-400, "top": 18446744073709551616,
             "width": -9223372036854775809, "height": 123456789012345678901234567890, "name": "n"}]})",
         {{4, "n"}}},
    };
    TS::TestCanvas canvas;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto nodes = read_text(canvas, c.text);
        ASSERT_EQ(nodes.size(), c.nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(int(nodes[i]->get_kind()), c.nodes[i].first);
            EXPECT_EQ(nodes[i]->get_name(), c.nodes[i].second);
        }
    }
    // Uses the row of large numbers by its position, 5, so a row added before it has to change
    // this index.
    const auto numbers = read_text(canvas, cases[5].text);
    // 1e-400 is smaller than the smallest double and becomes 0, not an error, unlike 1e400 in the
    // damaged documents.
    EXPECT_EQ(numbers[0]->get_left(), 0);
    // This is 2 to the 64th, one more than an unsigned 64-bit integer holds, so the value must be
    // read as a double. It is compared with the same literal, which the compiler rounds in the
    // same way.
    EXPECT_EQ(numbers[0]->get_top(), 18446744073709551616.0);
    EXPECT_EQ(numbers[0]->get_width(), -9223372036854775809.0);
    EXPECT_EQ(numbers[0]->get_height(), 123456789012345678901234567890.0);
}

TEST(ModelSerialization, NamesGivenTwiceKeepTheirFirstPlaceAndLastValueAtEveryDepth) {
    // The reader compares a name with those before it only when one like it came before: names
    // alike in length and letters, at each depth, in objects one after the other.
    struct Case {
        const char* text;
        const char* element; // as the library's own reader makes it
    };
    // In the first row "ab" and "ba" have the same length and letters but must stay two members,
    // while the second "ab" puts 3 in the first one's place. In the second row the whole later
    // object replaces the earlier one, so "b" is gone. The third repeats names across sibling
    // objects, where they must not be taken for repeats.
    const Case cases[] = {
        {R"({"nodes": [{"ab": 1, "ba": 2, "ab": 3}]})", R"({"ab": 3, "ba": 2})"},
        {R"({"nodes": [{"s": {"a": 1, "b": {"a": 5, "c": 0, "a": 6}, "a": 2}, "s": {"a": 7}}]})",
         R"({"s": {"a": 7}})"},
        {R"({"nodes": [{"s": {"x": 1, "xy": 2, "x": 3}, "t": {"x": 4, "xy": 5}, "u": [{"x": 6}, {"x": 7, "x": 8}]}]})",
         R"({"s": {"x": 3, "xy": 2}, "t": {"x": 4, "xy": 5}, "u": [{"x": 6}, {"x": 8}]})"},
        {R"({"nodes": [{"": 1, "a": 2, "": 3}]})", R"({"": 3, "a": 2})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto elements = Serialization::read_elements(c.text);
        ASSERT_EQ(elements.size(), 1u);
        // The dumps are compared as text, so the order of the members counts as well as their
        // values.
        EXPECT_EQ(elements[0].dump(), Json::parse(c.element).dump());
        // The same text goes through the library too, which also checks the expectation written by
        // hand above.
        EXPECT_EQ(elements[0].dump(), Json::parse(c.text)["nodes"][0].dump()) << "as the library reads it";
    }
}

// Checks that the callback gets each element a single time and in document order, even when the
// reading has to start over halfway.
TEST(ModelSerialization, EachElementIsHandedOverOnceBeforeAFault) {
    // A number only the library converts (1e-400) sends the reading back to the library from the
    // start: the elements handed over before it are not handed over again.
    struct Case {
        const char* text;
        std::vector<int> kinds; // of the elements handed over, in order
        bool fails;
    };
    // In the first row element 1 has been handed over when 1e-400 turns up. The library reads from
    // the start, 1 is passed over, and 2, 3 and 4 follow. The third row does the same and then
    // meets the cut end, so 1, 2 and 3 are handed over before the error.
    const Case cases[] = {
        {R"({"nodes": [{"kind": 1}, {"kind": 2, "left": 1e-400}, {"kind": 3}], "more": [{"kind": 4}]})", {1, 2, 3, 4}, false},
        {R"({"nodes": [{"kind": 1}, {"kind": 2}, {"kind": 3, "name": "\x"}]})", {1, 2}, true},
        {R"({"nodes": [{"kind": 1}, {"kind": 2, "left": 1e-400}, {"kind": 3}, {)", {1, 2, 3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> kinds;
        bool failed = false;
        try {
            // The callback runs before the rest of the document has been checked. A caller that
            // wants all or nothing must hold the elements back until each_element returns.
            Serialization::each_element(c.text, [&](Json& element) { kinds.push_back(element["kind"].get<int>()); });
        } catch (const Tavrin::Error&) {
            failed = true;
        }
        // Checked after a failure as well: elements handed over before the fault are not taken
        // back.
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(failed, c.fails);
    }
}

TEST(ModelSerialization, MissingMembersKeepWhatInitializeAndTheConstructorGave) {
    TS::TestCanvas canvas;
    // The nodes are looked up below by their position in this text: 0 is a plain node, 1 a text, 2
    // to 4 are tables and 5 and 6 are views.
    auto nodes = read_text(canvas, R"({"nodes": [{"name": "x"}, {"kind": 7}, {"kind": 1}, {"kind": 1, "table": null},
                                                {"kind": 1, "table": "TavrinVerdaneMetaModelMetaTable"},
                                                {"kind": 2, "view": [1]}, {"kind": 2}]})");
    ASSERT_EQ(nodes.size(), 7u);
    // A node made without initialize sits at 0, so the -1 shows that the loader initializes each
    // node before it reads the members.
    EXPECT_EQ(nodes[0]->get_left(), -1);
    EXPECT_EQ(nodes[0]->get_top(), -1);
    EXPECT_EQ(nodes[0]->get_width(), 200);
    EXPECT_EQ(nodes[0]->get_height(), 230);
    // The box of 120 and the font of 50 belong to kind 7. A missing member must not bring back the
    // values of a plain node.
    EXPECT_EQ(nodes[1]->get_width(), 120);
    EXPECT_EQ(nodes[1]->get_style().get_font_size(), 50);
    EXPECT_EQ(nodes[1]->get_zindex(), 50);
    // A table without its member keeps its empty metadata; null or anything else leaves none.
    EXPECT_TRUE(dynamic_cast<Table&>(*nodes[2]).get_meta());
    // A member that is null is not the same as a missing one: null takes the metadata away, and so
    // does a text or an array in its place.
    EXPECT_FALSE(dynamic_cast<Table&>(*nodes[3]).get_meta());
    EXPECT_FALSE(dynamic_cast<Table&>(*nodes[4]).get_meta());
    EXPECT_FALSE(dynamic_cast<View&>(*nodes[5]).get_meta());
    EXPECT_TRUE(dynamic_cast<View&>(*nodes[6]).get_meta());
    // A node without metadata writes null and reads back the same.
    const std::string text = Serialization::save_as_text({nodes[3]});
    EXPECT_TRUE(Json::parse(text)["nodes"][0]["table"].is_null());
    auto again = read_text(canvas, text);
    EXPECT_FALSE(dynamic_cast<Table&>(*again[0]).get_meta());
    EXPECT_EQ(Serialization::save_as_text(again), text);
    // Without metadata there is no column list at all and the pointer is null, so callers must
    // test it before use. An entity made on its own returns an empty list instead.
    EXPECT_EQ(dynamic_cast<Table&>(*again[0]).get_columns(), nullptr);
}

// All pasted nodes move by one offset, which brings the smallest left to x and the smallest top to
// y. Their places relative to each other stay as they were. A coordinate of 0 means no move along
// that axis.
TEST(ModelSerialization, PastedNodesMoveTogetherToThePoint) {
    TS::TestCanvas canvas;
    const char* text = R"({"nodes": [{"left": 100, "top": 60}, {"left": 150, "top": 40}]})";
    struct Case {
        double x, y;
        std::vector<std::pair<double, double>> places;
    };
    // With x = 300 the smallest left is 100, so both nodes move by 200, to 300 and 350, and the
    // tops stay. With y = 10 the smallest top is 40, so the tops move by -30, to 30 and 10. In the
    // last row the offsets are -150 and -90.
    const Case cases[] = {
        {300, 0, {{300, 60}, {350, 40}}},
        {0, 10, {{100, 30}, {150, 10}}},
        {0, 0, {{100, 60}, {150, 40}}},
        {-50, -50, {{-50, -30}, {0, -50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        // The node already in the list sits at left 0. If it counted towards the smallest left,
        // the first row would move by 300 and not by 200.
        NodeList nodes{std::make_shared<Node>()}; // what the diagram held stays, unmoved
        Serialization::load_from_text(nodes, &canvas, text, c.x, c.y);
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_EQ(nodes[0]->get_left(), 0);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(nodes[i + 1]->get_left(), c.places[i].first);
            EXPECT_EQ(nodes[i + 1]->get_top(), c.places[i].second);
        }
    }
}

// Each document must load without an exception and then save to a text that reads back the same.
// The values need not survive as given; what is required is that they settle after the first load.
TEST(ModelSerialization, HostileDocumentsLoadAndSaveAgain) {
    TS::TempDir dir;
    const std::string fifo = (dir.path / "fifo").string();
    // Opening a fifo for reading waits until some process opens it for writing, and none does
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = (dir.path / "large.png").string();
    {
        // Creates the empty file, because truncate works only on one that exists. The block closes
        // the stream before the size is changed.
        std::ofstream out(large);
    }
    // Grows the file to one byte over 50 MiB without writing that much data.
    ASSERT_EQ(truncate(large.c_str(), 50 * 1024 * 1024 + 1), 0);
    const std::string garbage = (dir.path / "garbage.png").string();
    Glib::file_set_contents(garbage, "not a picture");

    // The element is an array and not an object, so it is skipped and the document gives no node,
    // but the reader still has to pass through all its levels.
    std::string deep = "{\"nodes\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}";
    // The rows cover style numbers at the ends of int, coordinates near the limit of a double,
    // broken lists of points and dashes, paths that lead to no usable picture, and members of the
    // wrong type.
    const std::string hostile[] = {
        R"({"nodes": [{"kind": 7, "style": {"font_size": 2147483647, "padding": -2147483648, "line_width": 2147483647}}]})",
        R"({"nodes": [{"kind": 1, "left": 1e300, "top": -1e300, "width": 1e308, "height": -1e308}]})",
        R"({"nodes": [{"kind": 8, "style": {"line_dash": "-3,4"}, "points": "1,2 99999999999999999999,-5 ,, x"}]})",
        R"({"nodes": [{"kind": 5, "filename": ")" + fifo + R"("}]})",
        R"({"nodes": [{"kind": 5, "filename": "/dev/zero"}, {"kind": 5, "filename": "/dev/tty"}]})",
        R"({"nodes": [{"kind": 5, "filename": ")" + dir.path.string() + R"("}]})",
        R"({"nodes": [{"kind": 5, "filename": ")" + large + R"("}, {"kind": 5, "filename": ")" + garbage + R"("}]})",
        R"({"nodes": [{"kind": 1, "id": 99999999999, "zindex": -1e300, "mode": "x", "style": [1, 2],
                       "table": {"columns": [1, {"name": 5}], "indexes": "x", "name": []}}]})",
        R"({"nodes": [{"kind": 3, "arrow-begin": 2147483647, "arrow_end": -7, "schema": 5}]})",
        deep,
    };
    TS::TestCanvas canvas;
    for (const auto& text : hostile) {
        SCOPED_TRACE(text.substr(0, 120));
        NodeList nodes;
        // Files are looked at in the background: a reader that opened the fifo itself would never
        // come back (the test's time limit catches that; a busy machine cannot fail it).
        ASSERT_NO_THROW(Serialization::load_from_text(nodes, &canvas, text, 0, 0));
        // The images must stop loading even when they fail. A loader that stayed busy on one of
        // these paths would use up the minute and fail here.
        ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(nodes); }, std::chrono::seconds(60)));
        for (const auto& node : nodes) {
            if (auto* image = dynamic_cast<Image*>(node.get())) {
                // None of the image paths in the table leads to a picture, so an image ends
                // without one whatever its file name was.
                EXPECT_FALSE(image->get_pixbuf());
            }
            // The results are not checked. The calls only have to return, even with a font size of
            // 2147483647.
            node->get_style().get_text_height("Hello world!");
            node->get_style().get_char_width();
        }
        // This text may differ from the input, since loading has already changed what it could not
        // keep. From here on, loading and saving must give the same bytes.
        const std::string saved = Serialization::save_as_text(nodes);
        NodeList again;
        ASSERT_NO_THROW(Serialization::load_from_text(again, &canvas, saved, 0, 0));
        // The second load starts looking at the files again, so it needs a wait of its own before
        // the texts are compared.
        ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(again); }, std::chrono::seconds(60)));
        EXPECT_EQ(Serialization::save_as_text(again), saved);
    }
    // Waits for work still running in the background, so that it is over before the temporary
    // folder goes out of scope.
    EXPECT_TRUE(TS::wait_for_background_work());
}

TEST(ModelSerialization, AFailedWriteIsReported) {
    TS::TestCanvas canvas;
    try {
        // The folder doesn't exist, so the file can't be created, and the save must throw and not
        // just return.
        Serialization::save({std::make_shared<Node>()}, "/nonexistent/folder/content.json");
        FAIL() << "no error";
    } catch (const Tavrin::Error& e) {
        // The wording may differ between systems, so the test asks only that there is a message.
        EXPECT_FALSE(e.message().empty());
    }
}

// Compares what the writer puts out with the printed form of the tree from build_json_object, so
// the two ways to the document can't drift apart.
TEST(ModelSerialization, TheTextIsTheDocumentTreeAsPrinted) {
    TS::TempDir dir;
    TS::TestCanvas canvas;
    // An empty diagram, a single note that was never bound to a canvas, and a list with all the
    // kinds.
    const NodeList cases[] = {{}, {std::make_shared<Note>()}, TS::every_kind(&canvas, "")};
    for (const auto& nodes : cases) {
        SCOPED_TRACE(nodes.size());
        const Json tree = Serialization::build_json_object(nodes);
        // Text is indented by 2 and the file below by 4, and characters outside ASCII are written
        // as they are. With the replace handler, bytes that are no valid UTF-8 become the
        // replacement character; the library's default would throw.
        EXPECT_EQ(Serialization::save_as_text(nodes), tree.dump(2, ' ', false, Json::error_handler_t::replace));
        const std::string path = (dir.path / "content.json").string();
        Serialization::save(nodes, path);
        EXPECT_EQ(Glib::file_get_contents(path), tree.dump(4, ' ', false, Json::error_handler_t::replace));
    }
}

} // namespace ModelSerializationTest
