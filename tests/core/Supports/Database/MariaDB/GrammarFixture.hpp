#pragma once

// A database that uses MariaDB 10.11's CREATE TABLE grammar clause by clause (each table option,
// column attribute, index kind, constraint form, partitioning, system versioning, application-time
// periods, sequences, each storage engine of the test server) and every form of routine, trigger,
// event and view, with hostile names and values (quotes, backslashes, backticks, reserved words).
// Tests that write objects back (the builder, the dump) compare the server's own SHOW CREATE
// texts of the original and the copy, and CHECKSUM TABLE of every table.

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/Statement.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"

#include <map>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

// The statements, run in the fixture's database (its default database), with backslash escapes.
inline const std::vector<std::string>& grammar_fixture() {
    static const std::vector<std::string> statements = {
        // Column attributes, index kinds and the options InnoDB takes.
        "CREATE TABLE attrs ("
        " id INT(1) NOT NULL AUTO_INCREMENT,"
        " a VARCHAR(100) COMPRESSED CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT 'x''y\\\\z' COMMENT 'c\\'o\\\\m',"
        " b BLOB COMPRESSED, hb TEXT, bin VARBINARY(10), cb CHAR(5) CHARACTER SET binary,"
        " inv INT INVISIBLE DEFAULT 3, chk INT CHECK (chk > 0 AND chk <> 7),"
        " g POINT NOT NULL, e ENUM('g\\\\h','it''s','x y','') DEFAULT 'it''s', st SET('a','b\\\\c'),"
        " ts TIMESTAMP(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3) ON UPDATE CURRENT_TIMESTAMP(3),"
        " dtm DATETIME DEFAULT '2001-02-03 04:05:06', dflt VARCHAR(20) DEFAULT (CONCAT('q\\\\', 'r')),"
        " gen INT AS (zf * 2) PERSISTENT, gv VARCHAR(20) AS (CONCAT(a, '\\\\-')) VIRTUAL,"
        " pre VARCHAR(200), zf INT(5) UNSIGNED ZEROFILL, sm SMALLINT(3) UNSIGNED, big BIGINT(20),"
        " dec1 DECIMAL(7,3) DEFAULT 1.5, fl FLOAT(7,2), dbl DOUBLE, bits BIT(3) DEFAULT b'101', yr YEAR,"
        " js JSON CHECK (JSON_VALID(js)), tm TIME(2), u UUID, ip INET6,"
        " PRIMARY KEY (id),"
        " UNIQUE KEY uh (hb) USING HASH,"
        " KEY kp (pre(10) DESC, bin) COMMENT 'i\\\\dx''s',"
        " KEY kig (zf) IGNORED,"
        " SPATIAL KEY sp (g),"
        " FULLTEXT KEY ft (pre),"
        " CONSTRAINT tchk CHECK (zf < 1000000 OR a <> 'p\\\\q')"
        ") ENGINE=InnoDB AUTO_INCREMENT=55 DEFAULT CHARSET=latin1 COLLATE=latin1_general_ci ROW_FORMAT=COMPRESSED"
        " KEY_BLOCK_SIZE=8 STATS_PERSISTENT=1 STATS_AUTO_RECALC=0 STATS_SAMPLE_PAGES=7 MIN_ROWS=2 MAX_ROWS=1000"
        " CHECKSUM=1 COMMENT='t\\'1\\\\'",
        "INSERT INTO attrs (id, a, b, hb, bin, cb, inv, chk, g, e, st, pre, zf, js, u, ip) VALUES"
        " (1, 'r\\\\s''t', 'blob\\0', 'hash', X'00FF', 'ab', 4, 1, POINT(1, 2), 'g\\\\h', 'a,b\\\\c', 'prefix', 3,"
        " '{\"k\": \"v\\\\\\\\\"}', '123e4567-e89b-12d3-a456-426655440000', '::1'),"
        " (2, NULL, NULL, NULL, NULL, NULL, DEFAULT, NULL, POINT(0, 0), '', '', NULL, NULL, NULL, NULL, NULL)",
        // Hostile names everywhere a name stands.
        "CREATE TABLE `we``ird \"t\\able\"` (`sel ect` INT NOT NULL, `from` VARCHAR(10) COMMENT '`''\"',"
        " `a``b` INT, PRIMARY KEY (`sel ect`), KEY `k``1` (`from`, `a``b`)) COMMENT 'semi;colon'",
        "INSERT INTO `we``ird \"t\\able\"` VALUES (1, 'x;y', 2), (2, '\\\\', NULL)",
        // A primary key over a prefix of one column, and the table options of a plain table.
        "CREATE TABLE prefix_pk (id VARCHAR(100) NOT NULL, PRIMARY KEY (id(10))) ROW_FORMAT=DYNAMIC",
        "INSERT INTO prefix_pk VALUES ('abcdefghijk')",
        // System versioning: implicit, and with its own columns and history partitions.
        "CREATE TABLE sv (id INT PRIMARY KEY, x INT WITHOUT SYSTEM VERSIONING) WITH SYSTEM VERSIONING",
        "INSERT INTO sv VALUES (1, 1), (2, 2)",
        "CREATE TABLE sv2 (id INT, s TIMESTAMP(6) AS ROW START INVISIBLE, e TIMESTAMP(6) AS ROW END INVISIBLE,"
        " PERIOD FOR SYSTEM_TIME(s, e)) WITH SYSTEM VERSIONING"
        " PARTITION BY SYSTEM_TIME INTERVAL 1 MONTH STARTS '2020-01-01 00:00:00' PARTITIONS 3",
        "INSERT INTO sv2 (id) VALUES (7)",
        // An application-time period, a key without overlaps, and a check that only looks like one.
        "CREATE TABLE ap (id INT, d1 DATE NOT NULL, d2 DATE NOT NULL, n1 INT, n2 INT, PERIOD FOR app(d1, d2),"
        " UNIQUE KEY u (id, app WITHOUT OVERLAPS), CONSTRAINT looks CHECK (`n1` < `n2`))",
        "INSERT INTO ap VALUES (1, '2020-01-01', '2020-02-01', 1, 2)",
        // Partitioning. (A partition comment holding a quote or a backslash cannot be created on a
        // NO_BACKSLASH_ESCAPES session at all: the server re-reads its own text of the clause.)
        "CREATE TABLE pr (id INT NOT NULL, y INT) PARTITION BY RANGE (id) SUBPARTITION BY HASH(y) SUBPARTITIONS 2"
        " (PARTITION p0 VALUES LESS THAN (10) COMMENT 'p c', PARTITION p1 VALUES LESS THAN MAXVALUE)",
        "INSERT INTO pr VALUES (1, 1), (20, 2)",
        "CREATE TABLE pl (id INT, c VARCHAR(5)) PARTITION BY LIST COLUMNS (c)"
        " (PARTITION a VALUES IN ('a', 'b\\\\'), PARTITION b DEFAULT)",
        "INSERT INTO pl VALUES (1, 'a'), (2, 'zz'), (3, 'b\\\\')",
        "CREATE TABLE pk (id INT PRIMARY KEY) PARTITION BY LINEAR KEY (id) PARTITIONS 4",
        "INSERT INTO pk VALUES (1), (2), (3)",
        // A sequence that has moved on.
        "CREATE SEQUENCE sq START WITH 5 INCREMENT BY 3 MINVALUE 2 MAXVALUE 1000 CACHE 7 CYCLE",
        "SELECT NEXTVAL(sq)",
        // Other engines and their options.
        "CREATE TABLE mem (id INT, k INT, KEY k (k) USING BTREE, KEY k2 (id)) ENGINE=MEMORY",
        "INSERT INTO mem VALUES (1, 2)",
        "CREATE TABLE ar (id INT, KEY (id)) ENGINE=Aria TRANSACTIONAL=1 PAGE_CHECKSUM=1 ROW_FORMAT=PAGE",
        "INSERT INTO ar VALUES (1)",
        "CREATE TABLE mi (id INT, v CHAR(4)) ENGINE=MyISAM CHECKSUM=1 DELAY_KEY_WRITE=1 PACK_KEYS=1"
        " AVG_ROW_LENGTH=100 ROW_FORMAT=FIXED",
        "INSERT INTO mi VALUES (1, 'mi')",
        "CREATE TABLE cs (id INT NOT NULL, v VARCHAR(10) NOT NULL) ENGINE=CSV",
        "INSERT INTO cs VALUES (1, 'c\\\\s')",
        "CREATE TABLE pc (id INT) ENGINE=InnoDB PAGE_COMPRESSED=1 PAGE_COMPRESSION_LEVEL=3",
        "CREATE TABLE en (e ENUM('x', 'y') CHARACTER SET binary, t TEXT CHARACTER SET binary,"
        " v VARCHAR(3) CHARACTER SET binary)",
        "INSERT INTO en VALUES ('y', X'00', 'v')",
        // Zero-length columns: a length of 0 is a length.
        "CREATE TABLE zl (a CHAR(0), b BINARY(0) NOT NULL, c VARCHAR(0) NOT NULL DEFAULT '', d VARBINARY(0))",
        "INSERT INTO zl VALUES ('', '', '', NULL), (NULL, '', '', '')",
        // A key's own block size and method, as written: on the primary key, a unique and a plain
        // key, where the table has one of its own and where it has none; the engine's own method
        // named, the other one named, and none.
        "CREATE TABLE kbi (id INT NOT NULL, k INT, v VARCHAR(10), PRIMARY KEY (id) USING BTREE KEY_BLOCK_SIZE=4,"
        " UNIQUE KEY u (k) KEY_BLOCK_SIZE=2, KEY p (v) USING HASH KEY_BLOCK_SIZE=16, KEY n (v, k) USING BTREE,"
        " KEY d (k, v))",
        "INSERT INTO kbi VALUES (1, 1, 'a')",
        "CREATE TABLE kbm (id INT NOT NULL, k INT, PRIMARY KEY (id) KEY_BLOCK_SIZE=4096,"
        " UNIQUE KEY u (k) USING HASH, KEY p (k) USING BTREE, KEY d (id, k)) ENGINE=MyISAM KEY_BLOCK_SIZE=2048",
        "INSERT INTO kbm VALUES (1, 1)",
        "CREATE TABLE memh (id INT NOT NULL, k INT, PRIMARY KEY (id) USING BTREE, KEY h (k) USING HASH,"
        " KEY b (id, k) USING BTREE, KEY d (k, id)) ENGINE=MEMORY",
        "INSERT INTO memh VALUES (1, 2)",
        // A check of the user's named like the table's period, beside the period's own.
        "CREATE TABLE apc (id INT, d1 DATE NOT NULL, d2 DATE NOT NULL, PERIOD FOR app(d1, d2),"
        " CONSTRAINT app CHECK (id > 0))",
        "INSERT INTO apc VALUES (1, '2020-01-01', '2020-02-01')",
        // Aria reports TRANSACTIONAL whether it was given or not.
        "CREATE TABLE ar_plain (id INT) ENGINE=Aria",
        "CREATE TABLE ar_dyn (id INT) ENGINE=Aria ROW_FORMAT=DYNAMIC",
        "CREATE TABLE ar_t0 (id INT) ENGINE=Aria TRANSACTIONAL=0 ROW_FORMAT=FIXED",
        "INSERT INTO ar_plain VALUES (1)",
        // Options the engine defines, named as the statement named them.
        "CREATE TABLE eo (id INT) ENGINE=InnoDB page_compressed=1 `Page_Compression_Level`=2 `encrypted`=NO",
        // A merge table over a MyISAM table.
        "CREATE TABLE mu (id INT) ENGINE=MyISAM",
        "INSERT INTO mu VALUES (5)",
        "CREATE TABLE mrg (id INT) ENGINE=MRG_MyISAM UNION=(mu) INSERT_METHOD=LAST",
        // Control bytes in values and in ENUM/SET members: NUL, CR, LF, CR LF, 0x1A, backslash, quote.
        "CREATE TABLE ctl (id INT PRIMARY KEY, c CHAR(20), t TEXT, b BLOB,"
        " e ENUM('a\\0b', 'c\\r\\nd', 'l\\nf', 'z\\Z', 'b\\\\s', 'q''t', 'r\\r'),"
        " s SET('x\\ry', 'n\\0l', 'k\\nk', 'q''\\\\'))",
        "INSERT INTO ctl VALUES (1, 'a\\0b\\r\\n', 'x\\r\\ny\\nz\\rw\\Z\\\\q''\\0', 'b\\0\\r\\n\\Z\\\\''', 'c\\r\\nd',"
        " 'x\\ry,n\\0l'), (2, '\\r\\n', '\\0', '\\r', 'a\\0b', 'k\\nk,q''\\\\'), (3, 'z\\Z', '\\n\\r\\n', '\\Z', 'z\\Z', ''),"
        " (4, '''\\\\', 'r\\r', '', 'r\\r', 'k\\nk')",
        // Foreign keys: actions, a key to the table itself, a key over two columns.
        "CREATE TABLE parent (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (b, a))",
        "INSERT INTO parent VALUES (1, 'one')",
        "CREATE TABLE child (id INT NOT NULL PRIMARY KEY, up INT, pa INT, pb VARCHAR(20),"
        " CONSTRAINT fk_up FOREIGN KEY (up) REFERENCES child (id) ON DELETE SET NULL,"
        " CONSTRAINT `fk ``parent` FOREIGN KEY (pb, pa) REFERENCES parent (b, a) ON DELETE CASCADE ON UPDATE RESTRICT)",
        "INSERT INTO child VALUES (1, NULL, 1, 'one'), (2, 1, NULL, NULL)",
        // Routines: quoted parameters, a one-statement block, bodies written under other modes.
        "CREATE FUNCTION `f``n`(`my param` INT, `select` VARCHAR(5)) RETURNS VARCHAR(40) DETERMINISTIC"
        " COMMENT 'f\\\\c''s' RETURN CONCAT(`my param`, `select`, 'x\\\\y')",
        "CREATE PROCEDURE one_block(IN n INT) BEGIN SELECT n; END",
        "CREATE PROCEDURE modes_io(IN a INT, OUT b INT, INOUT c VARCHAR(10)) SQL SECURITY INVOKER READS SQL DATA"
        " lbl: BEGIN DECLARE i INT DEFAULT 0; WHILE i < a DO SET i = i + 1; END WHILE; SET b = i;"
        " IF c IS NULL THEN LEAVE lbl; END IF; SET c = CONCAT(c, ';'); END",
        "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')",
        "CREATE PROCEDURE raw_mode() COMMENT 'n\\o' SELECT 'a\\b' AS raw",
        "CREATE TRIGGER raw_trigger BEFORE INSERT ON mi FOR EACH ROW SET NEW.v = 'c\\d'",
        "CREATE EVENT raw_event ON SCHEDULE EVERY 1 HOUR DISABLE COMMENT 'e\\v' DO SET @raw = 'e\\v'",
        "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')",
        "SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')",
        "CREATE FUNCTION ansi() RETURNS INT DETERMINISTIC RETURN (SELECT COUNT(*) FROM \"parent\")",
        "SET SESSION sql_mode = REPLACE(@@sql_mode, 'ANSI_QUOTES', '')",
        // Triggers: a block, a single statement, an order among triggers of one event.
        "CREATE TRIGGER bump BEFORE INSERT ON parent FOR EACH ROW BEGIN SET NEW.b = CONCAT(NEW.b, '\\\\'); END",
        "CREATE TRIGGER bump2 BEFORE INSERT ON parent FOR EACH ROW PRECEDES bump SET NEW.a = NEW.a + 1",
        "CREATE TRIGGER `after del` AFTER DELETE ON child FOR EACH ROW DELETE FROM parent WHERE a = OLD.pa",
        // Events: one-time in a zone of its own, recurring with its limits.
        "SET SESSION time_zone = '+05:00'",
        "CREATE EVENT once ON SCHEDULE AT '2031-01-02 03:04:05' ON COMPLETION PRESERVE DISABLE"
        " COMMENT 'o\\\\n''ce' DO DELETE FROM mem WHERE id = 99",
        "CREATE EVENT every ON SCHEDULE EVERY '1:30' HOUR_MINUTE STARTS '2030-01-01 00:00:00'"
        " ENDS '2032-01-01 00:00:00' DISABLE DO BEGIN INSERT INTO ar VALUES (2); DELETE FROM ar WHERE id = 2; END",
        "SET SESSION time_zone = '+00:00'",
        // Views: every head clause, a literal with a backslash, a view read by another.
        "CREATE ALGORITHM=MERGE SQL SECURITY INVOKER VIEW b_base AS SELECT a, b FROM parent WHERE b <> 'x\\\\y'"
        " WITH CASCADED CHECK OPTION",
        "CREATE VIEW a_top AS SELECT a FROM b_base WHERE a < 10 WITH LOCAL CHECK OPTION",
        "CREATE ALGORITHM=TEMPTABLE VIEW `v``iew` AS SELECT COUNT(*) AS `n` FROM attrs",
    };
    return statements;
}

// The session reads literals in `escapes`, and the connection's texts say so.
inline void set_session_escapes(Verdane::Contracts::Database::IConnection& connection,
                                Verdane::Helpers::Sql::Escapes escapes) {
    connection.execute_no_query(escapes == Verdane::Helpers::Sql::Escapes::no_backslash
                                    ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                    : "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
    if (auto statement = std::dynamic_pointer_cast<Verdane::Supports::Database::Statement>(connection.statement()))
        statement->set_escapes(escapes);
}

// The objects of the fixture by the SHOW CREATE statement that prints them.
struct FixtureObject {
    const char* kind; // TABLE, SEQUENCE, VIEW, PROCEDURE, FUNCTION, TRIGGER, EVENT
    const char* name;
};

inline const std::vector<FixtureObject>& grammar_objects() {
    static const std::vector<FixtureObject> objects = {
        {"TABLE", "attrs"},       {"TABLE", "we`ird \"t\\able\""}, {"TABLE", "prefix_pk"}, {"TABLE", "sv"},
        {"TABLE", "sv2"},         {"TABLE", "ap"},                 {"TABLE", "pr"},        {"TABLE", "pl"},
        {"TABLE", "pk"},          {"TABLE", "mem"},                {"TABLE", "ar"},        {"TABLE", "mi"},
        {"TABLE", "cs"},          {"TABLE", "pc"},                 {"TABLE", "en"},        {"TABLE", "parent"},
        {"TABLE", "child"},       {"TABLE", "zl"},                 {"TABLE", "kbi"},       {"TABLE", "kbm"},
        {"TABLE", "memh"},        {"TABLE", "apc"},                {"TABLE", "ar_plain"},  {"TABLE", "ar_dyn"},
        {"TABLE", "ar_t0"},       {"TABLE", "eo"},                 {"TABLE", "mu"},        {"TABLE", "mrg"},
        {"TABLE", "ctl"},         {"SEQUENCE", "sq"},              {"FUNCTION", "f`n"},   {"FUNCTION", "ansi"},
        {"PROCEDURE", "one_block"}, {"PROCEDURE", "modes_io"},     {"PROCEDURE", "raw_mode"},
        {"TRIGGER", "raw_trigger"}, {"TRIGGER", "bump"},           {"TRIGGER", "bump2"},   {"TRIGGER", "after del"},
        {"EVENT", "raw_event"},   {"EVENT", "once"},               {"EVENT", "every"},     {"VIEW", "b_base"},
        {"VIEW", "a_top"},        {"VIEW", "v`iew"},
    };
    return objects;
}

// What the server prints for one object, reduced to what a faithful copy must repeat: the CREATE
// text and the sql_mode (and time zone) the object runs under; not creation times or the
// client's character set. A trigger's CREATE text is the statement as it was typed, which a copy
// repeats, beside its catalogue row (its place among the table's triggers). `connection` must be
// inside the object's database.
inline std::string show_create(Verdane::Contracts::Database::IConnection& connection, const FixtureObject& object) {
    namespace Sql = Verdane::Helpers::Sql;
    const std::string kind = object.kind;
    auto model = connection.execute_as_model("SHOW CREATE " + kind + " " + Sql::quote_identifier(object.name));
    if (!model || model->get_n_items() == 0) return "(missing)";
    const auto cell = [&](int column) {
        auto value = model->get_value_at(column, 0);
        return value && !value->get_is_null() ? value->to_string() : std::string("NULL");
    };
    if (kind == "TABLE" || kind == "SEQUENCE" || kind == "VIEW") return cell(1);
    if (kind == "PROCEDURE" || kind == "FUNCTION") return cell(1) + "\n" + cell(2);
    if (kind == "TRIGGER") {
        auto catalogue = connection.execute_as_model(
            "SELECT CONCAT_WS('|', EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_ORDER, ACTION_TIMING, DEFINER) "
            "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME = " +
            Sql::quote_string(object.name));
        auto facts = catalogue && catalogue->get_n_items() ? catalogue->get_value_at(0, 0) : nullptr;
        return cell(1) + "\n" + (facts ? facts->to_string() : "") + "\n" + cell(2);
    }
    return cell(1) + "\n" + cell(2) + "\n" + cell(3); // EVENT: sql_mode, time_zone, CREATE
}

// Every fixture object's text, by kind and name.
inline std::map<std::string, std::string> show_all(Verdane::Contracts::Database::IConnection& connection) {
    std::map<std::string, std::string> texts;
    for (const auto& object : grammar_objects())
        texts[std::string(object.kind) + " " + object.name] = show_create(connection, object);
    return texts;
}

// CHECKSUM TABLE of every fixture table. A system-versioned table's rows carry the times the
// server set when they were written, so its visible rows are compared instead.
inline std::map<std::string, std::string> checksum_all(Verdane::Contracts::Database::IConnection& connection) {
    namespace Sql = Verdane::Helpers::Sql;
    static const std::map<std::string, std::string> versioned = {
        {"sv", "SELECT GROUP_CONCAT(CONCAT_WS(',', id, x) ORDER BY id) FROM sv"},
        {"sv2", "SELECT GROUP_CONCAT(id ORDER BY id) FROM sv2"},
    };
    std::map<std::string, std::string> sums;
    for (const auto& object : grammar_objects()) {
        if (std::string(object.kind) != "TABLE") continue;
        if (const auto rows = versioned.find(object.name); rows != versioned.end()) {
            auto value = connection.execute_as_scalar(rows->second);
            sums[object.name] = value && !value->get_is_null() ? value->to_string() : "NULL";
            continue;
        }
        auto model = connection.execute_as_model("CHECKSUM TABLE " + Sql::quote_identifier(object.name) + " EXTENDED");
        auto value = model && model->get_n_items() ? model->get_value_at(1, 0) : nullptr;
        sums[object.name] = value && !value->get_is_null() ? value->to_string() : "NULL";
    }
    return sums;
}

} // namespace Tavrin::TestSupport
