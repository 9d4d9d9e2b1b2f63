// Tables and views read from the server, deep, stand in a diagram: saving, reading and saving the
// document again gives the same bytes, and each node's metadata compares equal to what was read.
// Names carry backticks, quotes, spaces, semicolons and non-ASCII text; comments were written
// under both escaping modes.
#include "application/Objects/Model/Serialization.hpp"

#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Objects/Model/ModelDocument.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ModelTablesServerTest {

using namespace Tavrin::Model;
using Tavrin::Verdane::MetaModel::MetaTable;
using Tavrin::Verdane::MetaModel::MetaView;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
namespace Meta = Tavrin::Verdane::MetaModel;
namespace TS = Tavrin::TestSupport;

// Each table and the view is created on the server, read into metadata, hung on a node and saved
// with a relation between two of the tables. The checks at the end go by position: nodes 0 to 2
// are the tables, 3 the view and 4 the relation, so the order of the push_back calls must stay in
// step with them.
TEST(ModelTables, DeepFilledTablesSurviveTheDocument) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    conn->open(TS::server_record(server));
    // The raw name goes to the metadata and the nodes, the quoted one into SQL text. The tail ends
    // in the two UTF-8 bytes of an accented letter.
    const std::string schema = TS::unique_schema_name("mdl") + "`s ';x\xc3\xa9";
    const std::string db = Sql::quote_identifier(schema);
    conn->execute_no_query("CREATE DATABASE " + db);
    conn->execute_no_query("USE " + db);

    const std::string parent = "par`ent 'ordres'; \xe6\x95\xb0";
    const std::string child = "child; \"lines\"";
    const std::string kinds = "kinds";
    // Four backslashes in this source are two in the SQL and one in the stored comment, because
    // this session still escapes with them. The primary key lists its columns in the reverse of
    // their table order, so a reader that sorted them by column would be caught.
    conn->execute_no_query("CREATE TABLE " + Sql::quote_identifier(parent) +
                           " (`a b` INT NOT NULL, `c``d` VARCHAR(20) NOT NULL, note TEXT COMMENT 'it''s \\\\ here', "
                           "PRIMARY KEY (`c``d`, `a b`)) COMMENT 'back\\\\slash ''quoted'''");
    // Has to follow the parent, which its foreign key refers to. The key pairs pb with c`d and pa
    // with `a b`, again not in column order.
    conn->execute_no_query("CREATE TABLE " + Sql::quote_identifier(child) +
                           " (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, pa INT NOT NULL, pb VARCHAR(20) NOT NULL, "
                           "price DECIMAL(10,2), total DECIMAL(12,2) AS (price * 2) VIRTUAL, "
                           "`na;me` VARCHAR(40) DEFAULT 'a;b' COMMENT '\xc3\xa9t\xc3\xa9', "
                           "KEY k_pa (pa), CONSTRAINT `fk ``p` FOREIGN KEY (pb, pa) REFERENCES " +
                           Sql::quote_identifier(parent) + " (`c``d`, `a b`) ON DELETE CASCADE, "
                           "CONSTRAINT `positive;` CHECK (price >= 0))");
    // Written where a backslash is an ordinary character, on a session of its own.
    auto raw = MariaDBConnection::create();
    // The mode set below belongs to one session, so conn goes on reading with its own mode. The
    // default database is per session too, hence the second USE.
    raw->open(TS::server_record(server));
    raw->execute_no_query("USE " + db);
    // Appending to the current value keeps the modes the server already set.
    raw->execute_no_query("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    // Here the two backslashes of the source are one in the SQL, and that one is stored as it
    // stands. The ENUM and SET labels contain a dot, a comma and a quote, which would break a
    // reader that splits the type text at such characters.
    raw->execute_no_query("CREATE TABLE " + kinds +
                           " (e ENUM('v1.0','a,b','it''s','back\\slash'), s SET('p','q.r'), j JSON, "
                           "b BIT(5) DEFAULT b'101', t TIMESTAMP(3) NULL) COMMENT 'raw \\ backslash'");
    conn->execute_no_query("CREATE VIEW `v``iew; 1` AS SELECT id, `na;me` FROM " + Sql::quote_identifier(child));

    TS::TestCanvas canvas;
    NodeList nodes;
    for (const auto& name : {parent, child, kinds}) {
        auto meta = std::make_shared<MetaTable>(schema, schema, name);
        conn->adapter()->fill_meta_table(meta, true);
        // Without columns the later comparisons could agree on nothing, so the test stops here.
        ASSERT_FALSE(meta->get_columns()->empty()) << name;
        if (name == child) {
            EXPECT_GE(meta->get_constraints()->size(), 2u); // the foreign key and the check
        }
        auto node = std::static_pointer_cast<Table>(factory_model(NodeKind::table));
        // The list grows only at the end of the pass, so x is 0, 20.25 and 40.5: the fractions
        // have to survive the text as well.
        node->initialize(&canvas, 20.25 * nodes.size(), 10);
        node->set_name(name);
        node->set_schema(schema);
        node->set_meta(meta);
        // Comes after the name and the metadata are set; the width it leaves is compared again
        // after loading.
        node->size_to_fit();
        TS::restyle(node->get_style(), static_cast<int>(nodes.size()));
        nodes.push_back(node);
    }
    // Metadata takes the plain name; the doubled backtick above is only SQL quoting.
    auto view_meta = std::make_shared<MetaView>(schema, schema, "v`iew; 1");
    conn->adapter()->fill_meta_view(view_meta);
    auto view = std::static_pointer_cast<View>(factory_model(NodeKind::view));
    view->initialize(&canvas, 500, 500);
    view->set_name("v`iew; 1");
    view->set_meta(view_meta);
    nodes.push_back(view);
    auto relation = std::static_pointer_cast<Relation>(factory_model(NodeKind::relation));
    relation->initialize(&canvas, -1, -1);
    // The ends are given by node name, not by pointer, so the backtick and quotes of the parent's
    // name are tested here too.
    relation->set_entity_source(child);
    relation->set_entity_target(parent);
    relation->set_field_source("pb");
    relation->set_field_target("c`d");
    relation->append_point(40, 40);
    nodes.push_back(relation);

    const std::string text = Serialization::save_as_text(nodes);
    NodeList loaded;
    Serialization::load_from_text(loaded, &canvas, text, 0, 0);
    // Equal texts alone would not show a value that both saves leave out; the metadata comparison
    // below covers that.
    EXPECT_EQ(Serialization::save_as_text(loaded), text);
    ASSERT_EQ(loaded.size(), nodes.size());
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(nodes[i]->get_name());
        // The cast to a reference throws if the node came back as another kind, so this also
        // checks the order of the loaded list.
        const auto& read = dynamic_cast<Table&>(*loaded[i]).get_meta();
        ASSERT_TRUE(read);
        EXPECT_EQ(Meta::to_data(*read), Meta::to_data(*dynamic_cast<Table&>(*nodes[i]).get_meta()));
        EXPECT_EQ(loaded[i]->get_width(), nodes[i]->get_width());
    }
    const auto& read_view = dynamic_cast<View&>(*loaded[3]).get_meta();
    ASSERT_TRUE(read_view);
    EXPECT_EQ(Meta::to_data(*read_view), Meta::to_data(*view_meta));
    EXPECT_EQ(dynamic_cast<Relation&>(*loaded[4]).get_field_target(), "c`d");

    conn->execute_no_query("DROP DATABASE " + db);
}

} // namespace ModelTablesServerTest
