// Saving and opening a large model never holds the main loop: the nodes are written and made a
// slice at a time, everything else runs on the model-file queue.
#include "application/Objects/Model/ModelArchive.hpp"

#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Serialization.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

using namespace Tavrin::Model;
namespace TS = Tavrin::TestSupport;

TEST(ModelFileStalls, SavingAndOpeningFiveHundredTablesKeepsTheLoopTurning) {
    TS::init_gtk();
    TS::TestCanvas canvas;
    NodeList nodes;
    // Tables stand 25 to a row in 20 rows, so the last one, t = 499, is at (24 * 260, 19 * 300) =
    // (6240, 5700).
    for (int t = 0; t < 500; ++t) {
        auto table = std::static_pointer_cast<Table>(factory_model(NodeKind::table));
        table->initialize(&canvas, (t % 25) * 260.0, (t / 25) * 300.0);
        table->set_name("table_" + std::to_string(t));
        table->set_schema("shop");
        for (int c = 0; c < 20; ++c) table->append_column("column_" + std::to_string(c), "varchar(40)", c == 0, false);
        nodes.push_back(table);
    }
    // The 2000 relations make each table the source of four and the target of four, as 7 and 500
    // share no factor. For r = 250 both ends are table_250, since 1750 % 500 = 250, so relations
    // from a table to itself are covered too.
    for (int r = 0; r < 2000; ++r) {
        auto relation = std::static_pointer_cast<Relation>(factory_model(NodeKind::relation));
        relation->initialize(&canvas, r * 3.0, r * 2.0);
        relation->set_entity_source("table_" + std::to_string(r % 500));
        relation->set_entity_target("table_" + std::to_string(r * 7 % 500));
        relation->append_point(r * 3.0 + 100, r * 2.0 + 80);
        nodes.push_back(relation);
    }
    TS::TempDir dir;
    const std::string path = dir.file("large.tvm");

    // The probe starts only after the nodes are built, so the cost of building them is not
    // measured.
    TS::StallProbe probe;
    auto archive = Tavrin::Model::ModelArchive::create(path);
    bool saved = false;
    archive->save_nodes_async(nodes, [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        saved = true;
    });
    // Closing is requested while the save may still be running; the save must nevertheless finish
    // without an error.
    archive->close_async([](const auto&) {});
    ASSERT_TRUE(TS::run_main_loop_until([&] { return saved; }, std::chrono::seconds(60)));
    EXPECT_LT(probe.longest().count(), 100) << "saving";

    // Clearing the probe keeps a stall during saving from being counted against opening.
    probe.reset();
    auto opened = Tavrin::Model::ModelArchive::create(path);
    NodeList loaded;
    bool done = false;
    opened->load_nodes_async(&canvas, [&](NodeList made, std::exception_ptr error) {
        EXPECT_FALSE(error);
        loaded = std::move(made);
        done = true;
    });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(60)));
    EXPECT_LT(probe.longest().count(), 100) << "opening";
    ASSERT_EQ(loaded.size(), nodes.size());
    // Comparing the document texts checks the order of the nodes and each value that is written,
    // without comparing node by node.
    EXPECT_EQ(Serialization::document_text(loaded), Serialization::document_text(nodes));
    opened->close();
}
