// A designed database must end as the same database written by hand: same SHOW CREATE DATABASE
// (but for the name) and the same SCHEMATA row, for names that need quoting, character sets with
// and without a collation, comments with a quote, a backslash and a semicolon, in both escaping
// modes. A change alters the database read and no other; a taken name fails.
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/DatabaseDesign.hpp"
#include "core/Transform/TableDesign.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

namespace {

using Tavrin::Verdane::MetaModel::MetaDatabase;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Design = Tavrin::Verdane::Transform::DatabaseDesign;
namespace TableDesign = Tavrin::Verdane::Transform::TableDesign;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Escapes = Sql::Escapes;

// An empty charset, collation or comment means the option is left out. Both designed() and
// options() find that out by testing the first character, so the pointers must not be null.
struct Case {
    const char* suffix; // after a unique prefix
    const char* charset;
    const char* collation;
    const char* comment;
};

// Between them the rows cover a character set with its collation, one without, and neither, where
// the server's defaults apply. The suffixes put a backquote, a quote, a space and a semicolon into
// the database name. One row has no comment at all.
const Case cases[] = {
    {"b`q", "utf8mb4", "utf8mb4_bin", "it's"},
    {"q'a", "latin1", "", "back\\slash"},
    {"s p", "", "", "semi;colon; DROP DATABASE x"},
    {"s;c", "utf8mb4", "", ""},
    {"\xC3\xA4\xC3\xB6", "latin1", "latin1_german2_ci", "\xC3\xBC \"q\""},
};

class DatabaseDesignServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The macro supplies `server`. If SetUp ends here, conn_ is still null, which is why
        // TearDown tests it first.
        TAVRIN_REQUIRE_SERVER(server);
        conn_ = MariaDBConnection::create();
        conn_->open(Tavrin::TestSupport::server_record(server));
        prefix_ = Tavrin::TestSupport::unique_schema_name("dd");
    }
    void TearDown() override {
        if (!conn_) return;
        // A test may end in either escaping mode, so the cleanup starts by setting a known one.
        Tavrin::TestSupport::set_session_escapes(*conn_, Escapes::backslash);
        // Names are recorded before their CREATE runs, so some may not exist. IF EXISTS lets the
        // loop go on to the others.
        for (const auto& db : made_) conn_->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
        conn_->close();
    }

    // Records the name for TearDown before anything is created under it, so a test that stops
    // halfway still has its databases dropped. The name is returned by value, so a later push_back
    // cannot invalidate it.
    std::string name(const std::string& suffix) {
        made_.push_back(prefix_ + suffix);
        return made_.back();
    }
    // Reads row 0 without counting rows, so the query has to return at least one.
    std::string scalar(const std::string& sql, int column = 0) {
        return conn_->execute_as_model(sql)->get_value_at(column, 0)->to_string();
    }
    // SHOW CREATE DATABASE with the name cut out, so twins compare.
    std::string show_create(const std::string& db) {
        // Column 0 of SHOW CREATE DATABASE is the bare name, column 1 the statement.
        std::string text = scalar("SHOW CREATE DATABASE " + Sql::quote_identifier(db), 1);
        const std::string quoted = Sql::quote_identifier(db);
        // Only the first occurrence is replaced, the one after CREATE DATABASE. It must be there
        // in the quoted form: replace() throws std::out_of_range when find() returns npos.
        text.replace(text.find(quoted), quoted.size(), "`NAME`");
        return text;
    }
    // Joins character set, collation and comment with '|', the comment last. The name goes in as a
    // string literal, so `escapes` must be the session's current mode or a quoted name could be
    // read differently.
    std::string schemata(const std::string& db, Escapes escapes) {
        return scalar("SELECT CONCAT_WS('|', DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME, SCHEMA_COMMENT) "
                      "FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " + Sql::quote_string(db, escapes));
    }
    // The same options written by hand.
    static std::string options(const Case& c, Escapes escapes) {
        // Each option starts with a space, so the result can follow the quoted name directly, and
        // no options give an empty string. The comment depends on the mode: the single backslash
        // in `back\slash` has to be written twice under backslash escapes and once under
        // NO_BACKSLASH_ESCAPES.
        std::string text;
        if (*c.charset) text += " CHARACTER SET " + std::string(c.charset);
        if (*c.collation) text += " COLLATE " + std::string(c.collation);
        if (*c.comment) text += " COMMENT " + Sql::quote_string(c.comment, escapes);
        return text;
    }
    static std::shared_ptr<MetaDatabase> designed(const std::string& db, const Case& c) {
        auto meta = std::make_shared<MetaDatabase>(db);
        // An option left out gets no attribute, not an empty one, to match options(), which writes
        // no clause for it.
        if (*c.charset) (*meta->get_attributes())["CHARACTER SET"] = c.charset;
        if (*c.collation) (*meta->get_attributes())["COLLATE"] = c.collation;
        meta->set_comment(c.comment);
        return meta;
    }

    std::shared_ptr<MariaDBConnection> conn_;
    std::string prefix_;
    // Every name handed out by name(), in order; TearDown drops them all.
    std::vector<std::string> made_;
};

} // namespace

TEST_F(DatabaseDesignServer, ADesignedDatabaseIsTheOneWrittenByHandInBothEscapingModes) {
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        int n = 0;
        for (const auto& c : cases) {
            // The databases of the first pass still exist during the second, so the mode's letter
            // keeps their names apart. Row 0 gives "b0b`q" and "b0h" after the prefix, then
            // "n0b`q" and "n0h".
            const std::string mode = escapes == Escapes::backslash ? "b" : "n";
            const std::string db = name(mode + std::to_string(n) + c.suffix);
            // The increment sits on the second name, so both twins of a row carry the same number.
            const std::string hand = name(mode + std::to_string(n++) + "h");
            SCOPED_TRACE(db + (escapes == Escapes::backslash ? " (backslash escapes)" : " (NO_BACKSLASH_ESCAPES)"));
            const std::string text = Design::create_text(*conn_, designed(db, c));
            // rfind with position 0 can match only at the start, so a result of 0 means the text
            // begins with this.
            EXPECT_EQ(text.rfind("CREATE DATABASE " + Sql::quote_identifier(db), 0), 0u) << text;
            // One statement is expected even for the comment "semi;colon; DROP DATABASE x": a
            // semicolon inside a literal must not split the script.
            EXPECT_EQ(TableDesign::run_script(*conn_, text), 1u);
            conn_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(hand) + options(c, escapes));
            EXPECT_EQ(show_create(db), show_create(hand));
            EXPECT_EQ(schemata(db, escapes), schemata(hand, escapes));
            // The twins could agree and both be wrong, so the comment is also compared with the
            // row's own text. An empty comment is found at position 0 and passes.
            EXPECT_NE(schemata(db, escapes).find(c.comment), std::string::npos);

            // Read back, nothing differs; one change is one ALTER of this database only.
            auto server = Design::read_database(*conn_, db);
            EXPECT_EQ(server->get_comment(), c.comment);
            // Both sides have the same content, so there is nothing to alter and the text is
            // empty.
            EXPECT_EQ(Design::alter_text(*conn_, server, std::static_pointer_cast<MetaDatabase>(server->clone())), "");
            // Taken before the ALTER, to show afterwards that the neighbouring database was left
            // alone.
            const std::string twin_before = show_create(hand);
            auto changed = std::static_pointer_cast<MetaDatabase>(server->clone());
            changed->set_name("other name"); // never read: a database keeps its name
            // Adds a quote, a backslash and a semicolon to whatever was there. For the row without
            // a comment this is the whole new comment.
            changed->set_comment(std::string(c.comment) + " 'n\\w;");
            const std::string alter = Design::alter_text(*conn_, server, changed);
            // The statement must name `db`, taken from the database read, although `changed` now
            // carries another name.
            EXPECT_EQ(alter.rfind("ALTER DATABASE " + Sql::quote_identifier(db) + "\n", 0), 0u) << alter;
            EXPECT_EQ(TableDesign::run_script(*conn_, alter), 1u);
            EXPECT_EQ(Design::read_database(*conn_, db)->get_comment(), changed->get_comment());
            EXPECT_EQ(show_create(hand), twin_before);
        }
    }
}

TEST_F(DatabaseDesignServer, ATakenNameFailsAndAMissingDatabaseIsSaid) {
    const std::string db = name("taken");
    conn_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db) + " COMMENT 'kept'");
    // The suffix is unused here, since designed() gets the full name.
    const Case c{"", "latin1", "", "new"};
    // The new definition differs in character set and comment from the existing one, so an
    // overwrite would show in the next check.
    EXPECT_THROW(TableDesign::run_script(*conn_, Design::create_text(*conn_, designed(db, c))), Tavrin::Error);
    // The comment is the last field and holds no '|', so the text from the last '|' on is exactly
    // "|kept".
    EXPECT_EQ(schemata(db, Escapes::backslash).substr(schemata(db, Escapes::backslash).rfind('|')), "|kept");
    // This name was never created, and it bypasses name() because there is nothing to drop.
    // Reading it must throw, not return an empty model.
    EXPECT_THROW(Design::read_database(*conn_, prefix_ + "gone"), Tavrin::Error);
}
