/*
 * Checks how password literals are hidden in SQL text before it is shown or kept. Each table row
 * holds an input and the full text expected back, so a change anywhere outside the secret fails as
 * well. mask_secrets works on a statement alone, and mask_server_message takes an error text
 * together with the statement that caused it, since the statement tells which literals are secret.
 */
#include "core/Foundation/SecretMask.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tavrin::Verdane::Foundation;

// The mask is six asterisks in single quotes whatever the secret's length or quoting, so "pa'ss"
// in double quotes also comes back as '******'. A hexadecimal literal loses its X with the digits,
// while a character set introducer such as _utf8mb4 stays in front of the mask.
TEST(SecretMask, MasksEveryStatementFormThatCarriesASecret) {
    struct Case {
        std::string sql, expected;
    };
    // Literals beside the secret must survive: the user and host names, MASTER_HOST, the file name
    // of ATTACH and the unix_socket alternative after OR. The last row holds two statements in one
    // text and expects both secrets masked, so the search may not stop at the first hit or at a
    // semicolon.
    const std::vector<Case> cases{
        {"CREATE USER 'bob'@'%' IDENTIFIED BY 's3cret'", "CREATE USER 'bob'@'%' IDENTIFIED BY '******'"},
        {"alter user bob identified by \"pa'ss\"", "alter user bob identified by '******'"},
        {"GRANT ALL ON *.* TO 'a'@'h' IDENTIFIED BY PASSWORD '*94BDCEBE19083CE2A1F959FD02F964C7AF4CFC29'",
         "GRANT ALL ON *.* TO 'a'@'h' IDENTIFIED BY PASSWORD '******'"},
        {"CREATE USER u IDENTIFIED VIA ed25519 USING PASSWORD('pw')",
         "CREATE USER u IDENTIFIED VIA ed25519 USING PASSWORD('******')"},
        {"CREATE USER u IDENTIFIED VIA mysql_native_password USING 'h1' OR unix_socket",
         "CREATE USER u IDENTIFIED VIA mysql_native_password USING '******' OR unix_socket"},
        {"CREATE USER u IDENTIFIED WITH caching_sha2_password AS 'hash'",
         "CREATE USER u IDENTIFIED WITH caching_sha2_password AS '******'"},
        {"SET PASSWORD = PASSWORD('x')", "SET PASSWORD = PASSWORD('******')"},
        {"SET PASSWORD = 'x'", "SET PASSWORD = '******'"},
        {"SET PASSWORD FOR 'bob'@'localhost' = 'x'", "SET PASSWORD FOR 'bob'@'localhost' = '******'"},
        {"set password for bob = old_password('x')", "set password for bob = old_password('******')"},
        {"CHANGE MASTER TO MASTER_HOST='h', MASTER_USER='r', MASTER_PASSWORD='x', MASTER_PORT=3306",
         "CHANGE MASTER TO MASTER_HOST='h', MASTER_USER='r', MASTER_PASSWORD='******', MASTER_PORT=3306"},
        {"ATTACH DATABASE 'f.db' AS aux KEY 'k'", "ATTACH DATABASE 'f.db' AS aux KEY '******'"},
        {"SELECT PASSWORD('x'), 1", "SELECT PASSWORD('******'), 1"},
        {"CREATE USER u IDENTIFIED BY /* note */ 'x'", "CREATE USER u IDENTIFIED BY /* note */ '******'"},
        {"/*!50706 CREATE USER u IDENTIFIED BY 'x' */", "/*!50706 CREATE USER u IDENTIFIED BY '******' */"},
        {"CREATE USER u IDENTIFIED BY _utf8mb4'x'", "CREATE USER u IDENTIFIED BY _utf8mb4'******'"},
        {"SET PASSWORD = _latin1 'x'", "SET PASSWORD = _latin1 '******'"},
        {"CREATE USER a IDENTIFIED BY 'x'; CREATE USER b IDENTIFIED BY X'7879'",
         "CREATE USER a IDENTIFIED BY '******'; CREATE USER b IDENTIFIED BY '******'"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_secrets(c.sql), c.expected) << c.sql;
}

// The words that announce a secret count only as code. Here they stand inside a string, a comment
// or a backticked name, or a similar word such as USING or AS appears without a secret after it.
// Empty text comes back empty.
TEST(SecretMask, LeavesOrdinaryStatementsAlone) {
    const std::vector<std::string> untouched{
        "SELECT 'IDENTIFIED BY x' AS label",
        "SELECT a AS b FROM t JOIN u USING (id) WHERE c = 'by'",
        "-- IDENTIFIED BY 'x'\nSELECT 1",
        "SELECT `password`, 'x' FROM users",
        "EXECUTE st USING @a, 'x'",
        "SET NAMES 'utf8mb4'",
        "INSERT INTO keys_t (`key`) VALUES ('k')",
        "SELECT * FROM t WHERE name = 'it''s; IDENTIFIED BY ''y'''",
        "",
    };
    for (const auto& sql : untouched) EXPECT_EQ(mask_secrets(sql), sql) << sql;
}

TEST(SecretMask, HonoursNoBackslashEscapes) {
    // Without backslash escapes the first literal ends at its second quote, so the secret follows.
    EXPECT_EQ(mask_secrets("CREATE USER u IDENTIFIED BY 'a\\' , 'b'", {.backslash_escapes = false}),
              "CREATE USER u IDENTIFIED BY '******' , 'b'");
    // By default the backslash escapes the quote, so 'a\'b' is one literal and is masked whole.
    // Ending it at the second quote would leave b' readable.
    EXPECT_EQ(mask_secrets("CREATE USER u IDENTIFIED BY 'a\\'b'"), "CREATE USER u IDENTIFIED BY '******'");
}

TEST(SecretMask, MasksTheSecretsAServerMessageQuotesBack) {
    const std::string near = "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB "
                             "server version for the right syntax to use near ";
    struct Case {
        std::string statement, message, expected;
    };
    // When the server's cut falls inside the literal, the mask is written closed and the dots are
    // kept after it. A message cut before the opening quote shows nothing secret and must stay as
    // it is.
    const std::vector<Case> cases{
        // The server quotes without escaping, so the secret's own quotes meet the message's.
        {"CREATE USERR x IDENTIFIED BY 'S3cr3t'", near + "'USERR x IDENTIFIED BY 'S3cr3t'' at line 1",
         near + "'USERR x IDENTIFIED BY '******'' at line 1"},
        // Cut inside the secret, right after its opening quote, and before it.
        {"CREATE USERR xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx IDENTIFIED BY 'S3cr3tS3cr3tS3cr3tS3cr3t'",
         near + "'USERR xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx IDENTIFIED BY 'S3cr3tS3...' at line 1",
         near + "'USERR xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx IDENTIFIED BY '******'...' at line 1"},
        {"CREATE USERR x IDENTIFIED BY 'S3cr3t'", near + "'USERR x IDENTIFIED BY '...' at line 1",
         near + "'USERR x IDENTIFIED BY '******'...' at line 1"},
        {"CREATE USERR x IDENTIFIED BY 'S3cr3t'", near + "'USERR x IDENTIFIED B...' at line 1",
         near + "'USERR x IDENTIFIED B...' at line 1"},
        // Every secret of the statement, also when quoted twice.
        {"SET PASSWORD FOR a = 'one1'; ALTER USERR b IDENTIFIED BY \"two2\"",
         "near 'USERR b IDENTIFIED BY \"two2\"' ('one1', 'one1')", "near 'USERR b IDENTIFIED BY '******'' ('******', '******')"},
        // Nothing else changes.
        {"SELECT * FROM `no'such`", "Table 'db.no'such' doesn't exist", "Table 'db.no'such' doesn't exist"},
        {"CREATE USER x IDENTIFIED BY 'S3cr3t'", "Operation CREATE USER failed for 'x'@'%'",
         "Operation CREATE USER failed for 'x'@'%'"},
        {"", "Lost connection to server during query", "Lost connection to server during query"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_server_message(c.message, c.statement), c.expected) << c.statement;
}
