// The connection editor's text rules: ports as typed and the title of an unnamed connection.
#include "application/Dialogs/ConnectionDialog.hpp"
#include "application/Dialogs/AttachDatabaseDialog.hpp"
#include "application/Dialogs/SmallPrompts.hpp"
#include "application/Helpers/ConnectionFolder.hpp"

#include <gtest/gtest.h>

using Tavrin::Dialogs::AttachedDatabase;
using Tavrin::Dialogs::ConnectionDialog;
using Tavrin::Dialogs::GotoCellDialog;

// Surrounding blanks are ignored and a leading zero does not mean octal: "017" is 17, not 15. No
// valid port is negative, so -1 can stand for an empty result.
TEST(ConnectionDialogText, PortsAreDecimalFromOneTo65535) {
    struct Case { const char* text; int expected; }; // -1: refused
    const Case cases[] = {
        {"3306", 3306}, {" 8080 ", 8080}, {"1", 1}, {"65535", 65535},
        {"0", -1}, {"65536", -1}, {"70000", -1}, {"12a", -1}, {"0x1F90", -1}, {"-1", -1}, {"", -1},
        {"   ", -1}, {"017", 17}, {"999999", -1},
    };
    for (const auto& c : cases) {
        const auto port = ConnectionDialog::parse_port(c.text);
        EXPECT_EQ(port ? static_cast<int>(*port) : -1, c.expected) << '"' << c.text << '"';
    }
}

// The part in brackets depends on the port and the provider: port "0" drops it, SQLite drops it
// even with port 3306, while a host of "0" is still printed when the port is set.
TEST(ConnectionDialogText, TitleOfAnUnnamedConnection) {
    struct Case { const char* base; const char* provider; const char* port; const char* host; const char* title; };
    const Case cases[] = {
        {"shop", "MariaDB", "3306", "db.example", "shop@MariaDB(3306@db.example)"},
        {"Untitled", "MariaDB", "0", "0", "Untitled@MariaDB"},
        {"shop.db", "SQLite", "0", "0", "shop.db@SQLite"},
        {"shop.db", "SQLite", "3306", "127.0.0.1", "shop.db@SQLite"},
        {"Untitled", "MySQL", "3306", "0", "Untitled@MySQL(3306@0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionDialog::make_title(c.base, c.provider, c.port, c.host), c.title) << c.title;
}

// The schema ends at the first comma and, with two or more commas, the key starts after the last
// one. So "s,/data/a,b.db,KEY==" keeps the comma inside the file name. With a single comma the
// rest is all file. Joining writes both commas even for an empty key.
TEST(ConnectionDialogText, AttachedDatabaseEntries) {
    struct Case { const char* entry; const char* schema; const char* file; const char* key; };
    const Case cases[] = {
        {"main2,/data/shop.db,", "main2", "/data/shop.db", ""},
        {"s,/data/a,b.db,KEY==", "s", "/data/a,b.db", "KEY=="},
        {"only", "only", "", ""},
        {"s,/f.db", "s", "/f.db", ""},
    };
    for (const auto& c : cases) {
        const auto d = AttachedDatabase::parse(c.entry);
        EXPECT_EQ(d.schema, c.schema) << c.entry;
        EXPECT_EQ(d.file, c.file) << c.entry;
        EXPECT_EQ(d.key, c.key) << c.entry;
    }
    EXPECT_EQ((AttachedDatabase{"s", "/f.db", ""}).join(), "s,/f.db,");
}

// Typed places count from 1 and results from 0, in a grid of 250 rows and 7 columns: "12:5" gives
// row 11, column 4. Leaving the column out gives -1, but a colon with nothing after it is refused.
TEST(GotoCellText, RowAndOptionalColumnInsideTheGrid) {
    struct Case { const char* text; int row; int column; }; // row -1: refused
    const Case cases[] = {
        {"1", 0, -1}, {"250", 249, -1}, {"12:5", 11, 4}, {" 3:7 ", 2, 6},
        {" 3 : 4 ", 2, 3},
        {"251", -1, 0}, {"0", -1, 0}, {"3:8", -1, 0}, {"3:", -1, 0}, {":3", -1, 0}, {"a", -1, 0}, {"", -1, 0},
        {"-1", -1, 0}, {"1:0", -1, 0}, {"99999999999999999999999", -1, 0},
    };
    for (const auto& c : cases) {
        const auto cell = GotoCellDialog::parse_cell(c.text, 250, 7);
        if (c.row < 0) {
            EXPECT_FALSE(cell) << c.text;
            continue;
        }
        ASSERT_TRUE(cell) << c.text;
        EXPECT_EQ(static_cast<int>(cell->first), c.row) << c.text;
        EXPECT_EQ(cell->second, c.column) << c.text;
    }
}

// Each name has to remain exactly one path component: a slash becomes "_", ".." becomes "___" and
// an empty name becomes "_". The provider's name goes through the same replacement as the title.
TEST(ConnectionFolder, StaysTwoLevelsBelowTheDocumentsFolder) {
    using Tavrin::Helpers::connection_folder;
    EXPECT_EQ(connection_folder("/d", "MariaDB", "Prod"), "/d/MariaDB/Prod");
    EXPECT_EQ(connection_folder("/d", "MariaDB", "a/b"), "/d/MariaDB/a_b");
    EXPECT_EQ(connection_folder("/d", "MariaDB", ".."), "/d/MariaDB/___");
    EXPECT_EQ(connection_folder("/d", "MariaDB", ""), "/d/MariaDB/_");
    EXPECT_EQ(connection_folder("/d", "..", "x"), "/d/___/x");
}
