// Diagram export without a display: the PNG's size and margin, the SVG's root read with libxml2,
// the PDF's one Letter page, the page fit, selected nodes with their handles, file names by suffix,
// failures raised from the file and the surface, empty diagrams, the printed page, and the export
// that records on the main loop in slices and writes on a worker.
#include "Providers/Contract/Error.hpp"
#include "application/Objects/Model/Exports/Export.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Shape.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"
#include "tests/application/Objects/Model/TestPicture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace Tavrin::Model;
using Tavrin::TestSupport::TempDir;
using Tavrin::TestSupport::TestCanvas;
using Tavrin::TestSupport::TestPicture;

namespace {

// Width and height are set after initialize, so the sizes passed in are the ones that stand,
// whatever initialize gives the node.
NodePtr note(CanvasHost& canvas, double x, double y, double width, double height) {
    auto node = factory_model(NodeKind::note);
    node->initialize(&canvas, x, y);
    node->set_width(width);
    node->set_height(height);
    return node;
}

using Tavrin::TestSupport::read_file;

// Cairo reports a missing or broken file through the status of the surface it returns, not through
// a null pointer, so the status is checked first and the failed surface still has to be destroyed.
// A null result lets the caller stop at ASSERT_TRUE.
std::unique_ptr<TestPicture> read_png(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_unique<TestPicture>(surface);
}

struct SvgRoot {
    std::string width, height, version;
};

// A file that cannot be parsed, or whose root is not svg, gives three empty strings. The callers'
// comparisons then fail instead of crashing, since strtod turns an empty text into 0.
SvgRoot read_svg_root(const std::string& path) {
    SvgRoot root;
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while it reads the
    // picture.
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    if (!document) return root;
    xmlNodePtr element = xmlDocGetRootElement(document);
    // xmlGetProp returns an allocated copy, or null when the attribute is absent, so the text is
    // copied out before the memory is freed. The lambda uses the element unchecked and may be
    // called only after the null test below.
    const auto attribute = [&](const char* name) {
        xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    };
    if (element && std::string(reinterpret_cast<const char*>(element->name)) == "svg") {
        root = SvgRoot{attribute("width"), attribute("height"), attribute("version")};
    }
    xmlFreeDoc(document);
    return root;
}

// The iterator keeps a pointer to the regex. Taking the pattern by reference is enough, because a
// temporary made in the caller's expression lives until the call returns.
int count(const std::string& text, const std::regex& pattern) {
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

} // namespace

TEST(ModelExport, PngSvgAndPdfTakeTheirSizesFromTheDocumentRectangle) {
    TestCanvas canvas;
    TempDir dir;
    // The fractional size makes the rounding of the picture visible, and the position away from
    // the origin makes its shift visible.
    const NodeList nodes{note(canvas, 50, 30, 301.6, 99.2)};
    Export exporter(nodes, &canvas);
    const Rect rect = exporter.get_rectangle();
    EXPECT_DOUBLE_EQ(rect.x, 50);
    EXPECT_DOUBLE_EQ(rect.y, 30);
    EXPECT_NEAR(rect.width, 301.6, 1e-9);
    EXPECT_NEAR(rect.height, 99.2, 1e-9);

    exporter.to_png(dir.file("d.png"));
    const auto png = read_png(dir.file("d.png"));
    ASSERT_TRUE(png);
    // Ten units of margin are added on each side and the fraction is dropped: 301.6 + 20 = 321.6
    // gives 321, and 99.2 + 20 = 119.2 gives 119.
    EXPECT_EQ(png->width(), 321);
    EXPECT_EQ(png->height(), 119);
    const auto ink = png->find(TestPicture::any);
    ASSERT_TRUE(ink);
    // The note's left edge at 50 in the document lands on pixel 10, so the drawing is moved by the
    // rectangle's corner and then by the margin.
    EXPECT_EQ(ink->x0, 10);
    EXPECT_EQ(ink->y0, 10);
    EXPECT_EQ(png->at(0, 0).a, 0) << "transparent margin";
    EXPECT_EQ(png->at(12, 12).g, 232) << "the note";

    exporter.to_svg(dir.file("d.svg"));
    const SvgRoot svg = read_svg_root(dir.file("d.svg"));
    EXPECT_EQ(svg.version, "1.1");
    // strtod stops at the unit, so only the number is compared.
    EXPECT_EQ(std::strtod(svg.width.c_str(), nullptr), 321); // in points ("321pt")
    EXPECT_EQ(std::strtod(svg.height.c_str(), nullptr), 119);

    exporter.to_pdf(dir.file("d.pdf"));
    const std::string pdf = read_file(dir.file("d.pdf"));
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    // The word boundary leaves out the /Pages tree node, which would otherwise be counted as a
    // page. The search runs over the raw bytes and so depends on these dictionaries being written
    // uncompressed.
    EXPECT_EQ(count(pdf, std::regex(R"(/Type\s*/Page\b)")), 1);
    EXPECT_EQ(count(pdf, std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+612\s+792\s*\])")), 1);
}

TEST(ModelExport, PageFitScalesUniformlyInsideTheMargins) {
    struct Case {
        Rect document;
        double scale;
    };
    // Margins of 36 leave 540 x 720 points, and the smaller ratio wins: 1080 x 360 gives min(0.5,
    // 2) = 0.5, and 540 x 1440 gives min(1, 0.5) = 0.5. A side of zero length has no ratio and is
    // left out, so 0 x 360 takes 720 / 360 = 2.
    const Case cases[] = {
        {{0, 0, 1080, 360}, 0.5},  // 540 x 180 points
        {{0, 0, 100, 100}, 5.4},   // enlarged: the width is filled
        {{-20, 40, 540, 1440}, 0.5},
        {{0, 0, 0, 0}, 1},         // an empty diagram: one blank page
        {{0, 0, 0, 360}, 2},       // a vertical line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.width);
        // The offsets are in document units and are added before scaling. In the third case dx has
        // to be 92, as (-20 + 92) * 0.5 = 36.
        const auto at = Export::fit(c.document, 612, 792, 36, 36);
        EXPECT_DOUBLE_EQ(at.scale, c.scale);
        // The rectangle's corner lands 36 points from the page's top and left.
        EXPECT_DOUBLE_EQ((c.document.x + at.dx) * at.scale, 36);
        EXPECT_DOUBLE_EQ((c.document.y + at.dy) * at.scale, 36);
    }

    // The printed page: half an inch in the page's own units.
    TestCanvas canvas;
    Export exporter(NodeList{note(canvas, 100, 100, 100, 50)}, &canvas);
    TestPicture page(850, 1100); // US Letter at 100 dots per inch
    exporter.draw_page(page.context(), 850, 1100, 50, 50);
    const auto ink = page.find(TestPicture::any);
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->x0, 50);
    EXPECT_EQ(ink->y0, 50);
    // Margins of 50 leave 750 x 1000, so the 100 x 50 note grows by min(7.5, 20) = 7.5 to 750 x
    // 375. The ink bounds include their last pixel, hence the - 1.
    EXPECT_EQ(ink->x1, 50 + 750 - 1);
    EXPECT_EQ(ink->y1, 50 + 375 - 1);
}

TEST(ModelExport, SelectedNodesKeepTheirHandles) {
    TestCanvas canvas;
    TempDir dir;
    auto shape = factory_model(NodeKind::rectangle);
    shape->initialize(&canvas, 0, 0);
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        shape->set_mode(selected ? NodeMode::focused : NodeMode::none);
        Export(NodeList{shape}, &canvas).to_png(dir.file("s.png"));
        const auto png = read_png(dir.file("s.png"));
        ASSERT_TRUE(png);
        // The top-left handle's white inside, at the box's corner (10, 10).
        const auto pixel = png->at(10, 10);
        // Comparing with the flag checks both directions: the white pixel must be there when the
        // node is focused and must be absent when it is not.
        EXPECT_EQ(pixel.a == 255 && pixel.r == 255 && pixel.g == 255, selected);
    }
}

TEST(ModelExport, FileNamesChooseTheFormatByTheirSuffix) {
    TestCanvas canvas;
    TempDir dir;
    Export exporter(NodeList{note(canvas, 0, 0, 40, 40)}, &canvas);
    struct Case {
        const char* name;
        bool written;
    };
    // Case is ignored and only the last suffix counts, so "e.png.txt" is refused, as is "png",
    // which has no dot. A refused name returns false and leaves no file behind.
    for (const Case& c : {Case{"a.PNG", true}, Case{"b.Svg", true}, Case{"c.pdf", true}, Case{"d.jpg", false},
                          Case{"png", false}, Case{"e.png.txt", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exporter.to_file(dir.file(c.name)), c.written);
        EXPECT_EQ(std::filesystem::exists(dir.file(c.name)), c.written);
    }
    EXPECT_TRUE(read_png(dir.file("a.PNG")));
    EXPECT_EQ(read_svg_root(dir.file("b.Svg")).version, "1.1");
}

TEST(ModelExport, FailuresAreRaisedAndEmptyDiagramsWriteAMarginOnly) {
    TestCanvas canvas;
    TempDir dir;
    Export small(NodeList{note(canvas, 0, 0, 40, 40)}, &canvas);
    for (const char* name : {"/nonexistent-folder/d.png", "/nonexistent-folder/d.svg", "/nonexistent-folder/d.pdf"}) {
        SCOPED_TRACE(name);
        // EXPECT_THROW would not give access to the message, which has to name the path that
        // failed.
        try {
            small.to_file(name);
            ADD_FAILURE() << "no error";
        } catch (const Tavrin::Error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    // On Linux this device opens normally and then fails each write as if the disk were full, so
    // the error arises while writing and not while opening. Systems without it skip the check.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_THROW(small.to_pdf("/dev/full"), Tavrin::Error) << "a full disk";
    }

    // With its margins the picture would be 40020 pixels wide, above the 32767 that a cairo image
    // surface can hold. The message must state that limit, and no file may remain.
    Export wide(NodeList{note(canvas, 0, 0, 40000, 40)}, &canvas);
    try {
        wide.to_png(dir.file("wide.png"));
        ADD_FAILURE() << "no error";
    } catch (const Tavrin::Error& e) {
        EXPECT_NE(std::string(e.what()).find("32767"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("wide.png")));
    EXPECT_NO_THROW(wide.to_svg(dir.file("wide.svg"))) << "vector pictures have no such limit";

    Export empty(NodeList{}, &canvas);
    empty.to_png(dir.file("empty.png"));
    const auto png = read_png(dir.file("empty.png"));
    ASSERT_TRUE(png);
    // With no nodes the rectangle has no size, so only the two margins are left: 0 + 10 + 10 = 20.
    EXPECT_EQ(png->width(), 20);
    EXPECT_EQ(png->height(), 20);
    EXPECT_FALSE(png->find(TestPicture::any));
    empty.to_svg(dir.file("empty.svg"));
    EXPECT_EQ(std::strtod(read_svg_root(dir.file("empty.svg")).width.c_str(), nullptr), 20);
    empty.to_pdf(dir.file("empty.pdf"));
    EXPECT_EQ(count(read_file(dir.file("empty.pdf")), std::regex(R"(/Type\s*/Page\b)")), 1);
}

TEST(ModelExport, AsynchronousExportRecordsInSlicesAndWritesOnAWorker) {
    TestCanvas canvas;
    TempDir dir;
    NodeList nodes;
    // Eight tables to a row, five rows: the last one, i = 39, stands at (7 * 220, 4 * 200) =
    // (1540, 800).
    for (int i = 0; i < 40; ++i) {
        auto table = std::static_pointer_cast<Table>(factory_model(NodeKind::table));
        table->initialize(&canvas, (i % 8) * 220.0, (i / 8) * 200.0);
        table->set_name("t" + std::to_string(i));
        for (int c = 0; c < 6; ++c) table->append_column("c" + std::to_string(c), "int", c == 0, false);
        nodes.push_back(table);
    }
    const Rect rect = document_rectangle(nodes);
    for (const char* name : {"all.png", "all.pdf", "all.svg", "all.gif"}) {
        SCOPED_TRACE(name);
        bool done = false;
        std::exception_ptr failure;
        // The completion writes to these locals by reference, so they must outlive it; the loop is
        // run until it has been called.
        Export::export_async(nodes, &canvas, dir.file(name), [&](std::exception_ptr error) {
            done = true;
            failure = error;
        }, std::chrono::milliseconds(0));
        EXPECT_FALSE(done) << "never inside the call";
        ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return done; }, std::chrono::seconds(60)));
        // An unknown suffix reaches the completion as an error, whereas to_file reports it by
        // returning false.
        if (std::string(name) == "all.gif") {
            EXPECT_TRUE(failure);
            EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
            continue;
        }
        EXPECT_FALSE(failure);
        EXPECT_GT(std::filesystem::file_size(dir.file(name)), 1000u);
    }
    const auto png = read_png(dir.file("all.png"));
    ASSERT_TRUE(png);
    // The size follows the same rule as the direct export: the rectangle plus 20, with the
    // fraction dropped.
    EXPECT_EQ(png->width(), static_cast<int>(rect.width + 20));
    EXPECT_EQ(png->height(), static_cast<int>(rect.height + 20));

    bool done = false;
    std::exception_ptr failure;
    Export::export_async(nodes, &canvas, "/nonexistent-folder/x.png", [&](std::exception_ptr error) {
        done = true;
        failure = error;
    });
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return done; }, std::chrono::seconds(60)));
    EXPECT_TRUE(failure) << "the worker's failure reaches the completion";
}
