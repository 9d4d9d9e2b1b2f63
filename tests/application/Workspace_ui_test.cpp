// A workspace tab bound to a real connection: its work view, its worksheets (made, found, raised
// and closed by title and type), its toolbar per database kind, and closing with unsaved work.
#include "application/Editor/CodeView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "application/Panes/ContextPane.hpp"
#include "application/Panes/FilePane.hpp"
#include "application/Panes/SnippetPane.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "application/Workspace.hpp"
#include "application/WorkspaceStatus.hpp"
#include "application/Editor/SettingActions.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <libpanel.h>

#include <string>
#include <vector>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace WorkspaceUiTest {

namespace TS = Tavrin::TestSupport;
using Tavrin::Workspace;
using Tavrin::Contracts::Ide::IWorksheet;
using Tavrin::Objects::Worksheet;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;

namespace {

// Worksheets whose saves the test controls; every save is noted in `saved`.
std::vector<std::string> saved;

class NoteSheet : public Worksheet {
public:
    using Worksheet::Worksheet;
    bool fail_save = false;
    void edit() {
        set_dirty(true);
        signal_changed().emit();
    }
    void save(Tavrin::Verdane::AsyncCallback callback) override {
        saved.push_back(get_title());
        if (fail_save) {
            complete_at_once([callback](const Tavrin::Verdane::AsyncResultPtr& r) {
                r->set_error(std::make_exception_ptr(Tavrin::Error("UI", -1, "disk full")));
                callback(r);
            });
            return;
        }
        Worksheet::save(std::move(callback));
    }
};
class OtherSheet : public Worksheet {
    using Worksheet::Worksheet;
};
class DerivedSheet : public NoteSheet {
    using NoteSheet::NoteSheet;
};
// A worksheet with an SQL editor, as the query worksheet is.
class EditorSheet : public Worksheet {
public:
    explicit EditorSheet(Tavrin::Contracts::Ide::IApplication* application) : Worksheet(application) {
        editor_ = Gtk::make_managed<Tavrin::Editor::CodeView>();
        append(*editor_);
    }
    Tavrin::Editor::CodeView* get_view_editor() const override { return editor_; }

private:
    Tavrin::Editor::CodeView* editor_ = nullptr;
};

struct Tab {
    TS::TempDir dir{"tavrin-workspace"};
    TS::ApplicationDouble application;
    Gtk::Window* window = nullptr;
    AdwTabView* view = nullptr;
    Workspace* workspace = nullptr;
    AdwTabPage* page = nullptr;
    bool closed = false;

    Tab() {
        TS::init_gtk();
        TS::link_store(dir.path / "servers.json");
        Tavrin::Objects::register_worksheet_type<NoteSheet>("TestNoteSheet");
        Tavrin::Objects::register_worksheet_type<OtherSheet>("TestOtherSheet");
        Tavrin::Objects::register_worksheet_type<DerivedSheet>("TestDerivedSheet");
        Tavrin::Objects::register_worksheet_type<EditorSheet>("TestEditorSheet");
        // Our icons, as the application's start-up adds them.
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
        window = new Gtk::Window();
        window->set_default_size(1200, 720);
        view = ADW_TAB_VIEW(adw_tab_view_new());
        window->set_child(*Glib::wrap(GTK_WIDGET(view)));
        g_signal_connect(view, "close-page", G_CALLBACK(+[](AdwTabView*, AdwTabPage* p, gpointer) -> gboolean {
                             dynamic_cast<Workspace*>(Glib::wrap(adw_tab_page_get_child(p)))->try_close(p);
                             return TRUE;
                         }),
                         nullptr);
        workspace = Gtk::make_managed<Workspace>(&application);
        workspace->signal_closed().connect([this](Tavrin::Contracts::Ide::IWorkspace*) { closed = true; });
        page = adw_tab_view_append(view, GTK_WIDGET(workspace->gobj()));
        workspace->set_tab_view(view, page);
        window->present();
    }
    ~Tab() {
        TS::close_alerts();
        delete window;
        saved.clear();
    }
    int pages() const { return adw_tab_view_get_n_pages(view); }
    void close() { adw_tab_view_close_page(view, page); }
    // Binds the connection and waits until the object tree has read and drawn its first rows: the
    // tests measure their own work, not the tree's first drawing.
    void bind(const std::shared_ptr<MariaDBConnection>& connection) {
        workspace->build_repository(connection);
        auto* tree = dynamic_cast<Tavrin::Repository::RepositoryPane*>(workspace->get_repository());
        TS::run_main_loop_until([&] { return tree && !tree->get_busy(); }, std::chrono::seconds(30));
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));
    }
    template <class T>
    T* build(const std::string& title, bool reuse = false) {
        return workspace->build_page<T>(title, "tavrin-object-query", "db", "db", title, "", reuse);
    }
};

std::shared_ptr<MariaDBConnection> open_connection(const TS::ServerParams& server, const std::string& provider = "MariaDB") {
    auto record = TS::server_record(server);
    record->set_provider(provider);
    record->set_title("Throwaway");
    record->set_initial("information_schema");
    auto connection = MariaDBConnection::create();
    connection->open(record);
    return connection;
}

std::vector<std::string> titles(const std::vector<IWorksheet*>& sheets) {
    std::vector<std::string> out;
    for (auto* s : sheets) out.push_back(dynamic_cast<Worksheet*>(s)->get_title());
    return out;
}

} // namespace

TEST(WorkspaceUi, BindingShowsTheWorkViewWithAPinnedExplorerAndWorksheetsAreFoundByTitleAndExactType) {
    TAVRIN_REQUIRE_SERVER(server);
    auto connection = open_connection(server);
    Tab tab;
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;

    EXPECT_FALSE(tab.workspace->get_is_work_view());
    EXPECT_EQ(tab.workspace->get_connection(), nullptr);
    // The work view's first drawing and the tree's first read are not what is measured.
    tab.bind(connection);
    probe.reset();
    EXPECT_TRUE(tab.workspace->get_is_work_view());
    EXPECT_EQ(tab.workspace->get_connection(), connection);
    EXPECT_EQ(tab.workspace->get_repository()->get_connection(), connection);
    auto* explorer = dynamic_cast<Tavrin::Objects::ExplorerView*>(tab.workspace->get_explorer());
    ASSERT_TRUE(explorer);
    EXPECT_EQ(explorer->get_database(), "information_schema") << "the saved initial database";
    EXPECT_EQ(tab.workspace->get_worksheet(), explorer);
    // The explorer lists the database's tables and says so.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !explorer->get_busy(); }, std::chrono::seconds(20)));
    tab.workspace->refresh_status();
    EXPECT_EQ(tab.workspace->get_message_label()->get_text(), "Load Table: information_schema");
    probe.reset();

    // Without reuse every page is new and numbered; with it the newest is raised.
    auto* first = tab.build<NoteSheet>("Query");
    auto* second = tab.build<NoteSheet>("Query");
    auto* third = tab.build<NoteSheet>("Query");
    EXPECT_EQ(titles(tab.workspace->get_worksheets()), (std::vector<std::string>{"Query", "2 - Query", "3 - Query"}));
    EXPECT_EQ(tab.workspace->get_worksheet(), third);
    EXPECT_EQ(third->get_message(), "db.Query");
    tab.workspace->show_worksheet(first);
    EXPECT_EQ(tab.workspace->get_worksheet(), first);
    EXPECT_EQ(tab.build<NoteSheet>("Query", true), third);
    EXPECT_EQ(tab.workspace->get_worksheets().size(), 3u);
    EXPECT_EQ(tab.workspace->get_worksheet(), third);
    tab.workspace->refresh_status();
    EXPECT_EQ(tab.workspace->get_message_label()->get_text(), "db.Query");

    // By title alone every kind matches; by type only exactly that type, never a subclass.
    tab.build<OtherSheet>("My Query");
    tab.build<DerivedSheet>("Query");
    EXPECT_EQ(titles(tab.workspace->find_worksheets("Query", std::nullopt)),
              (std::vector<std::string>{"Query", "My Query", "3 - Query", "2 - Query", "Query"}));
    EXPECT_EQ(titles(tab.workspace->find_worksheets("Query", std::type_index(typeid(NoteSheet)))),
              (std::vector<std::string>{"3 - Query", "2 - Query", "Query"}));
    EXPECT_EQ(tab.workspace->build_page(typeid(int), "x", "", "", "", "", "", false), nullptr)
        << "a type that is no worksheet class";

    // The explorer stays the first page, pinned, however many pages follow.
    PanelFrame* frame = panel_grid_get_most_recent_frame(tab.workspace->get_grid());
    EXPECT_EQ(Worksheet::from_panel(panel_frame_get_page(frame, 0)), explorer);
    EXPECT_EQ(panel_frame_get_n_pages(frame), 6u);
    tab.workspace->action_tab_close_this(); // the current page: the derived sheet
    TS::run_main_loop_until([&] { return tab.workspace->get_worksheets().size() == 4; });
    EXPECT_EQ(tab.workspace->get_worksheets().size(), 4u);
    tab.workspace->show_worksheet(explorer);
    tab.workspace->action_tab_close_this();
    tab.workspace->action_tab_unpin();
    TS::drain_main_loop();
    EXPECT_EQ(tab.workspace->get_explorer(), explorer) << "the explorer is neither closed nor unpinned";

    // Closing by object name takes the newest of those that share it.
    first->set_object("shared");
    second->set_object("shared");
    tab.workspace->close_worksheet("shared");
    TS::run_main_loop_until([&] { return tab.workspace->get_worksheets().size() == 3; });
    EXPECT_EQ(titles(tab.workspace->get_worksheets()), (std::vector<std::string>{"shared", "3 - Query", "My Query"}));
    tab.workspace->close_worksheet("nobody");
    EXPECT_EQ(tab.workspace->get_worksheets().size(), 3u);

    EXPECT_TRUE(tab.workspace->get_frame(2));
    EXPECT_TRUE(tab.workspace->get_frame(3));
    EXPECT_FALSE(tab.workspace->get_frame(0));
    EXPECT_FALSE(tab.workspace->get_frame(4));
    EXPECT_LT(probe.longest().count(), 100);

    tab.workspace->show_worksheet(third);
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab.window->gobj()), "screenshots/workspace.png");
    connection->close();
}

// The status bar's "Sel" is the selection's length in UTF-8 bytes, counted line by line in the
// buffer rather than from a copy of the text: within a line, across lines and line ends.
TEST(WorkspaceUi, TheSelectionIsCountedInUtf8Bytes) {
    TS::init_gtk();
    auto* window = new Gtk::Window();
    auto* editor = Gtk::make_managed<Tavrin::Editor::CodeView>();
    window->set_child(*editor);
    window->present();
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(editor->get_buffer());
    const auto select = [buffer](int from, int to) {
        GtkTextIter start, end;
        gtk_text_buffer_get_iter_at_offset(buffer, &start, from);
        gtk_text_buffer_get_iter_at_offset(buffer, &end, to);
        gtk_text_buffer_select_range(buffer, &start, &end);
    };
    const auto sel = [&] {
        const std::string label = Workspace::position_label_of(*editor);
        return label.substr(label.find("Sel ") == std::string::npos ? label.size() : label.find("Sel ") + 4);
    };
    gtk_text_buffer_set_text(buffer, "SELECT 'ä';\nDO 1;\r\n€x", -1);
    const struct {
        int from, to;
        const char* bytes;
    } cases[] = {
        {0, 3, "3"},   // within a line
        {8, 10, "3"},  // ä is two bytes
        {9, 13, "4"},  // across a line break
        {10, 19, "9"}, // across CR LF to the start of the next line
        {0, 21, "24"}, // the whole text, € being three bytes
        {21, 0, "24"}, // selected backwards
    };
    for (const auto& c : cases) {
        select(c.from, c.to);
        EXPECT_EQ(sel(), c.bytes) << c.from << "-" << c.to;
    }
    delete window;
}

// Each page keeps its own editor settings: the status bar's menus and its wrap toggle act on the
// page in front and show that page's state, follow a change made elsewhere without being asked,
// and a selection of 50 MB is counted without holding up the window.
TEST(WorkspaceUi, EachPageKeepsItsOwnEditorSettingsAndTheStatusBarFollowsThePageInFront) {
    TAVRIN_REQUIRE_SERVER(server);
    auto connection = open_connection(server);
    Tab tab;
    tab.bind(connection);
    auto* first = tab.build<EditorSheet>("First");
    auto* second = tab.build<EditorSheet>("Second");
    Workspace& ws = *tab.workspace;
    auto* indentation = dynamic_cast<Gtk::MenuButton*>(ws.get_status_widget("editor_indentation"));
    auto* wrap = dynamic_cast<Gtk::ToggleButton*>(ws.get_status_widget("editor_word_wrap"));
    auto* position = dynamic_cast<Gtk::MenuButton*>(ws.get_status_widget("editor_position"));
    ASSERT_TRUE(indentation && wrap && position);
    const auto label = [](Gtk::MenuButton* button) {
        return std::string(dynamic_cast<Gtk::Label*>(button->get_child())->get_text());
    };
    const auto show = [&](EditorSheet* sheet) {
        ws.show_worksheet(sheet);
        return TS::run_main_loop_until([&] { return ws.get_status().get_editor() == sheet->get_view_editor(); });
    };
    // As the status bar's menus do: the action is looked up from the button.
    const auto act = [&](const char* name, GVariant* parameter) {
        EXPECT_TRUE(gtk_widget_activate_action_variant(GTK_WIDGET(indentation->gobj()), name, parameter)) << name;
    };
    ASSERT_TRUE(show(first));
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;
    const std::string untouched = label(indentation);
    const bool wrapped = wrap->get_active();

    struct Step {
        const char* what;
        EditorSheet* front;
        std::function<void()> change;
        std::string indentation;
        bool wrapped;
    };
    GtkSourceView* first_view = first->get_view_editor()->get_editor();
    const Step steps[] = {
        {"second in front, changed from the status bar", second,
         [&] {
             act("editor.indent-style", g_variant_new_string("space"));
             act("editor.tabkey-width", g_variant_new_int32(2));
             g_signal_emit_by_name(wrap->gobj(), "clicked");
         },
         "Spaces: 2:4", !wrapped},
        {"first in front again: as it was", first, [] {}, untouched, wrapped},
        {"first changed by its own editor, not the status bar", first,
         [&] {
             gtk_source_view_set_indent_on_tab(first_view, TRUE);
             gtk_source_view_set_insert_spaces_instead_of_tabs(first_view, FALSE);
             gtk_source_view_set_tab_width(first_view, 6);
             gtk_source_view_set_indent_width(first_view, 3);
         },
         "Tabs: 6:3", wrapped},
        {"second in front: its own state", second, [] {}, "Spaces: 2:4", !wrapped},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(show(step.front));
        step.change();
        TS::drain_main_loop();
        EXPECT_EQ(label(indentation), step.indentation);
        EXPECT_EQ(wrap->get_active(), step.wrapped);
        auto& own = step.front->get_view_editor()->get_setting_actions();
        EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(own.state("word-wrap")).get(), step.wrapped);
    }
    EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(first_view)) != GTK_WRAP_NONE, wrapped);
    EXPECT_LT(probe.longest().count(), 100);

    // 50 MB of text: setting it is not what is measured; selecting it and moving on are.
    std::string big;
    const std::string line = "INSERT INTO t VALUES (1, 'données', 3.14, NULL);\n";
    while (big.size() < 50u * 1024 * 1024) big += line;
    auto* editor = second->get_view_editor();
    editor->set_text(big);
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    probe.reset();
    editor->select_all();
    const std::string selected = ", Sel " + std::to_string(big.size());
    ASSERT_TRUE(TS::run_main_loop_until([&] {
        const std::string shown = label(position);
        return shown.size() > selected.size() && shown.compare(shown.size() - selected.size(), selected.size(), selected) == 0;
    }, std::chrono::seconds(30))) << label(position);
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(editor->get_buffer());
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    gtk_text_buffer_place_cursor(buffer, &start);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return label(position) == "Ln 1, Col 0, Pos 0"; })) << label(position);
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    EXPECT_LT(probe.longest().count(), 100);
    connection->close();
}

TEST(WorkspaceUi, TheObjectTreeShowsTheServerAndTheLeftFrameHandsOutTheFilePaneItShows) {
    TAVRIN_REQUIRE_SERVER(server);
    auto connection = open_connection(server);
    Tab tab;
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    tab.workspace->build_repository(connection);
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::StallProbe probe;

    // The tree reads the databases and opens the initial one at its first table.
    auto* tree = dynamic_cast<Tavrin::Repository::RepositoryPane*>(tab.workspace->get_repository());
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->get_connection(), connection);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !tree->get_busy(); }, std::chrono::seconds(30)));
    std::string database, schema, name;
    ASSERT_TRUE(tree->selected_object(database, schema, name));
    EXPECT_EQ(database, "information_schema");
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(gtk_widget_is_drawable(GTK_WIDGET(tree->get_view())));
    EXPECT_LT(probe.longest().count(), 100);

    // The file commands act on the file pane the left frame shows, and on nothing else.
    EXPECT_EQ(tab.workspace->get_visible_file_pane(), nullptr) << "the object tree is shown";
    PanelFrame* left = tab.workspace->get_frame_left();
    for (auto [id, pane] : {std::pair{"widget_model", tab.workspace->get_model_pane()},
                            std::pair{"widget_query", tab.workspace->get_query_pane()}}) {
        GtkWidget* page = gtk_widget_get_ancestor(GTK_WIDGET(pane->gobj()), PANEL_TYPE_WIDGET);
        ASSERT_TRUE(page) << id;
        panel_frame_set_visible_child(left, PANEL_WIDGET(page));
        EXPECT_EQ(tab.workspace->get_visible_file_pane(), pane) << id;
    }
    EXPECT_EQ(tab.workspace->get_query_pane()->get_name(), "query");
    EXPECT_EQ(tab.workspace->get_model_pane()->get_name(), "model");
    // The right frame holds the snippets and the context placeholder, bound to the connection.
    EXPECT_EQ(tab.workspace->get_context_pane()->get_connection(), connection);
    EXPECT_TRUE(gtk_widget_get_ancestor(GTK_WIDGET(tab.workspace->get_snippet_pane()->gobj()), PANEL_TYPE_WIDGET));
    panel_frame_set_visible_child(left, PANEL_WIDGET(gtk_widget_get_ancestor(GTK_WIDGET(tree->gobj()), PANEL_TYPE_WIDGET)));
    TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    TS::save_screenshot(GTK_WIDGET(tab.window->gobj()), "screenshots/workspace-tree.png");
    connection->close();
}

TEST(WorkspaceUi, TheToolbarFollowsTheKindOfDatabase) {
    TAVRIN_REQUIRE_SERVER(server);
    struct Case {
        const char* provider;
        std::vector<std::string> hidden;
        const char* others; // the menu's first entry's action, or "" when unchanged
    };
    const Case cases[] = {
        {"MariaDB", {"button_schema"}, "explorer.role"},
        {"MySQL", {"button_schema"}, "explorer.role"},
        {"PostgreSQL", {}, "explorer.role"},
        {"SQLite", {"button_routine", "button_user", "button_others"}, ""},
        {"ODBC", {"button_trigger", "button_user", "button_others"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        auto connection = open_connection(server, c.provider);
        Tab tab;
        auto* others = dynamic_cast<Gtk::MenuButton*>(tab.workspace->get_toolbar_button("button_others"));
        const auto before = others->get_menu_model();
        tab.workspace->build_repository(connection);
        std::vector<std::string> hidden;
        for (const char* id : {"button_object_new", "button_schema", "button_table", "button_view", "button_index",
                               "button_trigger", "button_routine", "button_user", "button_others"})
            if (!tab.workspace->get_toolbar_button(id)->get_visible()) hidden.push_back(id);
        EXPECT_EQ(hidden, c.hidden);
        if (std::string(c.provider) == "MariaDB") {
            // Its "Others" menu has packages and sequences, not the PostgreSQL kinds.
            EXPECT_NE(others->get_menu_model(), before);
            EXPECT_EQ(others->get_menu_model()->get_n_items(), 3);
        } else if (std::string(c.provider) == "PostgreSQL") {
            EXPECT_EQ(others->get_menu_model()->get_n_items(), 5);
        } else if (!*c.others) {
            EXPECT_EQ(others->get_menu_model(), before);
        }
        connection->close();
    }
}

TEST(WorkspaceUi, ClosingAsksAboutUnsavedWorksheetsAndNeverLosesWhatFailedToSave) {
    TAVRIN_REQUIRE_SERVER(server);
    struct Case {
        const char* answer;
        bool fail;
        std::vector<std::string> saved;
        bool closes;
    };
    const Case cases[] = {
        {"Cancel", false, {}, false},
        {"Don't save", false, {}, true},
        {"Save", false, {"a", "c"}, true},
        {"Save", true, {"a", "c"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.fail ? " (failing)" : ""));
        auto connection = open_connection(server);
        Tab tab;
        tab.bind(connection);
        auto* a = tab.build<NoteSheet>("a");
        tab.build<NoteSheet>("b");
        auto* c3 = tab.build<NoteSheet>("c");
        a->edit();
        c3->edit();
        a->fail_save = c.fail;
        TS::wait_for_frames(GTK_WIDGET(tab.window->gobj()));
        TS::StallProbe probe;

        tab.close();
        EXPECT_EQ(TS::alert_heading(), "Do you want to save changes?");
        probe.reset(); // what is measured is the saving and closing, not the question's first drawing
        ASSERT_TRUE(TS::answer_alert(c.answer));
        TS::drain_main_loop();
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(tab.closed, c.closes);
        EXPECT_EQ(tab.pages(), c.closes ? 0 : 1);
        if (c.fail) {
            EXPECT_NE(TS::alert_heading().find("disk full"), std::string::npos);
            probe.reset();
            TS::close_alerts();
            EXPECT_TRUE(a->get_dirty()) << "what failed to save is still marked";
        }
        if (!c.closes) {
            EXPECT_TRUE(tab.workspace->get_is_work_view());
            EXPECT_EQ(tab.workspace->get_connection(), connection);
            // A clean tab closes without a question.
            saved.clear();
            a->fail_save = false;
            panel_widget_set_modified(a->get_panel(), FALSE);
            panel_widget_set_modified(c3->get_panel(), FALSE);
            tab.close();
            EXPECT_TRUE(TS::run_main_loop_until([&] { return tab.closed; }));
            EXPECT_TRUE(saved.empty());
        }
        // The closed tab's connection is closed off the main loop.
        EXPECT_TRUE(TS::run_main_loop_until([&] {
            return connection->get_status() != Tavrin::Verdane::Contracts::Database::DBStatus::Opened;
        }));
        EXPECT_LT(probe.longest().count(), 100);
    }
}

TEST(WorkspaceUi, AnEmptyTabClosesAtOnceAndABusyConnectionNeverHoldsTheWindow) {
    TAVRIN_REQUIRE_SERVER(server);
    {
        Tab tab;
        tab.close();
        EXPECT_TRUE(tab.closed);
        EXPECT_EQ(tab.pages(), 0);
    }
    // The tab's connection is in a long statement: building pages, switching them and closing the
    // tab go on without waiting for the server.
    auto connection = open_connection(server);
    Tab tab;
    tab.bind(connection);
    TS::StallProbe probe;
    bool answered = false;
    connection->execute_async("SELECT SLEEP(2)", [&](const Tavrin::Verdane::AsyncResultPtr&) { answered = true; });
    for (int i = 0; i < 5; ++i) tab.build<NoteSheet>("Query");
    tab.workspace->show_worksheet(tab.workspace->get_explorer());
    tab.close();
    EXPECT_TRUE(TS::run_main_loop_until([&] { return tab.closed && tab.pages() == 0; }, std::chrono::seconds(5)));
    TS::run_main_loop_until([&] { return answered; }, std::chrono::seconds(10));
    EXPECT_LT(probe.longest().count(), 100);
}

} // namespace WorkspaceUiTest
