// The worksheet base every workspace page derives from, and the designer page base with its two
// shared pages.
#include "application/Editor/CodeView.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Objects/Worksheet.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <libpanel.h>

#include <string>
#include <vector>

namespace TS = Tavrin::TestSupport;
using Tavrin::Objects::Worksheet;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;

namespace {

// A worksheet that is placed nowhere is released at the end of the test.
struct Sheet {
    // Created managed and put into no container, so no parent will free it; the destructor has to.
    Worksheet* sheet = Gtk::make_managed<Worksheet>(nullptr);
    // Property names in the order they were notified, repeats included, so a test can compare the
    // whole sequence.
    std::vector<std::string> notified;
    int changed = 0;
    Sheet() {
        // Connected in the constructor, before a test can call a setter, so no notification is
        // missed. The handlers hold this, so a Sheet has to stay where it was made.
        sheet->signal_property_notify().connect([this](const std::string& name) { notified.push_back(name); });
        sheet->signal_changed().connect([this] { ++changed; });
    }
    ~Sheet() { sheet->release_unplaced(); }
};

} // namespace

// A database equal to its schema is named once (sakila.actor), a different one gives three parts
// (shop.public.orders), and an empty database drops out with its dot. An empty object keeps the
// dot after the schema, as in "sakila.", while three empty names give an empty message.
TEST(WorksheetUi, InitializeComposesTheMessageOnceAndTitlesThePageWithTheObject) {
    TS::init_gtk();
    struct Case {
        const char* database;
        const char* schema;
        const char* object;
        const char* message;
    };
    const Case cases[] = {
        {"sakila", "sakila", "actor", "sakila.actor"},
        {"shop", "public", "orders", "shop.public.orders"},
        {"sakila", "sakila", "", "sakila."}, // a new query
        {"", "s", "", "s."},
        {"", "", "", ""},
    };
    // Held here for the whole test because a sheet does not keep its connection alive; a temporary
    // passed to initialize would be gone before get_connection is compared.
    auto connection = MariaDBConnection::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A new sheet for each case, because a message once composed stays and could hide what the
        // next case gives.
        Sheet s;
        s.sheet->initialize(connection, c.database, c.schema, c.object, "");
        EXPECT_EQ(s.sheet->get_message(), c.message);
        EXPECT_EQ(s.sheet->get_title(), c.object);
        EXPECT_EQ(s.sheet->get_connection(), connection);
    }

    // Later changes of the names leave the message as it was.
    Sheet s;
    s.sheet->initialize(connection, "sakila", "sakila", "actor", "");
    s.sheet->set_schema("other");
    EXPECT_EQ(s.sheet->get_message(), "sakila.actor");
}

TEST(WorksheetUi, TheConnectionIsLentNotOwnedAndANullOneStoresNothing) {
    TS::init_gtk();
    Sheet s;
    // With a null connection initialize stops before it stores or notifies anything: the object
    // and database stay empty although "t" and "db" were passed.
    s.sheet->initialize(nullptr, "db", "db", "t", "x");
    EXPECT_EQ(s.sheet->get_object(), "");
    EXPECT_EQ(s.sheet->get_database(), "");
    EXPECT_TRUE(s.notified.empty());

    auto connection = MariaDBConnection::create();
    // An unchanged count after initialize shows that the sheet took no shared ownership.
    const long before = connection.use_count();
    s.sheet->initialize(connection, "db", "db", "t", "x");
    EXPECT_EQ(connection.use_count(), before);
    connection.reset();
    // Once the last owner lets go, the sheet reports null and not a stale pointer, while the names
    // and the extend value it stored remain.
    EXPECT_EQ(s.sheet->get_connection(), nullptr);
    EXPECT_EQ(s.sheet->get_extend(), "x");
}

TEST(WorksheetUi, SettersNotifyOnChangeButTheObjectAlwaysRetitles) {
    TS::init_gtk();
    Sheet s;
    // Five calls give three notifications, since setting "a" or "c" a second time changes nothing.
    s.sheet->set_database("a");
    s.sheet->set_database("a");
    s.sheet->set_schema("b");
    s.sheet->set_extend("c");
    s.sheet->set_extend("c");
    EXPECT_EQ(s.notified, (std::vector<std::string>{"database", "schema", "extend"}));

    s.notified.clear();
    s.sheet->set_object("t");
    // A title set by hand is not a change of the object: it adds no entry to notified, and the
    // next set_object replaces it even though the object is still "t".
    s.sheet->set_title("renamed");
    s.sheet->set_object("t");
    EXPECT_EQ(s.notified, (std::vector<std::string>{"object", "object"}));
    EXPECT_EQ(s.sheet->get_title(), "t");
}

TEST(WorksheetUi, TheDockPagesModifiedFlagIsTheDirtyFlagAndTheDefaultsClearIt) {
    TS::init_gtk();
    Sheet s;
    EXPECT_EQ(Worksheet::from_panel(s.sheet->get_panel()), s.sheet);
    EXPECT_FALSE(s.sheet->get_dirty());
    // Set on the dock page directly, past the worksheet, to show that get_dirty reads this flag
    // and keeps no copy that could drift from it.
    panel_widget_set_modified(s.sheet->get_panel(), TRUE);
    EXPECT_TRUE(s.sheet->get_dirty());

    bool loaded = false;
    // The result has to be handed to load_finish inside the callback; loaded is set after it, so
    // the wait below ends only when the load is complete.
    s.sheet->load([&](const Tavrin::Verdane::AsyncResultPtr& r) {
        s.sheet->load_finish(r);
        loaded = true;
    });
    EXPECT_FALSE(loaded) << "completes on the main loop";
    ASSERT_TRUE(TS::run_main_loop_until([&] { return loaded; }));
    EXPECT_FALSE(s.sheet->get_dirty());
    EXPECT_EQ(s.changed, 0) << "a load emits nothing";

    // The load has just cleared the flag, so it is set again; otherwise the check after the save
    // would pass even if saving cleared nothing.
    panel_widget_set_modified(s.sheet->get_panel(), TRUE);
    bool saved = false;
    s.sheet->save([&](const Tavrin::Verdane::AsyncResultPtr& r) {
        s.sheet->save_finish(r);
        saved = true;
    });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return saved; }));
    EXPECT_FALSE(s.sheet->get_dirty());
    // The counter was still 0 after the load, so this one signal comes from the save.
    EXPECT_EQ(s.changed, 1);
}

TEST(WorkPageUi, TheCommentPageCopiesTheCommentBothWaysAndEndsClean) {
    TS::init_gtk();
    auto* page = Gtk::make_managed<Tavrin::Objects::CommentPage>();
    // The page sits in no container, so the test takes over its floating reference and has to drop
    // it with the unref at the end.
    g_object_ref_sink(page->gobj());
    int changed = 0;
    page->signal_changed().connect([&] { ++changed; });
    auto table = std::make_shared<Tavrin::Verdane::MetaModel::MetaTable>("db", "db", "t");

    table->set_comment("first words");
    page->load(table);
    // Only a lower bound, as the editor may notify more than once for one new text. That
    // notification marks the page as edited, so load has to clear the flag after it has set the
    // text.
    EXPECT_GE(changed, 1) << "loading goes through the editor's change notification";
    EXPECT_FALSE(page->get_dirty());

    struct Case {
        const char* typed;
        const char* stored;
    };
    // Space and line breaks at both ends are trimmed and the one between the words stays. The
    // empty case runs second, so it also shows that an empty text replaces the stored "a comment".
    for (const Case& c : {Case{"\n\n  a comment  \n\n", "a comment"}, Case{"", ""}}) {
        page->get_editor().set_text(c.typed);
        EXPECT_TRUE(page->get_dirty());
        page->save(table);
        EXPECT_EQ(table->get_comment(), c.stored);
        EXPECT_FALSE(page->get_dirty());
    }

    // Null objects are refused and change nothing.
    page->get_editor().set_text("kept");
    // The refusal comes before the flag is cleared, so text that was stored nowhere still counts
    // as unsaved.
    page->save(nullptr);
    EXPECT_TRUE(page->get_dirty());
    g_object_unref(page->gobj());
}

TEST(WorkPageUi, EditsMarkThePageEachTimeButThePreviewNeverDoes) {
    TS::init_gtk();
    auto* page = Gtk::make_managed<Tavrin::Objects::PreviewPage>(nullptr);
    g_object_ref_sink(page->gobj());
    int changed = 0;
    page->signal_changed().connect([&] { ++changed; });
    // The preview shows generated text, so a new text in its editor neither marks the page nor
    // signals a change, unlike on the comment page.
    page->get_editor().set_text("typed by hand");
    EXPECT_FALSE(page->get_dirty());
    EXPECT_EQ(changed, 0);
    page->update("CREATE TABLE `t` (`a` int)");
    EXPECT_EQ(page->get_editor().get_text(), "CREATE TABLE `t` (`a` int)");

    // The second call finds the page dirty already and still signals, hence a count of 2.
    page->make_dirty_and_event();
    page->make_dirty_and_event();
    EXPECT_TRUE(page->get_dirty());
    EXPECT_EQ(changed, 2);

    // initialize clears the flag and keeps the names; a null connection keeps what was there.
    auto connection = MariaDBConnection::create();
    bool done = false;
    // The page is still dirty from the calls above, so the clean flag checked after the wait is
    // the work of initialize.
    page->initialize(connection, "db", "s", [&](const Tavrin::Verdane::AsyncResultPtr& r) {
        page->initialize_finish(r);
        done = true;
    });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return done; }));
    EXPECT_FALSE(page->get_dirty());
    // The refused call needs no callback and no wait: the names, "db" and "s", and the connection
    // are compared right after it.
    page->initialize(nullptr, "other", "other", nullptr);
    EXPECT_EQ(page->get_database(), "db");
    EXPECT_EQ(page->get_schema(), "s");
    EXPECT_EQ(page->get_connection(), connection);
    g_object_unref(page->gobj());
}
