// Completion in a real code view: what the database provider proposes for the word at the cursor,
// activation, and what typing opens — through the input method too — with the call tip's life;
// the user's snippets proposed and chosen, and the signature shown on hovering over a call.
#include "application/Editor/CodeView.hpp"
#include "application/Editor/IntelliSense/Completion.hpp"
#include "application/Editor/IntelliSense/Proposal.hpp"
#include "application/Editor/IntelliSense/Words.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <fstream>
#include <thread>

using Tavrin::Editor::CodeView;
using Tavrin::TestSupport::run_main_loop_until;
namespace IS = Tavrin::IntelliSense;
namespace Ed = Tavrin::Editor::IntelliSense;

namespace {

// Drives completion inside a live window and reads back what the providers and the call tip hold.
// The base fixture fills a member cache, registers it under this key and binds the view to the
// same key, so a lookup goes from the text at the cursor through the key to the cache. Tests place
// text, type or ask for completion, then run the main loop until the provider's list store or a
// widget reaches the expected state. The snippet fixture adds a store under the same key and binds
// the view again. The last test needs no window and checks the call tip's markup alone.
const char* const uuid = "completion-test-connection";

// Builds one cache entry in the database "shop". An empty signature falls back to the name, so
// tables and columns can leave it out, while a routine passes its parameter list for the call tip.
// The index is a column's place in its table, which decides the order when a table's columns are
// proposed.
IS::MemberPtr member(IS::MemberType category, std::string schema, std::string entity, std::string name, int index = 0,
                     std::string signature = {}) {
    IS::MemberDetail::Fields f;
    f.category = category;
    f.target = category == IS::MemberType::Keyword ? IS::DataTarget::Keywords : IS::DataTarget::Structure;
    f.index = index;
    f.database = "shop";
    f.schema = std::move(schema);
    f.entity = std::move(entity);
    f.name = std::move(name);
    // Reads f.name and not name, which was moved from on the line before; swapping the two lines
    // would give an empty signature.
    f.signature = signature.empty() ? f.name : std::move(signature);
    return IS::MemberDetail::create(std::move(f));
}

// A window with a code view bound to a cache: schema shop with orders(id, customer, created,
// STATUS), customers(id, name) and émile, keywords SELECT, SET, STATUS, the function ABS(a, b, c)
// and the routine shop.total(x int).
class CompletionUi : public ::testing::Test {
protected:
    // GTK has to be initialised before the first widget is made, and the host is filled and
    // registered before the view is bound, so a test starts with a complete cache.
    void SetUp() override {
        Tavrin::TestSupport::init_gtk();
        gtk_source_init();
        auto host = IS::DataHost::create("shop");
        // The names overlap on purpose: STATUS is both a keyword and a column, id is in two
        // tables, and shop is a schema with no table of that name. The bytes C3 A9 are é in UTF-8,
        // two bytes for one character, which shows up any mix of byte and character offsets. A hex
        // escape runs on through following hex digits, so it can stand directly before the m of
        // "mile" but could not before a letter from a to f.
        for (auto& m : {member(IS::MemberType::Keyword, "SQL", "", "SELECT"), member(IS::MemberType::Keyword, "SQL", "", "SET"),
                        member(IS::MemberType::Keyword, "SQL", "", "STATUS"),
                        member(IS::MemberType::Function, "FUN", "", "ABS", 0, "ABS(a, b, c)"),
                        member(IS::MemberType::Function, "shop", "", "total", 0, "total(x int)"),
                        member(IS::MemberType::Schema, "", "", "shop"), member(IS::MemberType::Table, "shop", "", "orders"),
                        member(IS::MemberType::Table, "shop", "", "customers"),
                        member(IS::MemberType::Table, "shop", "", "\xC3\xA9mile"),
                        member(IS::MemberType::Column, "shop", "orders", "id", 0),
                        member(IS::MemberType::Column, "shop", "orders", "customer", 1),
                        member(IS::MemberType::Column, "shop", "orders", "created", 2),
                        member(IS::MemberType::Column, "shop", "orders", "STATUS", 3),
                        member(IS::MemberType::Column, "shop", "customers", "id", 0),
                        member(IS::MemberType::Column, "shop", "customers", "name", 1)})
            host->append(m);
        datahosts.register_datahost(uuid, host);

        window = std::make_unique<Gtk::Window>();
        window->set_default_size(700, 400);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        view = Gtk::make_managed<CodeView>();
        view->set_vexpand(true);
        box->append(*view);
        other = Gtk::make_managed<Gtk::Entry>();
        box->append(*other);
        window->set_child(*box);
        view->get_completion().enable();
        view->intellisense(&datahosts, uuid, "MariaDB");
        window->present();
        gtk_widget_grab_focus(GTK_WIDGET(editor()));
        // Focus arrives through the main loop. The call tip hides when the editor loses focus, so
        // a test that started typing earlier could see its tip vanish.
        run_main_loop_until([&] { return gtk_widget_has_focus(GTK_WIDGET(editor())); });
    }
    // The window is released before its cache is removed from the manager. The pointer is tested
    // because SetUp may have stopped before making a window.
    void TearDown() override {
        if (window) window->close();
        window.reset();
        datahosts.remove_datahost(uuid);
    }

    GtkSourceView* editor() { return view->get_editor(); }
    GtkTextBuffer* buffer() { return GTK_TEXT_BUFFER(view->get_buffer()); }
    Ed::Completion& completion() { return view->get_completion(); }
    Ed::CallTip& tip() { return *completion().get_call_tip(); }

    // The text with the cursor where "|" stands.
    void set_text(const std::string& marked) {
        // The first bar marks the cursor and later ones stay in the text. A text without a bar
        // makes erase throw std::out_of_range.
        const auto at = marked.find('|');
        std::string text = marked;
        text.erase(at, 1);
        gtk_text_buffer_set_text(buffer(), text.c_str(), -1);
        GtkTextIter cursor;
        // The bar's position is in bytes but the buffer counts characters, so the characters in
        // the first `at` bytes are counted: in "é|" the bar is at byte 2 and the cursor goes to
        // offset 1.
        gtk_text_buffer_get_iter_at_offset(buffer(), &cursor, static_cast<int>(g_utf8_strlen(marked.c_str(), at)));
        gtk_text_buffer_place_cursor(buffer(), &cursor);
    }

    // Text as an input method commits it, through the editor's own key controller.
    void commit(const char* text) {
        // The list model hands out a new reference for each item, so each controller is released
        // inside the loop. The input method context is only borrowed and stays valid because the
        // editor still holds its controller. A key controller without a context is passed over and
        // the search goes on.
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(editor()));
        GtkIMContext* im = nullptr;
        for (guint i = 0; i < g_list_model_get_n_items(controllers) && !im; ++i) {
            auto* c = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_EVENT_CONTROLLER_KEY(c)) im = gtk_event_controller_key_get_im_context(GTK_EVENT_CONTROLLER_KEY(c));
            g_object_unref(c);
        }
        g_object_unref(controllers);
        // A fatal assertion leaves this helper and not the calling test, which then runs on with
        // the text untyped.
        ASSERT_NE(im, nullptr) << "the editor reads keys through an input method";
        g_signal_emit_by_name(im, "commit", text);
    }

    // Reads what the store holds at this moment, in store order, without asking the provider for
    // anything. Callers therefore wait for the list they expect, or empty the store first when an
    // old result could pass for a new one.
    std::vector<std::string> proposals() {
        GListStore* store = Ed::database_provider_get_proposals(completion().get_database_provider());
        std::vector<std::string> names;
        for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(store)); ++i) {
            auto* p = TAVRIN_EDITOR_PROPOSAL(g_list_model_get_item(G_LIST_MODEL(store), i));
            names.push_back(Ed::proposal_texts(p).name);
            g_object_unref(p);
        }
        return names;
    }

    // GtkSourceView's completion list once made, and whether it is on the screen.
    GtkWidget* list() {
        // The list is a child widget of the editor whose class is not in GtkSourceView's public
        // headers, so it is recognised by its type name. Before the first completion there may be
        // none, hence the null result.
        for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(editor())); c; c = gtk_widget_get_next_sibling(c))
            if (g_str_equal(G_OBJECT_TYPE_NAME(c), "GtkSourceCompletionList")) return c;
        return nullptr;
    }
    bool list_shown() { return list() && gtk_widget_get_mapped(list()); }

    // Opens the list for the text and waits for the provider's proposals.
    std::vector<std::string> populate(const std::string& marked) {
        set_text(marked);
        // Without this the previous case's names would end the wait at once and be returned as the
        // answer for the new text. A case that expects nothing waits the full 500 milliseconds
        // before it returns an empty list.
        g_list_store_remove_all(Ed::database_provider_get_proposals(completion().get_database_provider()));
        completion().request_completion();
        run_main_loop_until([&] { return !proposals().empty(); }, std::chrono::milliseconds(500));
        return proposals();
    }

    // The completion caches and snippet stores the view is handed, the test's own.
    IS::DataHostManager datahosts;
    // Declared after the manager, so it is destroyed first even if TearDown has not reset it. It
    // owns the two widgets below through its box, and their pointers are dead once it is gone.
    std::unique_ptr<Gtk::Window> window;
    CodeView* view = nullptr;
    Gtk::Entry* other = nullptr;
};

TEST_F(CompletionUi, TheDatabaseProviderProposesForTheWordAtTheCursor) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // The order is part of each expectation. Names sort descending without regard to case, so SET
    // comes before SELECT and STATUS before orders. A column found in two tables, such as id, is
    // listed once for the schema. The two cases without matches are the slow ones, as each waits
    // out the time limit.
    const std::vector<Case> cases = {
        {"SELECT * FROM x WHERE sel|", {"SELECT"}},
        {"se|", {"SET", "SELECT"}},
        // No table "shop": every member of the schema, by name, descending.
        {"shop.|", {"\xC3\xA9mile", "total", "STATUS", "orders", "name", "id", "customers", "customer", "created"}},
        {"shop.orders.|", {"STATUS", "id", "customer", "created"}},   // schema and table: by name
        {"x orders.|", {"id", "customer", "created", "STATUS"}},      // a table: in column order
        {"`shop`.`orders`.`c|", {"customer", "created"}},
        {"\"orders\".cr|eated", {"created"}},                         // the whole word around the cursor
        {"stat|", {"STATUS"}},                                         // a keyword that is also a column: once
        {"|", {}},
        {"zzz|", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(populate(c.text), c.expected) << c.text;
}

TEST_F(CompletionUi, ActivationReplacesTheLastPartOrTheSelectionInOneStep) {
    struct Case {
        const char* text;
        const char* name;
        bool select_word; // select "ord" first
        const char* expected;
    };
    // The first case has the cursor inside "ord", and the d after it goes too, so no "ordersd" is
    // left. In the second the opening backtick stays and no closing one is added. The third checks
    // that a selection is what gets replaced.
    const std::vector<Case> cases = {
        {"SELECT * FROM shop.or|d WHERE", "orders", false, "SELECT * FROM shop.orders WHERE"},
        {"SELECT `shop`.`c|", "customers", false, "SELECT `shop`.`customers"},
        {"SELECT shop.ord|", "orders", true, "SELECT shop.orders"},
    };
    for (const auto& c : cases) {
        set_text(c.text);
        if (c.select_word) {
            GtkTextIter start, end;
            // In "SELECT shop.ord" the o is at offset 12 and the end is 15, so the selection
            // covers "ord" and leaves the dot out.
            gtk_text_buffer_get_iter_at_offset(buffer(), &start, 12);
            gtk_text_buffer_get_iter_at_offset(buffer(), &end, 15);
            gtk_text_buffer_select_range(buffer(), &start, &end);
        }
        const std::string before = Tavrin::TestSupport::buffer_text(buffer());
        Ed::ProposalList::replace_word(buffer(), c.name);
        EXPECT_EQ(Tavrin::TestSupport::buffer_text(buffer()), c.expected) << c.text;
        // A delete and an insert recorded as separate steps would leave the word missing after a
        // single undo, and this comparison would fail.
        gtk_text_buffer_undo(buffer());
        EXPECT_EQ(Tavrin::TestSupport::buffer_text(buffer()), before) << c.text << ": one undo step";
    }
}

// The steps build on one another, and set_text starts a new scene where the earlier text would
// interfere. The probe measures the longest stall in three stretches. Each figure is taken before
// a screenshot and the probe is reset after it, so the time spent on saving images does not count
// against the limit at the end.
TEST_F(CompletionUi, TypingOpensTheListAndTheCallTip) {
    Tavrin::TestSupport::StallProbe probe;
    set_text("SELECT |");
    commit("s");
    EXPECT_TRUE(run_main_loop_until([&] {
        return proposals() == std::vector<std::string>{"STATUS", "shop", "SET", "SELECT"};
    }));
    EXPECT_TRUE(run_main_loop_until([&] { return list_shown(); })) << "the list is on the screen";
    const auto before_list_screenshot = probe.longest();
    if (list_shown()) {
        Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(window->gobj()));
        EXPECT_TRUE(Tavrin::TestSupport::save_screenshot(list(), "screenshots/completion-list.png"));
    }
    probe.reset();
    commit("t");
    EXPECT_TRUE(run_main_loop_until([&] { return proposals() == std::vector<std::string>{"STATUS"}; }))
        << "each character populates anew";
    EXPECT_TRUE(run_main_loop_until([&] { return list_shown(); })) << "and the list stays";
    // The chosen proposal going in closes the list and opens no new one.
    Ed::ProposalList::replace_word(buffer(), "STATUS");
    // That something stays closed cannot be waited for as a condition, so the loop runs for a
    // while to give a late reopening the chance to show itself.
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(50), 5);
    EXPECT_EQ(Tavrin::TestSupport::buffer_text(buffer()), "SELECT STATUS");
    EXPECT_FALSE(list_shown());
    set_text("SELECT |");
    commit("\xC3\xA9"); // a letter composed from a dead key
    EXPECT_TRUE(run_main_loop_until([&] { return proposals() == std::vector<std::string>{"\xC3\xA9mile"}; }));

    // "(" typed without Shift (any layout) opens the call tip; "," moves the highlight; ")" hides it.
    set_text("SELECT ABS|");
    commit("(");
    ASSERT_TRUE(run_main_loop_until([&] { return tip().get_visible(); }));
    EXPECT_EQ(tip().get_markup(), "ABS(<span foreground=\"red\" underline=\"single\">a</span>, b, c)");
    // The tip must not take the focus: leaving the editor hides it, so a tip that grabbed the
    // focus would close itself and the next characters would go astray.
    EXPECT_FALSE(gtk_widget_has_focus(tip().get_popover())) << "typing goes on in the editor";
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(editor())));
    commit("1");
    // With "1," typed there is one comma after the bracket, so the highlight moves from the first
    // parameter to the second. It is checked without running the loop, so the tip has to be
    // updated by the time the commit returns.
    commit(",");
    EXPECT_EQ(tip().get_markup(), "ABS(a, <span foreground=\"red\" underline=\"single\">b</span>, c)");
    const auto before_screenshot = probe.longest();
    Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(window->gobj()));
    EXPECT_TRUE(Tavrin::TestSupport::save_screenshot(tip().get_popover(), "screenshots/completion-call-tip.png"));
    probe.reset();
    commit(")");
    EXPECT_FALSE(tip().get_visible());

    // A dotted name ends at the word delimiters: "x=shop.total(" looks up shop's routine.
    set_text("SELECT x=shop.total|");
    commit("(");
    ASSERT_TRUE(run_main_loop_until([&] { return tip().get_visible(); }));
    // The word stops at "=", which leaves shop.total for the lookup. The schema serves to find the
    // routine and is not part of the signature shown.
    EXPECT_EQ(tip().get_markup(), "total(<span foreground=\"red\" underline=\"single\">x int</span>)");

    // Escape hides it and still reaches the editor; so does leaving the editor.
    EXPECT_FALSE(Tavrin::TestSupport::press_key(GTK_WIDGET(editor()), GDK_KEY_Escape));
    EXPECT_FALSE(tip().get_visible());
    set_text("SELECT ABS|");
    commit("(");
    ASSERT_TRUE(run_main_loop_until([&] { return tip().get_visible(); }));
    other->grab_focus();
    EXPECT_TRUE(run_main_loop_until([&] { return !tip().get_visible(); }));

    // An unknown function shows nothing; the "(" stays typed.
    set_text("SELECT nope|");
    commit("(");
    EXPECT_EQ(Tavrin::TestSupport::buffer_text(buffer()), "SELECT nope(");
    EXPECT_FALSE(tip().get_visible());
    EXPECT_LT(std::max({before_list_screenshot, before_screenshot, probe.longest()}).count(), 100);
}

TEST_F(CompletionUi, KeysAndTheDisabledController) {
    set_text("sel|");
    // True means the shortcut was claimed, so no space reaches the text. A plain letter must come
    // back unclaimed, or it could not be typed.
    EXPECT_TRUE(Tavrin::TestSupport::press_key(GTK_WIDGET(editor()), GDK_KEY_space,
                                               static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_TRUE(run_main_loop_until([&] { return proposals() == std::vector<std::string>{"SELECT"}; }));
    EXPECT_EQ(Tavrin::TestSupport::buffer_text(buffer()), "sel") << "nothing inserted";
    EXPECT_FALSE(Tavrin::TestSupport::press_key(GTK_WIDGET(editor()), GDK_KEY_a));

    completion().disable();
    set_text("SELECT ABS|");
    commit("(");
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(50), 5);
    EXPECT_FALSE(tip().get_visible());
    EXPECT_EQ(Tavrin::TestSupport::buffer_text(buffer()), "SELECT ABS(");
    // Pastes and edits away from the cursor open nothing.
    completion().enable();
    set_text("|");
    g_list_store_remove_all(Ed::database_provider_get_proposals(completion().get_database_provider()));
    // The text ends in the same "ABS(" that opens a tip when typed, but it goes in as one piece
    // and not through the input method, with completion enabled again. A tip here would mean that
    // any insertion counts as typing.
    gtk_text_buffer_insert_interactive_at_cursor(buffer(), "SELECT ABS(", -1, TRUE);
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(50), 5);
    EXPECT_FALSE(tip().get_visible());
}

// The cache fills on the collector's thread after the connection opens: what was typed before the
// members came is offered once they come, while the cursor stays and no key is pressed.
TEST_F(CompletionUi, AListAskedForBeforeTheCacheFilledOpensWhenItFills) {
    auto late = IS::DataHost::create("shop");
    // Takes the place of the filled cache from SetUp under the same key, and the view is not bound
    // again. The old cache has an orders table, so the empty result for "or" below also shows that
    // the new one is being asked.
    datahosts.register_datahost(uuid, late);
    const auto file_on_a_thread = [&](const char* table) {
        // The member is filed off the main thread, and the join means it is in the cache when the
        // call returns. The join also keeps the captured references valid for as long as the
        // thread uses them. What follows from the filing still has to reach the main loop, so the
        // tests wait after each call.
        std::thread([&] { late->append(member(IS::MemberType::Table, "shop", "", table)); }).join();
    };

    set_text("SELECT * FROM |");
    commit("o");
    commit("r");
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(50), 5);
    EXPECT_TRUE(proposals().empty());
    EXPECT_FALSE(list_shown()) << "nothing to offer yet";
    file_on_a_thread("orders");
    EXPECT_TRUE(run_main_loop_until([&] { return proposals() == std::vector<std::string>{"orders"}; }))
        << "asked again when the cache filed a member";
    EXPECT_TRUE(run_main_loop_until([&] { return list_shown(); }));

    // A key pressed since ends the waiting.
    EXPECT_FALSE(Tavrin::TestSupport::press_key(GTK_WIDGET(editor()), GDK_KEY_Escape));
    EXPECT_TRUE(run_main_loop_until([&] { return !list_shown(); }));
    // This name also starts with "or", so a request still waiting would pick it up and both the
    // list and the store would change.
    file_on_a_thread("ordinals");
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(100), 5);
    EXPECT_FALSE(list_shown()) << "closed by the user: not opened by the fill";
    EXPECT_EQ(proposals(), std::vector<std::string>{"orders"});

    // A fill for another connection asks nothing.
    commit("d");
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(50), 5);
    // Typing the d asks again under the test's own key. Emptying the store afterwards makes any
    // further request visible, since "ord" matches names in both caches.
    g_list_store_remove_all(Ed::database_provider_get_proposals(completion().get_database_provider()));
    auto other_host = IS::DataHost::create("shop");
    datahosts.register_datahost("another-connection", other_host);
    std::thread([&] { other_host->append(member(IS::MemberType::Table, "shop", "", "orderly")); }).join();
    Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(100), 5);
    EXPECT_TRUE(proposals().empty());
    // TearDown removes the fixture's own key and no other.
    datahosts.remove_datahost("another-connection");
}

// The snippets of a store registered under the test's connection: an UPDATE whose cursor goes to
// its table name, a snippet of the same trigger, one without placeholders (tabs and line breaks
// kept), one whose placeholder reaches past its text, and one that typing "up" does not find.
class SnippetUi : public CompletionUi {
protected:
    // The base part runs first because the view must exist, but it binds the view before there is
    // a snippet store, so the view is bound again at the end. A fatal failure of the wait in
    // between keeps the test body from running with a half-loaded store.
    void SetUp() override {
        CompletionUi::SetUp();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the folder is registered. In a raw string the backslashes reach the JSON
        // parser untouched. Placeholders count characters and leave the end out: in "UPDATE tbl" 7
        // to 10 is "tbl", and in the snippet with accents the same range covers three characters
        // that take five bytes.
        std::ofstream(folder.path / "snippets.json") << R"([
            {"trigger": "UPDATE", "category": "DML", "text": "UPDATE tbl\nSET c = 1\nWHERE w;",
             "placeholders": [{"start": 7, "end": 10}, {"start": 15, "end": 16}]},
            {"trigger": "update", "category": "Mine", "text": "UPDATE \u00e9t\u00e9 SET x = 1;",
             "placeholders": [{"start": 7, "end": 10}]},
            {"trigger": "upsert", "text": "INSERT INTO t\n\tVALUES (1)\nON DUPLICATE KEY UPDATE v = 1;"},
            {"trigger": "upall", "text": "UPDATE x", "placeholders": [{"start": 7, "end": 500}]},
            {"trigger": "sel_all", "text": "SELECT * FROM t"}
        ])";
        auto& registry = datahosts;
        registry.register_snippets(uuid, folder.path.string());
        ASSERT_TRUE(run_main_loop_until([&] { return registry.get_snippets(uuid)->get_n_items() == 5; }));
        view->intellisense(&datahosts, uuid, "MariaDB");
    }
    void TearDown() override {
        // The test that shuts the store down itself gets here afterwards, so this call can come a
        // second time for the same key.
        datahosts.shutdown_snippets(uuid);
        CompletionUi::TearDown();
    }
    TavrinEditorSnippetProvider* provider() { return completion().get_snippet_provider(); }
    std::vector<std::string> snippets() {
        GListModel* store = G_LIST_MODEL(Ed::snippet_provider_get_proposals(provider()));
        std::vector<std::string> names;
        for (guint i = 0; i < g_list_model_get_n_items(store); ++i) {
            auto* p = TAVRIN_EDITOR_PROPOSAL(g_list_model_get_item(store, i));
            names.push_back(Ed::proposal_texts(p).name);
            g_object_unref(p);
        }
        return names;
    }
    // Chooses the proposal at `index` as the completion list does.
    void choose(guint index) {
        // Asking past the end of the list gives null, which the assertion catches. The item comes
        // with a reference of its own, so the proposal stays alive while activation edits the
        // buffer, even if that edit refills the store.
        auto* p = GTK_SOURCE_COMPLETION_PROPOSAL(
            g_list_model_get_item(G_LIST_MODEL(Ed::snippet_provider_get_proposals(provider())), index));
        ASSERT_NE(p, nullptr);
        auto* context = GTK_SOURCE_COMPLETION_CONTEXT(g_object_new(
            GTK_SOURCE_TYPE_COMPLETION_CONTEXT, "completion", gtk_source_view_get_completion(editor()), nullptr));
        gtk_source_completion_provider_activate(GTK_SOURCE_COMPLETION_PROVIDER(provider()), context, p);
        g_object_unref(context);
        g_object_unref(p);
    }
    // The selected text, or "|" at the cursor when nothing is selected, inside the whole text.
    std::string marked() {
        GtkTextIter a, b;
        gtk_text_buffer_get_selection_bounds(buffer(), &a, &b);
        std::string text = Tavrin::TestSupport::buffer_text(buffer());
        const auto at = [&](const GtkTextIter& i) {
            // Turns a character offset into a byte index for cutting the string. In "x; UPDATE
            // été" the selection from 10 to 13 becomes bytes 10 to 15.
            return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), gtk_text_iter_get_offset(&i)) - text.c_str());
        };
        // The buffer returns its bounds in ascending order whichever way the selection was made,
        // so the length taken below cannot wrap around.
        const std::size_t from = at(a), to = at(b);
        if (from == to) return text.insert(from, "|");
        return text.substr(0, from) + "[" + text.substr(from, to - from) + "]" + text.substr(to);
    }

    // Made with the fixture, so it exists when SetUp writes into it, and it lasts until TearDown
    // has shut down the store that reads it.
    Tavrin::TestSupport::TempDir folder{"tavrin-snippets"};
};

TEST_F(SnippetUi, TypingATriggerProposesItsSnippetsAndChoosingOnePutsTheCursorWhereItSays) {
    // Typed, the word's snippets come up beside the database's proposals, whatever its case.
    set_text("SELECT 1; |");
    commit("U");
    commit("p");
    // Both cases of the trigger match "Up", and the proposals keep the order of the file. The
    // cases below pick by index and depend on that order.
    EXPECT_TRUE(run_main_loop_until([&] {
        return snippets() == std::vector<std::string>{"UPDATE", "update", "upsert", "upall"};
    })) << "both snippets of one trigger";
    EXPECT_TRUE(run_main_loop_until([&] { return list_shown(); }));
    commit("s");
    EXPECT_TRUE(run_main_loop_until([&] { return snippets() == std::vector<std::string>{"upsert"}; }));

    struct Case {
        const char* text;   // "|" is the cursor
        guint proposal;     // in the order proposed
        const char* result; // "[...]" is the selection, "|" the cursor
    };
    // The first placeholder is what ends up selected, and a later one is left alone. A snippet
    // without placeholders puts the cursor behind its text. The range from 7 to 500 in the eight
    // characters of "UPDATE x" is cut at the end of the text, which leaves the x selected.
    const std::vector<Case> cases = {
        {"SELECT 1; up|", 0, "SELECT 1; UPDATE [tbl]\nSET c = 1\nWHERE w;"},
        {"x; UPD|ATE", 1, "x; UPDATE [\xC3\xA9t\xC3\xA9] SET x = 1;"},
        {"ups|", 0, "INSERT INTO t\n\tVALUES (1)\nON DUPLICATE KEY UPDATE v = 1;|"},
        {"upa|", 0, "UPDATE [x]"},
        {"SELECT t.sel_|", 0, "SELECT t.SELECT * FROM t|"}, // a dotted word: its last part
    };
    for (const auto& c : cases) {
        set_text(c.text);
        g_list_store_remove_all(Ed::snippet_provider_get_proposals(provider()));
        completion().request_completion();
        // Waits until the wanted index exists, not merely until the store has something in it,
        // because choose stops on a missing row.
        ASSERT_TRUE(run_main_loop_until([&] { return snippets().size() > c.proposal; })) << c.text;
        const std::string before = Tavrin::TestSupport::buffer_text(buffer());
        choose(c.proposal);
        EXPECT_EQ(marked(), c.result) << c.text;
        gtk_text_buffer_undo(buffer());
        EXPECT_EQ(Tavrin::TestSupport::buffer_text(buffer()), before) << c.text << ": one undo step";
    }

    // Without any store for the connection, its provider or "GLOBAL", nothing is proposed.
    datahosts.shutdown_snippets(uuid);
    view->intellisense(&datahosts, uuid, "MariaDB");
    // Names left over from the last case would otherwise make the final check fail although
    // nothing new was proposed.
    g_list_store_remove_all(Ed::snippet_provider_get_proposals(provider()));
    set_text("up|");
    completion().request_completion();
    EXPECT_TRUE(Tavrin::TestSupport::let_timers_run(std::chrono::milliseconds(50), 5));
    EXPECT_TRUE(snippets().empty());
}

TEST_F(CompletionUi, HoveringOverACallShowsItsSignatureWithTheArgumentReached) {
    // The pointer resting over a character, as the hover sees it.
    auto hover = [&](int offset) {
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(buffer(), &at, offset);
        GdkRectangle place;
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(editor()), &at, &place);
        int x = 0, y = 0;
        // The location is in buffer coordinates while the controllers expect those of the widget.
        // One pixel in and half a line down puts the point inside the character and not on the
        // edge it shares with its neighbour.
        gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(editor()), GTK_TEXT_WINDOW_WIDGET, place.x + 1,
                                              place.y + place.height / 2, &x, &y);
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(editor()));
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* c = static_cast<GObject*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_EVENT_CONTROLLER_MOTION(c)) {
                // The arguments pass through a variadic call that does no conversion, so an int
                // here would be read as a double and give a wrong position. Nothing tells which
                // motion controller serves the hover, so each one gets an enter followed by a
                // motion.
                g_signal_emit_by_name(c, "enter", static_cast<double>(x), static_cast<double>(y));
                g_signal_emit_by_name(c, "motion", static_cast<double>(x), static_cast<double>(y));
            }
            g_object_unref(c);
        }
        g_object_unref(controllers);
    };
    auto markup = [&] { return Ed::reference_provider_get_markup(completion().get_reference_provider()); };
    const std::string on = "<span foreground=\"red\" underline=\"single\">", off = "</span>";
    struct Case {
        const char* text;
        int offset; // the character under the pointer
        std::string expected;
    };
    // Offset 17 is the 3, with two commas before it, and offset 11 is the 1 straight after the
    // bracket. Neighbouring cases expect different markup, so a result left from the case before
    // cannot pass.
    const std::vector<Case> cases = {
        {"SELECT ABS(1, 2, 3) FROM t", 17, "ABS(a, b, " + on + "c" + off + ")"}, // after the second comma
        {"SELECT ABS(1, 2, 3) FROM t", 11, "ABS(" + on + "a" + off + ", b, c)"},
        {"SELECT shop.total(7)", 18, "total(" + on + "x int" + off + ")"},     // a dotted name
    };
    for (const auto& c : cases) {
        // The cursor goes to the end, outside the brackets, so the highlighted argument has to
        // come from the pointer's place.
        set_text(std::string(c.text) + "|");
        // Character positions are reliable once the new text has been laid out, so frames are
        // awaited before the pointer is placed.
        ASSERT_TRUE(Tavrin::TestSupport::wait_for_frames(GTK_WIDGET(window->gobj())));
        hover(c.offset);
        EXPECT_TRUE(run_main_loop_until([&] { return markup() == c.expected; }, std::chrono::seconds(5)))
            << c.text << " at " << c.offset << ": " << markup();
    }
}

// The commas in the typed arguments choose the parameter: none gives the first, one gives the
// second.
TEST(CallTipText, TheArgumentReachedIsHighlighted) {
    const std::string on = "<span foreground=\"red\" underline=\"single\">", off = "</span>";
    struct Case {
        const char* signature;
        const char* arguments;
        std::string expected;
    };
    // Three commas ask for a fourth parameter that f(a, b, c) lacks, so nothing is highlighted,
    // and the same goes for empty brackets or an unclosed one. The parts are escaped for markup,
    // or the < in "a<b" would be read as the start of a tag.
    const std::vector<Case> cases = {
        {"f(a, b, c)", "", "f(" + on + "a" + off + ", b, c)"},
        {"f(a, b, c)", "x", "f(" + on + "a" + off + ", b, c)"},
        {"f(a, b, c)", "x,", "f(a, " + on + "b" + off + ", c)"},
        {"f(a,b)", "(x),", "f(a," + on + "b" + off + ")"},
        {"f(a, b, c)", "x,y,z,w", "f(a, b, c)"},
        {"f()", "x", "f()"},
        {"f(a<b, c&d)", "", "f(" + on + "a&lt;b" + off + ", c&amp;d)"},
        {"f(a", "", "f(a"},
        {"bare", "", on + "bar" + off + "e"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ed::Words::call_tip_markup(c.signature, c.arguments), c.expected) << c.signature << " / " << c.arguments;
}

} // namespace
