// Nothing enabled does nothing. In the real application, with a workspace on the throwaway server
// and a worksheet of each kind it opens, every enabled action of every group the main window holds
// and every enabled item of the menus its panes and worksheets install (the object tree's for each
// kind of row among them) is activated in turn: each must change what the windows show (a page, a
// window, a dialog, a value, a selection), the clipboard or an action's state. The few that have
// nothing to act on here are listed with the reason.
#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Actions/ObjectCommands.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/DataGrid/GridCell.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/History/HistoryView.hpp"
#include "application/Objects/Index/IndexPages.hpp"
#include "application/Objects/Index/IndexView.hpp"
#include "application/Objects/Routine/FunctionView.hpp"
#include "application/Objects/Routine/RoutinePages.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Objects/Table/TablePages.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "application/Objects/Tools/ToolsView.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "application/Widgets/RowLabel.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "application/Contracts/Ide/IWorksheet.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace EnabledEntriesUiTest {

using Tavrin::TApplication;
namespace TS = Tavrin::TestSupport;

namespace {

// Enabled entries that act on something this fixture does not have, or that would end the test
// itself; each with what it needs.
const std::map<std::string, const char*> not_here{
    {"app.quit", "ends the program"},
    {"diagram.import", "opens the import window over the main window; EntityDialog_ui_test drives it"},
    {"role.save", "saves the role editor in front, which makes a server account; AccountView_ui_test saves one"},
    {"schema.save", "saves the schema designer in front, which only a PostgreSQL connection opens"},
    {"user.save", "saves the user editor in front, which makes a server account; AccountView_ui_test saves one"},
    {"workbench.tab_close_active", "closes the workspace the test stands in"},
    {"workbench.tab_close_all", "closes the workspace the test stands in"},
    {"workbench.tab_close_others", "closes the other main-window tabs; there are none"},
    {"workbench.tab_close_left", "closes the tabs left of this one; there are none"},
    {"workbench.tab_close_right", "closes the tabs right of this one; there are none"},
    {"workbench.tab_new", "opens the start page, which the window shows already"},
    {"workbench.version_check", "asks the release feed, which the build does not name"},
    {"workbench.version_update", "asks the release feed, which the build does not name"},
    {"workspace.tab_close_this", "closes the worksheet the next entries act on"},
    {"workspace.tab_close_all", "closes the worksheets the next entries act on"},
    {"workspace.tab_close_others", "closes the worksheets the next entries act on"},
    {"workspace.tab_close_right", "closes the worksheets the next entries act on"},
    {"workspace.tab_close_saved", "closes the worksheets the next entries act on"},
    {"index.save", "asks a new index's name in a window of its own; the designer's tests save"},
    {"trigger.save", "asks a new trigger's name in a window of its own; the designer's tests save"},
    {"routine.save", "asks a new routine's name in a window of its own; the designer's tests save"},


    {"sqlview.save", "asks a new view's name in a window of its own; StandardView_ui_test saves"},
    {"sqlview.execute", "acts on the view designer in front; SqlViewActions_ui_test drives it"},
    {"sqlview.builder", "acts on the view designer in front; SqlViewActions_ui_test drives it"},
    {"sqlview.beautify", "acts on the view designer in front; SqlViewActions_ui_test drives it"},
    {"sqlview.minify", "acts on the view designer in front; SqlViewActions_ui_test drives it"},
    {"sqlview.output", "acts on the view designer in front; SqlViewActions_ui_test drives it"},
    {"message.mariadb", "opens the user's web browser"},
    {"message.mysql", "opens the user's web browser"},
    {"message.postgresql", "opens the user's web browser"},
    {"message.sqlite", "opens the user's web browser"},
    {"workbench.mariadb", "opens the user's web browser"},
    {"workbench.mysql", "opens the user's web browser"},
    {"workbench.postgresql", "opens the user's web browser"},
    {"workbench.sqlite", "opens the user's web browser"},
    {"app.notification", "withdraws a notification; none is shown"},
    {"repository.file-delete", "acts on the file pane's selected file; the pane lists none"},
    {"repository.file-open", "acts on the file pane's selected file; the pane lists none"},
    {"repository.file-location", "asks for a folder of the file pane, which is not in front"},
    {"search.open", "acts on the search results' selected row; nothing was searched"},
    {"search.query", "acts on the search results' selected row; nothing was searched"},
    {"search.source", "acts on the search results' selected row; nothing was searched"},
    {"snippet.update", "acts on the snippet pane's selected snippet; none is selected"},
    {"starter.edit", "acts on the start page's selected connection; none is saved here"},
    {"starter.clone", "acts on the start page's selected connection; none is saved here"},
    {"starter.delete", "acts on the start page's selected connection; none is saved here"},
    {"snippet.delete", "acts on the snippet pane's selected snippet; none is selected"},
};

// Whole groups that act on a worksheet of their own kind in front, with the test that drives them.
const std::map<std::string, const char*> not_here_groups{
    {"canvas", "acts on the model tab in front; ModelActions_ui_test drives every action"},
    {"diagram", "acts on the model tab in front; ModelActions_ui_test drives every action"},
};

bool skipped(const std::string& action) {
    return not_here.count(action) || not_here_groups.count(action.substr(0, action.find('.')));
}

// What the windows show, as text: each shown widget's kind, sensitivity and content.
void describe(GtkWidget* w, std::string& out) {
    if (!gtk_widget_get_visible(w)) return;
    out += G_OBJECT_TYPE_NAME(w);
    if (!gtk_widget_get_sensitive(w)) out += "~";
    if (GTK_IS_LABEL(w)) {
        out += "'" + std::string(gtk_label_get_text(GTK_LABEL(w))) + "'";
    } else if (Tavrin::Widgets::is_row_label(w)) {
        out += "'" + std::string(Tavrin::Widgets::row_label_get_text(w)) + "'";
    } else if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buffer, &a, &b);
        char* text = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
        gtk_text_buffer_get_iter_at_mark(buffer, &a, gtk_text_buffer_get_insert(buffer));
        out += "[" + std::string(text) + "@" + std::to_string(gtk_text_iter_get_offset(&a)) + "]";
        g_free(text);
    } else if (GTK_IS_EDITABLE(w) && !GTK_IS_TEXT(w)) {
        out += "'" + std::string(gtk_editable_get_text(GTK_EDITABLE(w))) + "'";
    } else if (GTK_IS_TOGGLE_BUTTON(w)) {
        out += gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? "+" : "-";
    } else if (GTK_IS_CHECK_BUTTON(w)) {
        out += gtk_check_button_get_active(GTK_CHECK_BUTTON(w)) ? "+" : "-";
    } else if (GTK_IS_SWITCH(w)) {
        out += gtk_switch_get_active(GTK_SWITCH(w)) ? "+" : "-";
    } else if (auto* cell = dynamic_cast<Tavrin::DataGrid::GridCell*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(w)));
               cell && !cell->get_editing() && !GTK_IS_LABEL(gtk_widget_get_first_child(w))) {
        // A cell sized by its column draws its text itself.
        out += "'" + cell->get_text().raw() + "'";
    } else if (GTK_IS_STACK(w)) {
        const char* name = gtk_stack_get_visible_child_name(GTK_STACK(w));
        out += "<" + std::string(name ? name : "") + ">";
    } else if (GTK_IS_REVEALER(w)) {
        out += gtk_revealer_get_reveal_child(GTK_REVEALER(w)) ? "+" : "-";
    } else if (GTK_IS_COLUMN_VIEW(w) || GTK_IS_LIST_VIEW(w)) {
        GtkSelectionModel* model = GTK_IS_COLUMN_VIEW(w) ? gtk_column_view_get_model(GTK_COLUMN_VIEW(w))
                                                         : gtk_list_view_get_model(GTK_LIST_VIEW(w));
        if (model) {
            GtkBitset* selected = gtk_selection_model_get_selection(model);
            out += "(" + std::to_string(g_list_model_get_n_items(G_LIST_MODEL(model))) + "/" +
                   std::to_string(gtk_bitset_get_size(selected)) + ")";
            gtk_bitset_unref(selected);
        }
    } else if (ADW_IS_TAB_VIEW(w)) {
        AdwTabView* view = ADW_TAB_VIEW(w);
        AdwTabPage* page = adw_tab_view_get_selected_page(view);
        out += "{" + std::to_string(adw_tab_view_get_n_pages(view)) + ":" +
               std::to_string(page ? adw_tab_view_get_page_position(view, page) : -1);
        for (int i = 0; i < adw_tab_view_get_n_pages(view); ++i)
            out += adw_tab_page_get_pinned(adw_tab_view_get_nth_page(view, i)) ? "p" : "-";
        out += "}";
    }
    out += " ";
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) describe(c, out);
}

std::string shown() {
    std::string out;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!window->get_visible()) continue;
        out += "\n# " + std::string(G_OBJECT_TYPE_NAME(window->gobj())) + " " + window->get_title() + ": ";
        describe(GTK_WIDGET(window->gobj()), out);
    }
    return out;
}

// The clipboard's text, or the primary selection's (where cell copies go).
std::string clipboard_text(bool primary = false) {
    auto display = Gdk::Display::get_default();
    auto clipboard = primary ? display->get_primary_clipboard() : display->get_clipboard();
    std::string text = "(none)";
    bool done = false;
    clipboard->read_text_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = clipboard->read_text_finish(result);
        } catch (...) {
        }
        done = true;
    });
    TS::run_main_loop_until([&] { return done; }, std::chrono::seconds(2));
    return text;
}

std::string states(TApplication* app) {
    std::string out;
    for (const auto& group : app->get_action()->groups())
        for (const auto& name : group->get_group()->list_actions()) {
            GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(group->get_group()->gobj()), name.c_str());
            if (!state) continue;
            char* text = g_variant_print(state, FALSE);
            out += group->get_name() + "." + name + "=" + text + " ";
            g_free(text);
            g_variant_unref(state);
        }
    return out;
}

// A parameter for an action that takes one: something other than its state, so a choice changes.
GVariant* parameter_for(const GVariantType* type, GVariant* state) {
    if (!type) return nullptr;
    if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32))
        return g_variant_new_int32(state && g_variant_is_of_type(state, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(state) + 1 : 1);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN))
        return g_variant_new_boolean(state && g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) ? !g_variant_get_boolean(state) : TRUE);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
        const std::string now = state && g_variant_is_of_type(state, G_VARIANT_TYPE_STRING) ? g_variant_get_string(state, nullptr) : "";
        return g_variant_new_string(now == "JSON" ? "TRADITIONAL" : "JSON");
    }
    return nullptr;
}

struct Walk {
    TApplication* app = nullptr;
    std::ostringstream silent; // entries that did nothing
    int acted = 0;

    // Runs `activate` after `ready` and waits a little for a visible effect; closes what it opened.
    // The clipboards get a sentinel before `ready`: a text view that loses the primary selection
    // drops its own selection, which an entry may need.
    void check(const std::string& what, const std::function<void()>& activate,
               const std::function<void()>& ready = {}) {
        const std::string sentinel = "-- before " + what;
        const auto display = Gdk::Display::get_default();
        display->get_clipboard()->set_text(sentinel);
        display->get_primary_clipboard()->set_text(sentinel);
        TS::drain_main_loop();
        if (ready) {
            ready();
            TS::drain_main_loop();
        }
        const std::string clipboard = clipboard_text(), primary = clipboard_text(true);
        std::set<GtkWidget*> windows;
        for (auto* w : Gtk::Window::list_toplevels()) windows.insert(GTK_WIDGET(w->gobj()));
        const std::string before = shown(), state = states(app);
        // A copy changes no window: the clipboards say when they were given something, so the wait
        // need not run out for those entries; what counts is still the text they hold.
        bool offered = false;
        std::vector<sigc::connection> offers;
        for (const auto& clip : {display->get_clipboard(), display->get_primary_clipboard()})
            offers.push_back(clip->signal_changed().connect([&offered] { offered = true; }));
        // Long enough for an entry that reads from the server first on a busy machine; an entry
        // that acts ends the wait at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
        const auto left = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        };
        const auto shows_change = [&] { return shown() != before || states(app) != state; };
        activate();
        bool seen = false, copied = false;
        while (!seen && !copied) {
            const bool woke = TS::run_main_loop_until([&] { return offered || (seen = shows_change()); }, left());
            if (std::exchange(offered, false)) copied = clipboard_text() != clipboard || clipboard_text(true) != primary;
            if (!woke) break;
        }
        for (auto& offer : offers) offer.disconnect();
        if (seen || copied || clipboard_text() != clipboard || clipboard_text(true) != primary) ++acted;
        else silent << what << "\n";
        // What it opened goes, so that the next entry starts from the same windows.
        TS::wait_for_background_work();
        TS::close_alerts();
        // A file chooser is answered, so that the command that asked hears it was cancelled.
        for (auto* w : Gtk::Window::list_toplevels())
            if (!windows.count(GTK_WIDGET(w->gobj())) && w->get_visible()) {
                if (GTK_IS_DIALOG(w->gobj())) gtk_dialog_response(GTK_DIALOG(w->gobj()), GTK_RESPONSE_CANCEL);
                else w->close();
            }
        TS::drain_main_loop();
    }
};

// A menu's entries: the action items of its model (sections and submenus included), each with the
// button the popover made for it. A popover's buttons are not actionable widgets (they activate
// their model item), so they are matched to the items by their label, in order.
struct MenuEntry {
    std::string name;          // action(target)
    std::string action;
    GtkWidget* button = nullptr;
};

void model_items(GMenuModel* model, std::vector<std::pair<std::string, std::string>>& out) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        char* action = nullptr;
        char* label = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        if (action) {
            std::string name = action;
            if (GVariant* target = g_menu_model_get_item_attribute_value(model, i, G_MENU_ATTRIBUTE_TARGET, nullptr)) {
                char* text = g_variant_print(target, FALSE);
                name += "(" + std::string(text) + ")";
                g_free(text);
                g_variant_unref(target);
            }
            out.emplace_back(label ? label : "", name);
        }
        g_free(action);
        g_free(label);
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU})
            if (GMenuModel* inner = g_menu_model_get_item_link(model, i, link)) {
                model_items(inner, out);
                g_object_unref(inner);
            }
    }
}

// The buttons that activate an item (not those that open or leave a submenu).
void item_buttons(GtkWidget* w, std::vector<GtkWidget*>& out) {
    if (std::string(G_OBJECT_TYPE_NAME(w)) == "GtkModelButton") {
        char* submenu = nullptr;
        g_object_get(w, "menu-name", &submenu, nullptr);
        if (!submenu) out.push_back(w);
        g_free(submenu);
    }
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) item_buttons(c, out);
}

std::vector<MenuEntry> menu_entries(GtkPopoverMenu* menu) {
    std::vector<std::pair<std::string, std::string>> items;
    if (GMenuModel* model = gtk_popover_menu_get_menu_model(menu)) model_items(model, items);
    std::vector<GtkWidget*> buttons;
    item_buttons(GTK_WIDGET(menu), buttons);
    std::vector<MenuEntry> out;
    for (const auto& [label, name] : items) {
        MenuEntry entry{name, name.substr(0, name.find('(')), nullptr};
        for (auto& button : buttons) {
            char* text = nullptr;
            if (button) g_object_get(button, "text", &text, nullptr);
            const bool same = text && label == text;
            g_free(text);
            if (same) {
                entry.button = button;
                button = nullptr; // taken
                break;
            }
        }
        out.push_back(entry);
    }
    return out;
}

void popovers(GtkWidget* w, std::vector<GtkWidget*>& out) {
    if (GTK_IS_POPOVER_MENU(w)) out.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) popovers(c, out);
}

} // namespace

TEST(EnabledEntries, EveryEnabledActionAndMenuItemDoesSomethingVisible) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::TempDir root{"tavrin-enabled-entries"};
    std::filesystem::create_directories(root.path / "install");
    const std::string schema = TS::unique_schema_name();
    auto admin = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    admin->open(TS::server_record(server));
    for (const std::string& sql :
         {"CREATE SCHEMA `" + schema + "`", "CREATE TABLE `" + schema + "`.`t` (id INT PRIMARY KEY, name VARCHAR(10))",
          "INSERT INTO `" + schema + "`.`t` VALUES (1, 'one'), (2, 'two')",
          "CREATE VIEW `" + schema + "`.`v` AS SELECT id FROM `" + schema + "`.`t`",
          "CREATE PROCEDURE `" + schema + "`.`p`() SELECT 1"})
        admin->execute_no_query(sql);

    const std::string said = TS::run_application(root.path, [&server, &schema](TApplication* app) {
        using namespace Tavrin::Objects;
        std::ostringstream out;
        auto* window = app->get_workbench();
        auto* ws = dynamic_cast<Tavrin::Workspace*>(window->create_workspace());
        auto connection = Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        auto record = TS::server_record(server);
        record->set_title("Entries");
        record->set_initial(schema);
        connection->open(record);
        ws->build_repository(connection);
        auto* data = ws->build_page<Content::ContentView>("t", "tavrin-object-table", schema, schema, "t", "", false);
        TS::run_main_loop_until([&] { return !data->is_busy(); }, std::chrono::seconds(20));
        auto* history = ws->build_page<HistoryView>("History", "tavrin-feature-history", "", "", "", "", true);
        auto* tools = ws->build_page<ToolsView>("Tools", "tavrin-feature-history", "", "", "", "", true);
        auto* search = ws->build_page<SearchView>("Search object", "tavrin-feature-search", schema, schema, "", "", true);
        auto* query = ws->build_page<QueryView>("q", "tavrin-object-query", schema, schema, "", "", false);
        query->set_sql("SELECT 1");
        // Something to act on: the table in the explorer and the tree, a row of the grid.
        auto* explorer = dynamic_cast<ExplorerView*>(ws->get_explorer());
        TS::run_main_loop_until([&] {
            return explorer && !explorer->get_busy() && g_list_model_get_n_items(G_LIST_MODEL(explorer->get_selection())) > 0;
        }, std::chrono::seconds(20));
        gtk_selection_model_select_item(GTK_SELECTION_MODEL(explorer->get_selection()), 0, TRUE);
        data->get_datagrid()->get_selection()->select_item(0, true);
        TS::wait_for_frames(GTK_WIDGET(window->gobj()));

        auto* tree = dynamic_cast<Tavrin::Repository::RepositoryPane*>(ws->get_repository());
        TableView* design = nullptr; // the table designer, opened for the first of its entries
        Tavrin::Objects::IndexView* index_design = nullptr; // likewise the index designer
        Tavrin::Objects::DatabaseView* database_design = nullptr; // and the database designer
        Tavrin::Objects::FunctionView* routine_design = nullptr; // and a procedure designer
        Walk walk;
        walk.app = app;
        auto* grid = data->get_datagrid();
        // Each entry starts from the same state of what it acts on.
        const auto prepare = [&](const std::string& full) {
            const auto is = [&full](const char* prefix) { return full.rfind(prefix, 0) == 0; };
            if (is("datagrid.")) {
                ws->show_worksheet(data);
                grid->discard();
                // A text every transform changes; a decoder gets text it decodes.
                auto row = grid->get_model()->get_item(0);
                const char* text = full.find("base64_decode") != std::string::npos ? "SGVsbG8="
                                   : full == "datagrid.value_lower"                 ? "HELLO%20WORLD"
                                   : full == "datagrid.value_proper"                ? "hello%20world"
                                                                                    : "Hello%20world";
                row->set_value_at(1, Tavrin::Providers::Contract::ValueObject::factory(
                                         Tavrin::Providers::Contract::DataType::String, std::string(text)));
                grid->redraw_row(row);
                grid->get_selection()->select_item(0, true);
                grid->set_current_cell(row, 1);
            } else if (is("history.")) {
                ws->show_worksheet(history);
            } else if (is("table.")) {
                if (!design) {
                    Tavrin::Actions::design_object(*ws, Tavrin::Providers::Contract::DBObject::Table, schema, schema, "t");
                    for (auto* sheet : ws->get_worksheets())
                        if (auto* found = dynamic_cast<TableView*>(sheet)) design = found;
                }
                if (design) {
                    TS::run_main_loop_until([&] { return !design->get_busy(); }, std::chrono::seconds(20));
                    ws->show_worksheet(design);
                    design->get_book().set_current_page(0);
                    // The page in front takes its rows over a few frames.
                    TS::run_main_loop_until([&] { return !design->get_columns().get_filling(); }, std::chrono::seconds(20));
                    // One row selected: the second for a move up, else the first; a save has an edit.
                    design->get_columns().get_model()->select_item(full == "table.rows_moveup" ? 1 : 0, true);
                    if (full == "table.save") design->get_columns().row_new_and_append();
                }
            } else if (is("index.")) {
                if (!index_design) {
                    Tavrin::Actions::design_object(*ws, Tavrin::Providers::Contract::DBObject::Index, schema, schema, "");
                    index_design = dynamic_cast<Tavrin::Objects::IndexView*>(ws->get_worksheet());
                }
                if (index_design) {
                    TS::run_main_loop_until([&] { return index_design->get_ready() && !index_design->get_busy(); },
                                            std::chrono::seconds(20));
                    ws->show_worksheet(index_design);
                    index_design->get_book().set_current_page(0);
                    // Two entries, the second selected for a move up, else the first.
                    auto entries = index_design->get_general()->get_entries();
                    entries->splice(0, entries->get_n_items(),
                                    {Tavrin::Objects::Index::ColumnEntry::create("`id`"),
                                     Tavrin::Objects::Index::ColumnEntry::create("`x`")});
                    index_design->get_general()->get_selection()->select_item(full == "index.move-up" ? 1 : 0, true);
                }
            } else if (is("routine.")) {
                if (!routine_design) {
                    Tavrin::Actions::design_object(*ws, Tavrin::Providers::Contract::DBObject::Procedure, schema, schema, "");
                    routine_design = dynamic_cast<Tavrin::Objects::FunctionView*>(ws->get_worksheet());
                }
                if (routine_design) {
                    TS::run_main_loop_until([&] { return routine_design->get_ready() && !routine_design->get_busy(); },
                                            std::chrono::seconds(20));
                    ws->show_worksheet(routine_design);
                    routine_design->get_book().set_current_page(0);
                    // A body to run and to format.
                    routine_design->get_definition()->get_editor()->set_text("SELECT  1 ,\n  2");
                }
            } else if (is("database.")) {
                // The schema's database in its designer, with a comment not saved yet.
                Tavrin::Actions::design_object(*ws, Tavrin::Providers::Contract::DBObject::Database, schema, schema, schema);
                for (auto* sheet : ws->get_worksheets())
                    if (auto* found = dynamic_cast<Tavrin::Objects::DatabaseView*>(sheet)) {
                        database_design = found;
                        TS::run_main_loop_until([&] { return !found->get_busy(); }, std::chrono::seconds(20));
                        ws->show_worksheet(found);
                        static_cast<Tavrin::Objects::CommentPage*>(found->get_comment())->get_editor().set_text("edited");
                    }
            } else if (is("explorer.")) {
                ws->show_worksheet(ws->get_explorer());
                // The tables again, after a switch to a kind this schema has none of, or to another
                // database (the tree steers the explorer; other tests' schemas share the server).
                if (explorer->get_listing().kind != Tavrin::Providers::Contract::DBObject::Table ||
                    explorer->get_listing().database != schema)
                    explorer->load_objects(schema, schema, Tavrin::Providers::Contract::DBObject::Table, "tavrin-object-table");
                // A busy machine can take long over the listing; an entry tried on an empty one proves nothing.
                TS::run_main_loop_until([&] {
                    return !explorer->get_busy() && g_list_model_get_n_items(G_LIST_MODEL(explorer->get_selection())) > 0;
                }, std::chrono::seconds(30));
                gtk_selection_model_select_item(GTK_SELECTION_MODEL(explorer->get_selection()), 0, TRUE);
            } else {
                ws->show_worksheet(query);
                query->set_sql("SELECT  1 ,\n  2");
                TS::select_range(query, 0, 8);
            }
            // Unpinning needs a pinned tab; refreshing the tree, something new on the server.
            if (full == "workbench.tab_unpin" || full == "workspace.tab_unpin") {
                const std::string group = full.substr(0, full.find('.'));
                g_action_group_activate_action(G_ACTION_GROUP(app->get_action()->lookup(group)->get_group()->gobj()),
                                               "tab_pin", nullptr);
            }
            if (full == "repository.refresh") {
                connection->execute_no_query("CREATE TABLE IF NOT EXISTS `" + schema + "`.`added` (id INT)");
                if (auto* row = tree->tree_list_locate(nullptr, schema, true)) g_object_unref(row);
            }
            TS::drain_main_loop();
        };
        // Every action of every group the window holds, with the query worksheet in front.
        std::set<std::string> seen;
        for (const auto& group : app->get_action()->groups()) {
            GActionGroup* actions = G_ACTION_GROUP(group->get_group()->gobj());
            for (const auto& name : group->get_group()->list_actions()) {
                const std::string full = group->get_name() + "." + name;
                seen.insert(full);
                if (skipped(full) || !g_action_group_get_action_enabled(actions, name.c_str())) continue;
                walk.check(
                    full,
                    [&] {
                        GVariant* state = g_action_group_get_action_state(actions, name.c_str());
                        GVariant* parameter =
                            parameter_for(g_action_group_get_action_parameter_type(actions, name.c_str()), state);
                        if (state) g_variant_unref(state);
                        g_action_group_activate_action(actions, name.c_str(), parameter);
                    },
                    [&] { prepare(full); });
            }
        }

        // The object tree's menu for each kind of row, then every other menu the window holds.
        int menu_items_walked = 0;
        // A worksheet's menu item starts from the state its action starts from; the tree's items act
        // on the row the tree has selected.
        const auto walk_menu = [&](GtkWidget* menu, const std::string& where, bool prepared) {
            for (const auto& entry : menu_entries(GTK_POPOVER_MENU(menu))) {
                // An item hidden while its action is off or missing has no button shown.
                if (!entry.button || !gtk_widget_get_visible(entry.button)) continue;
                if (skipped(entry.action) || !gtk_widget_is_sensitive(entry.button) ||
                    !seen.insert(where + " " + entry.name).second)
                    continue;
                ++menu_items_walked;
                walk.check(where + " " + entry.name, [&] { g_signal_emit_by_name(entry.button, "clicked"); },
                           [&] {
                               if (!prepared) return;
                               auto* front = ws->get_worksheet();
                               prepare(entry.action);
                               ws->show_worksheet(front); // the menu's own worksheet
                           });
            }
        };
        GtkTreeListRow* database = tree->tree_list_locate(nullptr, schema, false);
        for (const char* group : {"Views", "Procedures"})
            if (GtkTreeListRow* row = tree->tree_list_locate(database, group, false)) {
                gtk_tree_list_row_set_expanded(row, TRUE);
                g_object_unref(row);
            }
        // Until the groups list their objects (rows below a group, not below the database).
        const auto lists = [&](const char* group, const char* name) {
            GtkTreeListRow* parent = tree->tree_list_locate(database, group, false);
            GtkTreeListRow* row = parent ? tree->tree_list_locate(parent, name, false) : nullptr;
            if (row) g_object_unref(row);
            if (parent) g_object_unref(parent);
            return row != nullptr;
        };
        TS::run_main_loop_until([&] { return lists("Views", "v") && lists("Procedures", "p"); },
                                std::chrono::seconds(10));
        for (const char* row : {"t", "v", "p", "Tables", "Views", "Procedures", "id"}) {
            ws->show_worksheet(ws->get_explorer());
            gtk_selection_model_unselect_all(gtk_column_view_get_model(tree->get_view()));
            if (std::string(row) == "id") {
                GtkTreeListRow* table = tree->tree_list_locate(nullptr, "t", false);
                if (table) gtk_tree_list_row_set_expanded(table, TRUE);
                TS::run_main_loop_until([&] { return tree->tree_list_locate(table, "id", false) != nullptr; },
                                        std::chrono::seconds(10));
                if (table) g_object_unref(table);
            }
            // An object below its group, a group below the database.
            const std::string name = row;
            const char* group = name == "t" ? "Tables" : name == "v" ? "Views" : name == "p" ? "Procedures" : nullptr;
            GtkTreeListRow* parent = group ? tree->tree_list_locate(database, group, false) : nullptr;
            GtkTreeListRow* located = tree->tree_list_locate(group ? parent : name == "id" ? nullptr : database, row, true);
            if (parent) g_object_unref(parent);
            if (!located) {
                out << "no tree row " << row << "\n";
                continue;
            }
            g_object_unref(located);
            tree->popup_context_menu(1, 1);
            walk_menu(GTK_WIDGET(tree->get_context_menu()), std::string("tree ") + row + ":", false);
        }
        // The menus of each worksheet above in front in turn (not of those the entries opened: the
        // state an item starts from is prepared on these).
        for (auto* sheet : std::vector<Tavrin::Contracts::Ide::IWorksheet*>{
                 ws->get_explorer(), data, history, tools, search, query, design, index_design, database_design}) {
            const auto open = ws->get_worksheets();
            if (!sheet || std::find(open.begin(), open.end(), sheet) == open.end()) continue; // an entry closed it
            ws->show_worksheet(sheet);
            TS::drain_main_loop();
            std::vector<GtkWidget*> menus;
            popovers(GTK_WIDGET(window->gobj()), menus);
            for (GtkWidget* menu : menus)
                if (gtk_widget_get_mapped(gtk_widget_get_parent(menu)) && menu != GTK_WIDGET(tree->get_context_menu()))
                    walk_menu(menu, "menu:", true);
        }
        if (database) g_object_unref(database);
        // Open is on only where a listing has something to open.
        using K = Tavrin::Providers::Contract::DBObject;
        ws->show_worksheet(ws->get_explorer());
        for (const K kind : {K::Index, K::User, K::Role, K::Table}) {
            explorer->load_objects(schema, schema, kind, "tavrin-object-table");
            TS::run_main_loop_until([&] { return !explorer->get_busy(); }, std::chrono::seconds(10));
            if (Tavrin::Helpers::ActionHelper::is_action_enabled("explorer", "open") != (kind == K::Table))
                out << "open wrong on " << Tavrin::Providers::Contract::to_string(kind) << "\n";
        }
        out << "acted: " << (walk.acted > 100) << "\nmenu items: " << (menu_items_walked > 40) << "\nsilent:\n"
            << walk.silent.str();
        connection->close();
        return out.str();
    });
    admin->execute_no_query("DROP SCHEMA IF EXISTS `" + schema + "`");
    EXPECT_EQ(said, "acted: 1\nmenu items: 1\nsilent:\n");
}

} // namespace EnabledEntriesUiTest
