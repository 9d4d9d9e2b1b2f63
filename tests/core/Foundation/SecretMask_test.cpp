#include "core/Foundation/SecretMask.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tavrin::Verdane::Foundation;

TEST(SecretMask, MasksEveryStatementFormThatCarriesASecret) {
    struct Case {
        std::string sql, expected;
    };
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
    EXPECT_EQ(mask_secrets("CREATE USER u IDENTIFIED BY 'a\\'b'"), "CREATE USER u IDENTIFIED BY '******'");
}
