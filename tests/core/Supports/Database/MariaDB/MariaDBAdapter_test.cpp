// The adapter's readings of catalogue texts (CREATE VIEW heads, GRANT lines, value lists, bodies)
// and the base adapter's defaults, without a server.
#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/SQLError.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Tavrin::Error;
using Tavrin::Providers::Contract::DataSetModel;
using Tavrin::Providers::Contract::TableModel;
using Tavrin::Verdane::Supports::Database::Adapter;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Text = Tavrin::Verdane::Supports::Database::MariaDB::AdapterText;
namespace Meta = Tavrin::Verdane::MetaModel;

TEST(MariaDBAdapterText, CreateViewHeads) {
    struct Case {
        const char* text;
        const char* algorithm;
        const char* definer;
        const char* security;
        const char* check;
        const char* definition;
    };
    const Case cases[] = {
        {"CREATE ALGORITHM=MERGE DEFINER=`app`@`%` SQL SECURITY INVOKER VIEW `shop`.`v` AS select `t`.`a` AS `a` "
         "from `t` WITH CASCADED CHECK OPTION",
         "MERGE", "app@%", "INVOKER", "CASCADED", "select `t`.`a` AS `a` from `t` "},
        // A host with "-", a name outside ASCII, a body that starts with WITH.
        {"CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`build-01` SQL SECURITY DEFINER VIEW `d`.`vü` AS with c as "
         "(select 1 AS `x`) select `c`.`x` AS `x` from `c`",
         "UNDEFINED", "root@build-01", "DEFINER", "", "with c as (select 1 AS `x`) select `c`.`x` AS `x` from `c`"},
        // A body in parentheses and a local check option; a backtick inside the user name.
        {"CREATE DEFINER=`a``b`@`localhost` VIEW `v` AS (select 1 AS `one`) WITH LOCAL CHECK OPTION", "", "a`b@localhost",
         "", "LOCAL", "(select 1 AS `one`) "},
        // "WITH CHECK OPTION" inside a string is no clause.
        {"CREATE VIEW v AS select 'WITH CHECK OPTION' AS x", "", "", "", "", "select 'WITH CHECK OPTION' AS x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto head = Text::parse_create_view(c.text);
        ASSERT_TRUE(head.parsed);
        EXPECT_EQ(head.algorithm, c.algorithm);
        EXPECT_EQ(head.definer, c.definer);
        EXPECT_EQ(head.security, c.security);
        EXPECT_EQ(head.check, c.check);
        EXPECT_EQ(head.definition, c.definition);
    }
    EXPECT_FALSE(Text::parse_create_view("SELECT 1").parsed);
    EXPECT_FALSE(Text::parse_create_view("CREATE VIEW v").parsed);
}

TEST(MariaDBAdapterText, GrantLines) {
    struct Case {
        const char* line;
        bool object_rights;
        const char* object;
        const char* rights;
    };
    const Case cases[] = {
        {"GRANT ALL PRIVILEGES ON *.* TO `root`@`localhost` WITH GRANT OPTION", true, "*.*",
         "ALL PRIVILEGES, GRANT OPTION"},
        {"GRANT USAGE ON *.* TO `bob`@`%` IDENTIFIED BY PASSWORD '*0123'", true, "*.*", "USAGE"},
        {"GRANT SELECT, INSERT ON `shop`.* TO `bob`@`%`", true, "`shop`.*", "SELECT, INSERT"},
        // Names with "%", "_", "." and a doubled backtick keep those characters, quoted.
        {"GRANT SELECT ON `tt_%`.`a.b``c` TO `bob`@`%`", true, "`tt_%`.`a.b``c`", "SELECT"},
        {"GRANT SELECT ON `my\\_db`.* TO `bob`@`%`", true, "`my\\_db`.*", "SELECT"},
        {"GRANT SELECT ON `d`.`t` TO `bob`@`%` WITH MAX_QUERIES_PER_HOUR 5", true, "`d`.`t`", "SELECT"},
        // No object rights: a role grant, routine rights, column rights, a proxy grant.
        {"GRANT `editor` TO `bob`@`%` WITH ADMIN OPTION", false, "", ""},
        {"GRANT EXECUTE ON PROCEDURE `shop`.`p` TO `bob`@`%`", false, "", ""},
        {"GRANT SELECT (`a`), INSERT (`b`) ON `shop`.`t` TO `bob`@`%`", false, "", ""},
        {"GRANT PROXY ON ''@'%' TO 'root'@'localhost' WITH GRANT OPTION", false, "", ""},
        {"SET DEFAULT ROLE `editor` FOR `bob`@`%`", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string object;
        std::string rights;
        ASSERT_EQ(Text::parse_grant(c.line, object, rights), c.object_rights);
        if (!c.object_rights) continue;
        EXPECT_EQ(object, c.object);
        EXPECT_EQ(rights, c.rights);
    }
}

TEST(MariaDBAdapterText, ValueListsIndexColumnsAndBodies) {
    // Values with dots, commas, quotes and parentheses survive.
    EXPECT_EQ(Text::enum_values("enum('v1.0','a,b','it''s','(x)')"), "'v1.0','a,b','it''s','(x)'");
    EXPECT_EQ(Text::enum_values("set('x','y.z')"), "'x','y.z'");
    EXPECT_EQ(Text::enum_values("varchar(20)"), "");
    EXPECT_EQ(Text::enum_values("int(11) unsigned"), "");

    EXPECT_EQ(Text::index_column("name", "10", "A"), "`name`(10)");
    EXPECT_EQ(Text::index_column("we`ird", "", "D"), "`we``ird` DESC");
    EXPECT_EQ(Text::index_kind("1", "FULLTEXT"), "FULLTEXT");
    EXPECT_EQ(Text::index_kind("1", "SPATIAL"), "SPATIAL");
    EXPECT_EQ(Text::index_kind("0", "BTREE"), "UNIQUE");
    EXPECT_EQ(Text::index_kind("1", "HASH"), "");

    const std::pair<const char*, const char*> bodies[] = {
        {"BEGIN SET NEW.a = 1; END", "SET NEW.a = 1;"},
        {"begin\n  set new.a = 1;\nend", "set new.a = 1;"},
        {"  SET NEW.a = 1  ", "SET NEW.a = 1"},
        {"RETURN 1", "RETURN 1"},
        {"BEGIN NOT ATOMIC SELECT 1; END", "BEGIN NOT ATOMIC SELECT 1; END"},
        {"lbl: BEGIN LEAVE lbl; END lbl", "lbl: BEGIN LEAVE lbl; END lbl"},
        {"BEGIN SELECT 'END'; SELECT 2; END", "SELECT 'END'; SELECT 2;"},
    };
    for (const auto& [body, expected] : bodies) EXPECT_EQ(Text::block_body(body), expected) << body;
}

// What only the server's CREATE TABLE text shows: each key's method and block size as written
// (not words inside a comment), the user's checks apart from the other constraints, and the
// options the statement gave (not words inside the table's comment).
TEST(MariaDBAdapterText, CreateTableKeysChecksAndGivenOptions) {
    const auto parts = Text::parse_create_table(
        "CREATE TABLE `t` (\n"
        "  `id` int(11) NOT NULL,\n"
        "  `v` varchar(20) DEFAULT 'USING HASH',\n"
        "  PRIMARY KEY (`id`) USING BTREE KEY_BLOCK_SIZE=4,\n"
        "  UNIQUE KEY `u``q` (`v`(10)) KEY_BLOCK_SIZE=2 COMMENT 'USING HASH',\n"
        "  KEY `p` (`v`,`id`) USING HASH,\n"
        "  FULLTEXT KEY `f` (`v`),\n"
        "  CONSTRAINT `fk CHECK` FOREIGN KEY (`id`) REFERENCES `o` (`id`),\n"
        "  CONSTRAINT `c` CHECK (`id` > 0)\n"
        ") ENGINE=MRG_MyISAM DEFAULT CHARSET=latin1 INSERT_METHOD=LAST UNION=(`a`,`b c`) COMMENT='TRANSACTIONAL=1'");
    ASSERT_EQ(parts.keys.size(), 4u);
    const std::tuple<const char*, const char*, std::uint64_t> keys[] = {
        {"PRIMARY", "BTREE", 4}, {"u`q", "", 2}, {"p", "HASH", 0}, {"f", "", 0}};
    for (const auto& [name, method, block] : keys) {
        ASSERT_TRUE(parts.keys.count(name)) << name;
        EXPECT_EQ(parts.keys.at(name).method, method) << name;
        EXPECT_EQ(parts.keys.at(name).key_block_size, block) << name;
    }
    EXPECT_EQ(parts.check_names, std::vector<std::string>{"c"});
    const std::vector<std::pair<std::string, std::string>> options = {
        {"ENGINE", "MRG_MyISAM"}, {"CHARSET", "latin1"}, {"INSERT_METHOD", "LAST"}, {"UNION", "(`a`,`b c`)"},
        {"COMMENT", "'TRANSACTIONAL=1'"}};
    EXPECT_EQ(parts.table_options, options);

    // An engine's own options keep the names the statement gave them.
    const std::vector<std::pair<std::string, std::string>> created = {
        {"ROW_FORMAT", "DYNAMIC"}, {"page_compressed", "1"}, {"Encrypted", "it's"}, {"PARTITIONED", ""}};
    EXPECT_EQ(Text::create_options("row_format=DYNAMIC `page_compressed`='1' `Encrypted`='it''s' partitioned"), created);

    // A trigger's order among its table's triggers, and its body after it.
    const auto tail = Text::trigger_tail(
        "CREATE DEFINER=`u`@`%` TRIGGER t2 BEFORE INSERT ON t FOR EACH ROW PRECEDES `we``ird` SET NEW.a = 'FOR EACH ROW'", "");
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->order, "PRECEDES");
    EXPECT_EQ(tail->other, "we`ird");
    EXPECT_EQ(tail->body, "SET NEW.a = 'FOR EACH ROW'");
    const auto plain = Text::trigger_tail("CREATE TRIGGER t1 AFTER DELETE ON t FOR EACH ROW DELETE FROM o", "");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->order, "");
    EXPECT_EQ(plain->body, "DELETE FROM o");
}

// The base never runs anything, so a connection that was never opened serves.
TEST(Adapter, BaseLeavesObjectsUnmarkedAndRefusesDataTables) {
    EXPECT_EQ(Adapter::create(nullptr), nullptr);
    auto connection = MariaDBConnection::create();
    auto adapter = Adapter::create(connection.get());
    ASSERT_TRUE(adapter);

    auto database = std::make_shared<Meta::MetaDatabase>("shop");
    auto table = std::make_shared<Meta::MetaTable>("shop", "shop", "t");
    adapter->fill_meta_database(database, true);
    adapter->fill_meta_table(table, true);
    adapter->fill_meta_table(nullptr, true);
    EXPECT_FALSE(database->is_filled());
    EXPECT_TRUE(database->get_schemas()->empty());
    EXPECT_FALSE(table->is_filled());

    // An empty set has nothing to fill; any table model is refused rather than left empty.
    auto set = DataSetModel::create();
    EXPECT_NO_THROW(adapter->fill_data_set(set));
    set->get_tables() = {TableModel::create(), TableModel::create()};
    try {
        adapter->fill_data_set(set);
        ADD_FAILURE() << "an unfilled data set was reported as filled";
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), Tavrin::Verdane::Exceptions::sql_error_domain);
        EXPECT_EQ(e.code(), static_cast<int>(Tavrin::Verdane::Exceptions::SQLError::FEATURE_NOT_SUPPORTED));
    }
}

TEST(MetaObjectFillMarks, DeepMarkImpliesTheMarkAndResetRemovesBoth) {
    Meta::MetaTable table("d", "d", "t");
    table.set_filled(true);
    EXPECT_FALSE(table.is_filled_deep());
    table.set_filled_deep(true);
    EXPECT_TRUE(table.is_filled());
    EXPECT_TRUE(table.is_filled_deep());
    table.reset();
    EXPECT_FALSE(table.is_filled());
    table.set_filled(true);
    EXPECT_FALSE(table.is_filled_deep());
}

} // namespace
