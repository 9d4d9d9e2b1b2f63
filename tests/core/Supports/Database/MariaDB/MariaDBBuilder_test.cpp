/*
 * Checks the SQL text that the MariaDB builder writes for metadata objects put together in memory;
 * no statement is sent to a server. Tests fill Meta objects by hand, pass them to one shared
 * builder and compare the result with literal SQL, blanks and line ends included, so even a change
 * of layout in the builder must be repeated here. Create and delete calls take an object as it
 * stands, while patch calls are steered by the version mark on the object or on its parts. Several
 * tests change and reuse the same objects between expectations, so the order of statements inside
 * a test matters.
 */
#include "core/Supports/Database/MariaDB/MariaDBBuilder.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "tests/core/Model/MetaModelFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace Tavrin::Verdane::MetaModel;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::DataVersion;
using Tavrin::TestSupport::WarningCapture;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBBuilder;

// Adds the column to the table and returns it for further settings. The data type stays Unknown,
// so the type in the expected SQL has to come from the raw text. A length of 0 means that no size
// was given: the tests then expect VARCHAR and BINARY to get (32), and INT or DATE to get no size
// at all.
std::shared_ptr<MetaColumn> column(MetaTable& table, const std::string& name, const std::string& raw_type,
                                   std::uint64_t length = 0) {
    auto c = table.new_column(name, DataType::Unknown);
    c->set_raw_type(raw_type);
    c->set_length(length);
    return c;
}

// Sets the mark on the object and returns the same pointer with its concrete type. That lets a
// test create, mark and store an object in one expression, and still call setters of the derived
// type on the result.
template <class T>
std::shared_ptr<T> marked(std::shared_ptr<T> object, DataVersion mark) {
    object->set_version(mark);
    return object;
}

// Shared by all tests and const, so calls made through it must be const members. The constructor
// takes a null connection, which is enough for producing text; the static create function, tested
// further down, returns null for the same argument.
const MariaDBBuilder builder(nullptr);

// A key of one column is written on the column's own line, with no separate PRIMARY KEY line after
// the columns. The blank before the closing semicolon is part of the expected text even when the
// table has no options.
TEST(MariaDBBuilderTable, CreateLayout) {
    auto table = std::make_shared<MetaTable>("d", "s", "t");
    auto id = column(*table, "id", "INT", 11);
    id->set_not_null(true);
    id->set_is_primary_key(true);
    id->set_auto_increment(true);
    column(*table, "name", "VARCHAR");
    EXPECT_EQ(builder.build_table(table, true),
              "CREATE TABLE IF NOT EXISTS `s`.`t` (\n"
              "    `id` INT(11) PRIMARY KEY NOT NULL AUTO_INCREMENT,\n"
              "    `name` VARCHAR(32) NULL\n"
              ") ;");
}

// Each column line as the server must read it back: the type exactly as it was, its attributes.
TEST(MariaDBBuilderTable, ColumnLines) {
    struct Case {
        std::string raw_type;
        std::uint64_t length;
        std::uint8_t scale;
        // Runs after the type, length and scale are in place, so a row can add attributes on top
        // of them.
        std::function<void(MetaColumn&)> set;
        // Holds the bare column line; the loop adds the indent of four blanks and the trailing
        // comma.
        std::string expected;
    };
    const auto none = [](MetaColumn&) {};
    const std::vector<Case> cases{
        {"DECIMAL", 10, 2, none, "`c` DECIMAL(10, 2) NULL"},
        {"decimal", 10, 2, none, "`c` decimal(10, 2) NULL"},
        {"ENUM", 0, 0, [](MetaColumn& c) { c.set_enum_values("'a','b'"); }, "`c` ENUM('a','b') NULL"},
        {"set", 0, 0, [](MetaColumn& c) { c.set_enum_values("'x'"); }, "`c` set('x') NULL"},
        {"DATE", 0, 0, none, "`c` DATE NULL"},
        // Unscaled floating types and the TEXT/BLOB family carry no size part.
        {"DOUBLE", 0, 0, none, "`c` DOUBLE NULL"},
        {"DOUBLE", 8, 3, none, "`c` DOUBLE(8, 3) NULL"},
        {"TEXT", 65535, 0, none, "`c` TEXT NULL"},
        {"LONGBLOB", 4294967295u, 0, none, "`c` LONGBLOB NULL"},
        // Fractional seconds come from the scale; BIT keeps its width.
        {"DATETIME", 0, 6, none, "`c` DATETIME(6) NULL"},
        {"TIME", 0, 0, none, "`c` TIME NULL"},
        {"BIT", 5, 0, none, "`c` BIT(5) NULL"},
        {"BINARY", 0, 0, none, "`c` BINARY(32) NULL"},
        // A complete type text stands as it is; its words are not written twice.
        {"int(10) unsigned zerofill", 10, 0,
         [](MetaColumn& c) {
             c.set_is_unsigned(true);
             c.set_is_fill_zero(true);
         },
         "`c` int(10) unsigned zerofill NULL"},
        {"INT", 0, 0, [](MetaColumn& c) { c.set_is_unsigned(true); }, "`c` INT UNSIGNED NULL"},
        {"TIMESTAMP", 0, 3,
         [](MetaColumn& c) {
             // The digits in brackets agree in all three places: a scale of 3 gives TIMESTAMP(3),
             // and the ON UPDATE part carries the same (3) as the default.
             c.set_not_null(true);
             c.set_default_value("current_timestamp(3)");
             c.set_update_timestamp(true);
         },
         "`c` TIMESTAMP(3) NOT NULL DEFAULT current_timestamp(3) ON UPDATE current_timestamp(3)"},
        {"VARCHAR", 10, 0,
         [](MetaColumn& c) {
             c.set_comment("it's \\");
             c.set_collation("utf8mb4_bin");
         },
         "`c` VARCHAR(10) COLLATE utf8mb4_bin NULL COMMENT 'it\\'s \\\\'"},
        {"VARCHAR", 20, 0,
         [](MetaColumn& c) {
             // The column is also set to not null, yet neither NULL nor NOT NULL is expected: a
             // generated column shows its collation, the expression, the storage word and the
             // comment. The expression itself is copied in unchanged, inside one added pair of
             // brackets.
             c.set_is_virtual(true);
             c.set_is_generated_always(true);
             c.set_expression("concat(`a`, 'x')");
             c.set_virtual_type("STORED");
             c.set_not_null(true);
             c.set_collation("utf8mb4_bin");
             c.set_comment("g");
         },
         "`c` VARCHAR(20) COLLATE utf8mb4_bin GENERATED ALWAYS AS (concat(`a`, 'x')) STORED COMMENT 'g'"},
    };
    for (const auto& c : cases) {
        // A new table for each row keeps the result down to one column line.
        MetaTable table("d", "s", "t");
        auto col = column(table, "c", c.raw_type, c.length);
        col->set_scale(c.scale);
        c.set(*col);
        // This method ends the line with a comma, even after the last column. In the full CREATE
        // statements above and below, the last entry has none, so the caller of this text has to
        // remove it when nothing follows.
        EXPECT_EQ(builder.build_table_columns(table, true, false), "    " + c.expected + ",\n") << c.raw_type;
    }
}

// Covers the order of the parts in a full CREATE statement: columns, primary key, indexes, foreign
// keys, checks, then options. Names that contain a backtick have it doubled, so t`x becomes
// `t``x`.
TEST(MariaDBBuilderTable, KeysIndexesConstraintsAndOptions) {
    auto table = std::make_shared<MetaTable>("d", "s", "t`x");
    for (const char* name : {"a", "b"}) {
        auto c = column(*table, name, "INT");
        c->set_not_null(true);
        c->set_is_primary_key(true);
    }
    // With two key columns the key moves to its own line, sorted by ordinal and not by position in
    // the table: a has 2 and b has 1, which gives PRIMARY KEY (`b`, `a`).
    table->get_columns()->at(0)->set_primary_ordinal(2);
    table->get_columns()->at(1)->set_primary_ordinal(1);
    // Covers four cases at once. The directory is quoted and escaped while the engine name stays
    // bare, the empty ROW_FORMAT is left out, and the COMMENT entry loses to the table's own
    // comment set below. The expected order is DATA DIRECTORY before ENGINE, not the order given
    // here.
    table->get_options()->insert({{"ENGINE", "MyISAM"}, {"DATA DIRECTORY", "/tmp/x'y"}, {"ROW_FORMAT", ""},
                                  {"COMMENT", "not this"}});
    table->set_comment("it's");
    auto hash = std::make_shared<MetaIndex>("d", "s", "t", "h");
    hash->set_method("HASH");
    // Index parts are SQL text already, so the caller supplies the backticks and any prefix
    // length, as in `c`(10) below. The builder quotes the index name itself.
    hash->append("`a`");
    auto btree = std::make_shared<MetaIndex>("d", "s", "t", "b`i");
    btree->set_kind("UNIQUE");
    // BTREE is expected to leave no USING clause, in contrast to HASH above.
    btree->set_method("BTREE");
    btree->append("`b`");
    btree->set_key_block_size(8);
    auto fulltext = std::make_shared<MetaIndex>("d", "s", "t", "f");
    fulltext->set_kind("FULLTEXT");
    fulltext->append("`c`(10)");
    table->get_indexes()->assign({hash, btree, fulltext});
    // The empty schema name means the schema of the table that owns the key, so the reference is
    // written as `s`.`p`. The second key names schema o and keeps it.
    auto local = std::make_shared<MetaForeignKey>("fk", "", "p");
    local->set_local_columns("`a`");
    local->set_refer_columns("`id`");
    auto other = std::make_shared<MetaForeignKey>("fk2", "o", "q");
    other->set_local_columns("`b`");
    other->set_refer_columns("`id`");
    other->set_update_action("CASCADE");
    other->set_delete_action("SET NULL");
    // The check sits between the two foreign keys on purpose: in the expected text it comes after
    // both.
    table->get_constraints()->assign({local, std::make_shared<MetaCheck>("ck", "`a` > 0"), other});

    EXPECT_EQ(builder.build_table(table, true),
              "CREATE TABLE IF NOT EXISTS `s`.`t``x` (\n"
              "    `a` INT NOT NULL,\n"
              "    `b` INT NOT NULL,\n"
              "    PRIMARY KEY (`b`, `a`),\n"
              "    INDEX `h` USING HASH (`a`),\n"
              "    UNIQUE INDEX `b``i` (`b`) KEY_BLOCK_SIZE = 8,\n"
              "    FULLTEXT INDEX `f` (`c`(10)),\n"
              "    CONSTRAINT `fk` FOREIGN KEY (`a`) REFERENCES `s`.`p` (`id`),\n"
              "    CONSTRAINT `fk2` FOREIGN KEY (`b`) REFERENCES `o`.`q` (`id`) ON UPDATE CASCADE ON DELETE SET NULL,\n"
              "    CONSTRAINT `ck` CHECK (`a` > 0)\n"
              ") DATA DIRECTORY = '/tmp/x\\'y' ENGINE = MyISAM COMMENT = 'it\\'s';");

    // An index named PRIMARY is the key; the columns then add none of their own.
    auto primary = std::make_shared<MetaIndex>("d", "s", "t", "PRIMARY");
    primary->append("`a`");
    // The table is reused, so the old indexes, constraints, options and comment all have to go
    // first. Columns a and b are still flagged as key columns, yet the key becomes (`a`) alone,
    // because the index named PRIMARY wins over the flags.
    table->get_indexes()->assign({primary});
    table->get_constraints()->clear();
    table->get_options()->clear();
    table->set_comment("");
    EXPECT_EQ(builder.build_table(table, true),
              "CREATE TABLE IF NOT EXISTS `s`.`t``x` (\n"
              "    `a` INT NOT NULL,\n"
              "    `b` INT NOT NULL,\n"
              "    PRIMARY KEY (`a`)\n"
              ") ;");
}

// The trigger has no target set, so the ON clause must take its name from the table that holds it.
// The body already ends with a semicolon and gets no second one; two line ends close the script.
TEST(MariaDBBuilderTable, CreateWithTriggers) {
    auto table = std::make_shared<MetaTable>("d", "s", "t");
    column(*table, "a", "INT");
    auto g = std::make_shared<MetaTrigger>("d", "s", "g");
    g->set_timing("BEFORE");
    g->set_event("INSERT");
    g->set_body("SET NEW.a = 1;");
    table->get_triggers()->push_back(g);
    EXPECT_EQ(builder.build_table(table, true),
              "CREATE TABLE IF NOT EXISTS `s`.`t` (\n"
              "    `a` INT NULL\n"
              ") ;\n"
              "CREATE TRIGGER `s`.`g`\n"
              "BEFORE INSERT\n"
              "ON `s`.`t` FOR EACH ROW\n"
              "SET NEW.a = 1;\n\n");
}

// The table passed in is a description of changes, not a full table: Identical parts write
// nothing, Delete drops, Insert adds and Update changes. Columns come first, then indexes,
// constraints and options, all joined into one ALTER statement where possible.
TEST(MariaDBBuilderTable, PatchFromMarks) {
    auto patch = marked(std::make_shared<MetaTable>("d", "s", "t"), DataVersion::Update);
    marked(column(*patch, "a", "INT"), DataVersion::Identical);
    marked(column(*patch, "b", "INT"), DataVersion::Delete);
    auto c = marked(column(*patch, "c", "INT"), DataVersion::Insert);
    // Names the column to stand behind, giving AFTER `a`. The changed column below sets none and
    // is expected with FIRST, so a caller that wants a column to keep its place must fill this in.
    c->set_after("a");
    auto renamed = marked(column(*patch, "d2", "VARCHAR", 20), DataVersion::Update);
    // The old name is needed to address the column: CHANGE COLUMN takes the original d first and
    // then the new name d2.
    renamed->set_original("d");
    renamed->set_not_null(true);
    renamed->set_is_primary_key(true); // already the key: a change must not add it again
    // A changed index is dropped and added again under the same name, both within the same ALTER
    // statement.
    auto index = marked(std::make_shared<MetaIndex>("d", "s", "t", "ix"), DataVersion::Update);
    index->append("`c`");
    auto kept = marked(std::make_shared<MetaIndex>("d", "s", "t", "kept"), DataVersion::Identical);
    patch->get_indexes()->assign({index, kept});
    // A changed foreign key is split over two statements: the drop goes into the first ALTER, the
    // new definition into a second one. The name fk1 is therefore free again before it is reused.
    auto key = marked(std::make_shared<MetaForeignKey>("fk1", "s", "p"), DataVersion::Update);
    key->set_local_columns("`c`");
    key->set_refer_columns("`id`");
    key->set_delete_action("CASCADE");
    auto added = marked(std::make_shared<MetaCheck>("ck2", "`c` > 0"), DataVersion::Insert);
    patch->get_constraints()->assign({key, marked(std::make_shared<MetaCheck>("ck", "1"), DataVersion::Delete), added});
    // In a patch the COMMENT entry among the options is written, unlike in the CREATE test above,
    // where the table's own comment is used. Options are joined with commas here and with blanks
    // there.
    patch->get_options()->insert({{"ENGINE", "InnoDB"}, {"COMMENT", "it's"}});

    EXPECT_EQ(builder.patch_table(patch),
              "ALTER TABLE `s`.`t`\n"
              "    DROP COLUMN `b`,\n"
              "    ADD COLUMN `c` INT NULL AFTER `a`,\n"
              "    CHANGE COLUMN `d` `d2` VARCHAR(20) NOT NULL FIRST,\n"
              "    DROP INDEX `ix`,\n"
              "    ADD INDEX `ix` (`c`),\n"
              "    DROP FOREIGN KEY `fk1`,\n"
              "    DROP CONSTRAINT `ck`,\n"
              "    ADD CONSTRAINT `ck2` CHECK (`c` > 0),\n"
              "ENGINE = InnoDB, COMMENT = 'it\\'s';\n"
              "ALTER TABLE `s`.`t`\n"
              "    ADD CONSTRAINT `fk1` FOREIGN KEY (`c`) REFERENCES `s`.`p` (`id`) ON DELETE CASCADE;\n");

    // Only a trigger changes: the option line stands alone, the trigger follows the statement.
    auto only = marked(std::make_shared<MetaTable>("d", "s", "t"), DataVersion::Update);
    only->get_options()->insert({"ENGINE", "InnoDB"});
    auto g = marked(std::make_shared<MetaTrigger>("d", "s", "g"), DataVersion::Insert);
    g->set_timing("AFTER");
    g->set_event("DELETE");
    g->set_body("BEGIN\n  SET @n = 1;\nEND");
    auto old = marked(std::make_shared<MetaTrigger>("d", "s", "g`0"), DataVersion::Delete);
    // The new trigger is stored before the deleted one, but the DROP is expected first. Dropping
    // before creating frees a name that a new trigger may want to take.
    only->get_triggers()->assign({g, old});
    EXPECT_EQ(builder.patch_table(only),
              "ALTER TABLE `s`.`t`\n"
              "ENGINE = InnoDB;\n"
              "DROP TRIGGER IF EXISTS `s`.`g``0`;\n"
              "CREATE TRIGGER `s`.`g`\n"
              "AFTER DELETE\n"
              "ON `s`.`t` FOR EACH ROW\n"
              "BEGIN\n  SET @n = 1;\nEND;\n\n\n");
}

// Covers the entry points that accept any metadata object and choose the SQL by its concrete type
// and, for patches, by its mark.
TEST(MariaDBBuilderObjects, DispatchByKind) {
    auto table = std::make_shared<MetaTable>("d", "s", "t");
    column(*table, "a", "INT");
    auto view = std::make_shared<MetaView>("d", "s", "v");
    view->set_definition("SELECT 1 AS a");
    auto procedure = std::make_shared<MetaFunction>("d", "s", "p");
    procedure->set_body("SELECT 1");
    auto user = std::make_shared<MetaUser>("", "", "u@h");
    auto index = std::make_shared<MetaIndex>("d", "s", "t", "i");
    // The texts for the view and the user are built once here and serve as the expected values in
    // the table of cases below.
    const std::string create_view = builder.build_view(view);
    const std::string create_user = builder.build_user(user);

    EXPECT_EQ(builder.build_create(procedure, true), "CREATE PROCEDURE `s`.`p`()\nSELECT 1;");
    // Columns and checks have no CREATE statement of their own, so an empty string comes back
    // instead of an error.
    EXPECT_EQ(builder.build_create(std::make_shared<MetaColumn>("c", DataType::Int32), true), "");
    EXPECT_EQ(builder.build_create(std::make_shared<MetaCheck>("c", "1"), true), "");

    struct Case {
        MetaObjectPtr object;
        DataVersion mark;
        std::string patch;
    };
    // The same table, view and user objects are used again after this list. Identical and Initial
    // both mean that there is nothing to write; an updated view is dropped and created anew, so
    // its patch is the DROP line followed by the full CREATE text.
    const std::vector<Case> cases{
        {table, DataVersion::Identical, ""},
        {table, DataVersion::Insert, builder.build_table(table, true)},
        {table, DataVersion::Delete, "DROP TABLE IF EXISTS `s`.`t`;"},
        {view, DataVersion::Update, "DROP VIEW IF EXISTS `s`.`v`;\n" + create_view},
        {view, DataVersion::Initial, ""},
        {procedure, DataVersion::Delete, "DROP PROCEDURE IF EXISTS `s`.`p`;"},
        {user, DataVersion::Delete, create_user},
        {index, DataVersion::Insert, ""},
    };
    for (const auto& c : cases) {
        // The mark has to be set right before the call, since three rows share one table object
        // and each needs a different mark. The row is const, but the object it points to can still
        // be changed.
        c.object->set_version(c.mark);
        EXPECT_EQ(builder.build_patch(c.object, true), c.patch) << c.object->get_name();
    }

    // Deleting does not depend on the marks left behind by the loop. An account name is split at
    // the @ and both halves are quoted apart, while an index also needs its table for the ON
    // clause.
    EXPECT_EQ(builder.build_delete(user), "DROP USER IF EXISTS `u`@`h`;");
    EXPECT_EQ(builder.build_delete(index), "DROP INDEX `i` ON `s`.`t`;");
    EXPECT_EQ(builder.build_delete(std::make_shared<MetaRole>("", "", "r`")), "DROP ROLE IF EXISTS `r```;");
    // Deleting a schema means dropping its contents, in the order tables, views, routines, events,
    // with no line ends between the statements. In MariaDB a schema is the same thing as a
    // database, and the database itself is dropped only through the database object below.
    auto schema = std::make_shared<MetaSchema>("d", "s");
    schema->get_tables()->push_back(table);
    schema->get_views()->push_back(view);
    // This flag alone decides between the two kinds of routine: the same object was dropped as a
    // PROCEDURE above and is now dropped as a FUNCTION.
    procedure->set_is_function(true);
    schema->get_functions()->push_back(procedure);
    schema->get_events()->push_back(std::make_shared<MetaEvent>("d", "s", "e"));
    EXPECT_EQ(builder.build_delete(schema), "DROP TABLE IF EXISTS `s`.`t`;DROP VIEW IF EXISTS `s`.`v`;"
                                            "DROP FUNCTION IF EXISTS `s`.`p`;DROP EVENT IF EXISTS `s`.`e`;");
    EXPECT_EQ(builder.build_delete(std::make_shared<MetaDatabase>("d`b")), "DROP DATABASE IF EXISTS `d``b`;");

    // Has to exist before the call, so that the warning about the null connection is caught and
    // can be checked.
    WarningCapture log;
    EXPECT_EQ(MariaDBBuilder::create(nullptr), nullptr);
    EXPECT_TRUE(log.contains("connection != NULL"));
}

TEST(MariaDBBuilderObjects, DatabasesAndSchemas) {
    auto database = std::make_shared<MetaDatabase>("d");
    EXPECT_EQ(builder.create_database(database, true), "CREATE DATABASE IF NOT EXISTS `d`;\n");
    auto changed = std::make_shared<MetaDatabase>("d");
    // Two equal states give an empty string, not an ALTER statement without clauses.
    EXPECT_EQ(builder.alter_database(database, changed), "");
    // Attribute values are quoted here, each on its own indented line, and the comment follows
    // them. The CREATE text ends with a line end, while the ALTER text stops at the semicolon.
    changed->get_attributes()->insert({{"CHARACTER SET", "utf8mb4"}, {"COLLATE", "utf8mb4_bin"}});
    changed->set_comment("it's");
    EXPECT_EQ(builder.create_database(changed, true),
              "CREATE DATABASE IF NOT EXISTS `d`\n  CHARACTER SET = 'utf8mb4'\n  COLLATE = 'utf8mb4_bin'\n"
              "  COMMENT = 'it\\'s';\n");
    EXPECT_EQ(builder.alter_database(database, changed),
              "ALTER DATABASE `d`\n  CHARACTER SET = 'utf8mb4'\n  COLLATE = 'utf8mb4_bin'\n  COMMENT = 'it\\'s';");
    // A designer's new database must not pass as created when the name is taken.
    EXPECT_EQ(builder.create_database(database, true, false), "CREATE DATABASE `d`;\n");
    // The database read is the one altered, whatever name the new state carries.
    changed->set_name("other");
    // A search backwards that starts at position 0 can match only at the beginning, so this checks
    // the prefix without repeating the rest of the statement.
    EXPECT_EQ(builder.alter_database(database, changed).rfind("ALTER DATABASE `d`\n", 0), 0u);

    // A schema script: tables in key order, the keys of a cycle added after all tables.
    auto schema = database->append("d");
    // An empty schema still gives one line end. The same line end closes the full script checked
    // below.
    EXPECT_EQ(builder.build_schema(schema, true), "\n");
    for (const char* name : {"a", "b"}) {
        auto t = std::make_shared<MetaTable>("d", "d", name);
        column(*t, "id", "INT");
        schema->get_tables()->push_back(t);
    }
    auto a_to_b = std::make_shared<MetaForeignKey>("ab", "d", "b");
    a_to_b->set_local_columns("`id`");
    a_to_b->set_refer_columns("`id`");
    // The schema is left empty again and must be filled in as `d`, the schema of the owning table.
    auto b_to_a = std::make_shared<MetaForeignKey>("ba", "", "a");
    b_to_a->set_local_columns("`id`");
    b_to_a->set_refer_columns("`id`");
    schema->get_tables()->at(0)->get_constraints()->push_back(a_to_b);
    schema->get_tables()->at(1)->get_constraints()->push_back(b_to_a);
    // Tables a and b refer to each other, so one key has to wait. When a is created, b does not
    // exist yet, so ab is left out; b can carry ba at once because a is there by then; the final
    // ALTER adds ab.
    EXPECT_EQ(builder.create_database(database, true),
              "CREATE DATABASE IF NOT EXISTS `d`;\n"
              "CREATE TABLE IF NOT EXISTS `d`.`a` (\n    `id` INT NULL\n) ;\n"
              "CREATE TABLE IF NOT EXISTS `d`.`b` (\n    `id` INT NULL,\n"
              "    CONSTRAINT `ba` FOREIGN KEY (`id`) REFERENCES `d`.`a` (`id`)\n) ;\n"
              "ALTER TABLE `d`.`a`\n    ADD CONSTRAINT `ab` FOREIGN KEY (`id`) REFERENCES `d`.`b` (`id`);\n"
              "\n");
}

TEST(MariaDBBuilderObjects, ViewsIndexesTriggers) {
    auto view = std::make_shared<MetaView>("d", "s", "v");
    view->set_definition("SELECT 1 AS a");
    // Each attribute has its own form: the definer is split at the @ and quoted with its backtick
    // doubled, SECURITY becomes SQL SECURITY, and CHECK moves behind the query as WITH CASCADED
    // CHECK OPTION.
    view->get_attributes()->insert({{"ALGORITHM", "MERGE"}, {"DEFINER", "u`@h"}, {"SECURITY", "INVOKER"},
                                    {"CHECK", "CASCADED"}});
    EXPECT_EQ(builder.build_view(view), "CREATE ALGORITHM = MERGE DEFINER = `u```@`h` SQL SECURITY INVOKER "
                                        "VIEW `s`.`v` AS SELECT 1 AS a\nWITH CASCADED CHECK OPTION;");
    view->get_attributes()->clear();
    // NONE means no check clause. An algorithm that is not a known word is dropped whole, neither
    // quoted nor cut down, so text from an attribute cannot become a statement of its own.
    view->get_attributes()->insert({{"CHECK", "NONE"}, {"ALGORITHM", "x; DROP TABLE t"}});
    EXPECT_EQ(builder.build_view(view), "CREATE VIEW `s`.`v` AS SELECT 1 AS a\n;");
    // A definition that brings its own semicolon is not given another; only the line end moves
    // behind it.
    view->set_definition("SELECT 1;");
    EXPECT_EQ(builder.build_view(view), "CREATE VIEW `s`.`v` AS SELECT 1;\n");

    auto index = std::make_shared<MetaIndex>("d", "s", "t", "i");
    index->set_kind("UNIQUE");
    index->append("`a`");
    index->append("`b`(10)");
    EXPECT_EQ(builder.build_index(index), "CREATE UNIQUE INDEX `i` ON `s`.`t`( \n    `a`,\n    `b`(10)\n);");
    // Both an algorithm and a lock are set, and the expected text carries the algorithm alone.
    index->set_algorithm("INPLACE");
    index->set_lock("NONE");
    EXPECT_EQ(builder.build_index(index),
              "CREATE UNIQUE INDEX `i` ON `s`.`t`( \n    `a`,\n    `b`(10)\n)\nALGORITHM = INPLACE;");

    auto trigger = std::make_shared<MetaTrigger>("d", "s", "g");
    trigger->set_definer("root@localhost");
    trigger->set_timing("BEFORE");
    trigger->set_event("INSERT");
    trigger->set_target("t");
    trigger->set_order("FOLLOWS");
    trigger->set_trigger("g0");
    // Blanks around the body are trimmed and the missing semicolon is added. One statement needs
    // no block around it.
    trigger->set_body("  SET NEW.a = 1;  ");
    EXPECT_EQ(builder.build_trigger(trigger), "CREATE DEFINER = `root`@`localhost` TRIGGER `s`.`g` BEFORE INSERT "
                                              "ON `s`.`t` FOR EACH ROW FOLLOWS `g0`\nSET NEW.a = 1;\n");
    // With an empty order the clause disappears, although the name of the other trigger is still
    // set.
    trigger->set_order("");
    trigger->set_definer("");
    // A semicolon between two statements makes this a compound body, which needs BEGIN and END
    // around it. The last statement has no semicolon of its own and receives one before END.
    trigger->set_body("SET NEW.a = 1; SET NEW.b = 2");
    EXPECT_EQ(builder.build_trigger(trigger), "CREATE TRIGGER `s`.`g` BEFORE INSERT ON `s`.`t` FOR EACH ROW\n"
                                              "BEGIN\n  SET NEW.a = 1; SET NEW.b = 2;\nEND;\n");
}

TEST(MariaDBBuilderObjects, RoutinesCallersEvents) {
    auto f = std::make_shared<MetaFunction>("d", "s", "f");
    f->set_is_function(true);
    f->get_parameters()->push_back("x INT");
    f->set_return_type("INT");
    f->set_body("RETURN x + 1");
    // The values take different shapes: NO for DETERMINISTIC becomes NOT DETERMINISTIC, the data
    // access words stand without their key, and the comment is quoted. The definer goes in front
    // of FUNCTION, and CHARACTER SET is not written at all.
    f->get_attributes()->insert({{"DEFINER", "root@localhost"}, {"DETERMINISTIC", "NO"}, {"DATA_ACCESS", "NO SQL"},
                                 {"COMMENT", "it's"}, {"SQL SECURITY", "INVOKER"}, {"CHARACTER SET", "utf8"}});
    EXPECT_EQ(builder.build_function(f), "CREATE DEFINER = `root`@`localhost` FUNCTION `s`.`f`(x INT) RETURNS INT "
                                         "COMMENT 'it\\'s' NO SQL NOT DETERMINISTIC SQL SECURITY INVOKER\n"
                                         "RETURN x + 1;");
    f->get_attributes()->at("DETERMINISTIC") = "YES";
    // This search would also succeed on NOT DETERMINISTIC, so the next check is needed to rule
    // that out.
    EXPECT_NE(builder.build_function(f).find(" DETERMINISTIC "), std::string::npos);
    EXPECT_EQ(builder.build_function(f).find("NOT DETERMINISTIC"), std::string::npos);

    auto p = std::make_shared<MetaFunction>("d", "s", "p");
    // Two statements are wrapped in a block as for triggers, and the semicolon already at the end
    // is not doubled.
    p->set_body("SELECT 1; SELECT 2;");
    EXPECT_EQ(builder.build_function(p), "CREATE PROCEDURE `s`.`p`()\nBEGIN\n  SELECT 1; SELECT 2;\nEND;");

    // A parameter without a test value is passed NULL, never a placeholder the server refuses.
    EXPECT_EQ(builder.build_caller(f), "SELECT `s`.`f`(NULL)");
    f->get_parameters()->clear();
    EXPECT_EQ(builder.build_caller(f), "SELECT `s`.`f`()");
    // Types and values are SQL as written: blanks, signs, dots and quotes stay theirs.
    struct CallerCase {
        // Each text holds an optional mode, the name, the type and, after the arrow, an optional
        // test value.
        std::vector<std::string> parameters;
        const char* call;
    };
    // In the first row x passes 5 directly, y is output and passes @y without a SET, and the
    // lower-case inout z is set to 7 before the call and then passed as @z. The name integer_value
    // begins with the letters of a mode but must be read as a plain name, so it passes NULL. Later
    // rows put a comma inside a type, an arrow inside an enum value and quotes inside names, none
    // of which may split the text.
    const CallerCase calls[] = {
        {{"IN x INT => 5", "OUT y INT", "inout z INT => 7", "integer_value INT"}, "SET @z = 7;\nCALL `s`.`p`(5, @y, @z, NULL)"},
        {{"IN x DECIMAL(10, 2) => -1.5"}, "CALL `s`.`p`(-1.5)"},
        {{"x INT UNSIGNED => 3.25", "`a b` VARCHAR(20) CHARSET utf8mb4 => 'a b'"}, "CALL `s`.`p`(3.25, 'a b')"},
        {{"IN e ENUM('a=>b','c') => 'it''s'", "INOUT `o``k` INT => NULL"},
         "SET @`o``k` = NULL;\nCALL `s`.`p`('it''s', @`o``k`)"},
        {{"OUT \"q\" INT"}, "CALL `s`.`p`(@\"q\")"},
    };
    for (const auto& c : calls) {
        p->get_parameters()->assign(c.parameters.begin(), c.parameters.end());
        EXPECT_EQ(builder.build_caller(p), c.call);
    }
    // Without a name there is nothing to build a call from, so an exception is expected rather
    // than incomplete SQL.
    p->get_parameters()->assign({"=> 1"});
    EXPECT_THROW(builder.build_caller(p), Tavrin::Error);

    auto e = std::make_shared<MetaEvent>("d", "s", "e");
    e->set_schedule("EVERY 1 DAY");
    e->set_completion("NOT PRESERVE");
    e->set_state("ENABLE");
    e->set_body("DELETE FROM t");
    EXPECT_EQ(builder.build_event(e), "CREATE EVENT `s`.`e`\n"
                                      "\tON SCHEDULE EVERY 1 DAY ON COMPLETION NOT PRESERVE ENABLE\n"
                                      "\tDO DELETE FROM t\n")
        << "a new event whose name must be free";
    e->set_definer("root@localhost");
    e->set_comment("c");
    // Altering restates the whole event, schedule and body included, not just the definer and
    // comment that were added. The body is passed on without a closing semicolon.
    EXPECT_EQ(builder.patch_event(e), "ALTER DEFINER = `root`@`localhost` EVENT `s`.`e`\n"
                                      "\tON SCHEDULE EVERY 1 DAY ON COMPLETION NOT PRESERVE ENABLE\n"
                                      "\tCOMMENT 'c'\n"
                                      "\tDO DELETE FROM t\n");

    // The catalogue's words for state and completion become the statement's clauses; others are left out.
    e->set_comment("");
    e->set_definer("");
    struct StateCase { const char* state; const char* completion; const char* line; };
    // Both ENABLED here and ENABLE above lead to ENABLE. An empty completion writes no clause. In
    // the last row the values merely begin with valid words; they have to match as a whole, so
    // both are left out and only the schedule remains.
    const StateCase states[] = {
        {"ENABLED", "PRESERVE", "\tON SCHEDULE EVERY 1 DAY ON COMPLETION PRESERVE ENABLE\n"},
        {"DISABLED", "NOT PRESERVE", "\tON SCHEDULE EVERY 1 DAY ON COMPLETION NOT PRESERVE DISABLE\n"},
        {"SLAVESIDE_DISABLED", "", "\tON SCHEDULE EVERY 1 DAY DISABLE ON SLAVE\n"},
        {"ENABLE; DROP TABLE t", "PRESERVE DO x", "\tON SCHEDULE EVERY 1 DAY\n"},
    };
    for (const auto& c : states) {
        // The event is reused, so state and completion are both set for every row, and nothing
        // carries over from the one before.
        e->set_state(c.state);
        e->set_completion(c.completion);
        EXPECT_EQ(builder.build_event(e),
                  std::string("CREATE EVENT `s`.`e`\n") + c.line + "\tDO DELETE FROM t\n")
            << c.state;
    }
}

TEST(MariaDBBuilderAccounts, Users) {
    // A star followed by 40 hexadecimal digits is the form of a native password hash. A password
    // of this shape is taken as already hashed and written with BY PASSWORD instead of plain BY.
    const std::string hash = "*" + std::string(40, 'A');
    struct Case {
        const char* what;
        std::string password;
        std::map<std::string, std::string> attributes;
        std::string expected;
    };
    // Limits of 0 are still written out, since they were given explicitly; rows without these keys
    // expect no WITH clause. The statement time may be a fraction.
    const std::map<std::string, std::string> zero{{"MAX_QUERIES", "0"}, {"MAX_UPDATES", "0"}, {"MAX_CONNECTIONS", "0"},
                                                  {"USER_CONNECTIONS", "0"}, {"MAX_STATEMENT_TIME", "0.5"}};
    const auto with = [&zero](std::map<std::string, std::string> more) {
        // Inserting into a map keeps keys that are already there, so a value given by the row
        // would win over the shared one.
        more.insert(zero.begin(), zero.end());
        return more;
    };
    // The text ends with the two blanks that stand before the PASSWORD EXPIRE clause. The row
    // without such a policy cuts one of them off, because there only one blank precedes the
    // semicolon.
    const std::string limits = "\n  WITH MAX_QUERIES_PER_HOUR 0 MAX_UPDATES_PER_HOUR 0 MAX_CONNECTIONS_PER_HOUR 0 "
                               "MAX_USER_CONNECTIONS 0 MAX_STATEMENT_TIME 0.5\n  ";
    // The plugin decides how the password is written. With ed25519 a typed password goes through
    // PASSWORD(), while a stored string is quoted as it is; with unix_socket the given password x
    // does not appear. SPECIFIED joins the certificate fields present with AND, and writes no
    // REQUIRE when there are none. Unknown policies and limits that are not numbers, such as
    // SOMETIMES and 1; DROP, are left out.
    const std::vector<Case> cases{
        {"typed password", "p'w\\", with({{"PLUGIN", "default"}, {"SSL_TYPE", "NONE"}, {"PASSWORD_POLICY", "DEFAULT"}}),
         "CREATE USER `app`@`%` IDENTIFIED BY 'p\\'w\\\\' \n  REQUIRE NONE " + limits + "PASSWORD EXPIRE DEFAULT;\n"},
        {"stored native hash", hash, with({{"PLUGIN", "mysql_native_password"}, {"SSL_TYPE", "ANY"}}),
         "CREATE USER `app`@`%` IDENTIFIED BY PASSWORD '" + hash + "' \n  REQUIRE SSL " + limits.substr(0, limits.size() - 1) + ";\n"},
        {"typed password for another plugin: the server hashes it", "a'bc",
         with({{"PLUGIN", "ed25519"}, {"PASSWORD_POLICY", "NEVER"}}),
         "CREATE USER `app`@`%` IDENTIFIED VIA `ed25519` USING PASSWORD('a\\'bc') \n  " + limits +
             "PASSWORD EXPIRE NEVER;\n"},
        {"socket", "x", with({{"PLUGIN", "unix_socket"}, {"SSL_TYPE", "SPECIFIED"}, {"X509_SUBJECT", "/CN=x"},
                              {"X509_CIPHER", "AES"}, {"PASSWORD_POLICY", "INTERVAL"}, {"PASSWORD_LIFETIME", "30"}}),
         "CREATE USER `app`@`%` IDENTIFIED VIA `unix_socket` \n  REQUIRE SUBJECT '/CN=x' AND CIPHER 'AES' " + limits +
             "PASSWORD EXPIRE INTERVAL 30 DAY;\n"},
        {"issuer", "", {{"SSL_TYPE", "SPECIFIED"}, {"X509_ISSUER", "i"}, {"X509_CIPHER", "c"}, {"MAX_QUERIES", "1; DROP"}},
         "CREATE USER `app`@`%` \n  REQUIRE ISSUER 'i' AND CIPHER 'c' \n  \n ;\n"},
        {"nothing specified", "", {{"SSL_TYPE", "SPECIFIED"}, {"PASSWORD_POLICY", "SOMETIMES"}},
         "CREATE USER `app`@`%` \n  \n  \n ;\n"},
        // Read from the server: the hash stays a hash; an account without one gets no password.
        {"read native account", "", {{"PLUGIN", "mysql_native_password"}, {"AUTHENTICATION_STRING", hash}},
         "CREATE USER `app`@`%` IDENTIFIED BY PASSWORD '" + hash + "' \n  \n  \n ;\n"},
        {"read plugin account", "", {{"PLUGIN", "ed25519"}, {"AUTHENTICATION_STRING", "QwErTy"}},
         "CREATE USER `app`@`%` IDENTIFIED VIA `ed25519` USING 'QwErTy' \n  \n  \n ;\n"},
        {"read account without password", "", {{"PLUGIN", "mysql_native_password"}, {"AUTHENTICATION_STRING", ""}},
         "CREATE USER `app`@`%` \n  \n  \n ;\n"},
    };
    for (const auto& c : cases) {
        // The name is split at the @ into `app`@`%`. A new user for each row keeps attributes of
        // earlier rows out of the result.
        auto user = std::make_shared<MetaUser>("", "", "app@%");
        user->set_password(c.password);
        user->get_attributes()->insert(c.attributes.begin(), c.attributes.end());
        EXPECT_EQ(builder.build_user(user), c.expected) << c.what;
    }
}

TEST(MariaDBBuilderAccounts, Roles) {
    auto role = std::make_shared<MetaRole>("", "", "r");
    EXPECT_EQ(builder.build_role(role), "CREATE ROLE `r`;");
    // The administrator may be a user or another role. A name with an @ is split and quoted as
    // user and host; r`2 below has none and is quoted as one name, with its backtick doubled.
    role->get_attributes()->insert({"WITH ADMIN", "u@h"});
    EXPECT_EQ(builder.build_role(role), "CREATE ROLE `r` WITH ADMIN `u`@`h`;");
    role->get_attributes()->at("WITH ADMIN") = "r`2";
    EXPECT_EQ(builder.build_role(role), "CREATE ROLE `r` WITH ADMIN `r``2`;");
}

} // namespace
