// The workspace's side panes in a window: the file pane's tree of a folder on disk, and the
// snippet pane's search and filters over a list of snippets.
#include "services/IntelliSense/CodeUnit.hpp"
#include "application/Panes/FilePane.hpp"
#include "application/Panes/SnippetPane.hpp"
#include "tests/core/Supports/Setting/LogCapture.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <adwaita.h>
#include <giomm/liststore.h>
#include <giomm/simpleactiongroup.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/revealer.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/treelistrow.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace PanesUiTest {

using namespace Tavrin;
using namespace Tavrin::TestSupport;
using IntelliSense::CodeUnit;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// disk when this returns. An existing file is overwritten.
void touch(const fs::path& path) { std::ofstream(path) << "SELECT 1;\n"; }

// The file pane's rows as "depth:name", top to bottom (names sort ignoring case).
std::vector<std::string> shown(Panes::FilePane& pane) {
    std::vector<std::string> out;
    auto model = pane.get_selection();
    // The model is tested in the loop condition, so a pane without one gives an empty list and a
    // waiting test simply goes on waiting.
    for (guint i = 0; model && i < model->get_n_items(); ++i) {
        auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(model->get_object(i));
        auto info = Panes::FilePane::info_of(row);
        // A file directly in the listed folder has depth 0 and one in an opened folder depth 1, as
        // in "1:monthly.sql". A row without file information shows as "?", which makes a
        // comparison fail visibly and not crash.
        out.push_back(std::to_string(row->get_depth()) + ":" + (info ? info->get_display_name().raw() : "?"));
    }
    return out;
}

// Returns the first row with this display name at any depth, or null. Only rows in the list now
// are searched, so a file in a closed folder is not found. Unlike shown(), it expects the pane to
// have its model already.
Glib::RefPtr<Gtk::TreeListRow> row_named(Panes::FilePane& pane, const std::string& name) {
    auto model = pane.get_selection();
    for (guint i = 0; i < model->get_n_items(); ++i) {
        auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(model->get_object(i));
        auto info = Panes::FilePane::info_of(row);
        if (info && info->get_display_name().raw() == name) return row;
    }
    return nullptr;
}

struct FileWindow {
    // Members are initialised in the order of their declaration, so this one has to stay first: it
    // starts GTK before the window and the pane below are built.
    bool gtk_ready = (init_gtk(), true); // before any widget
    // Declared ahead of the window and so destroyed after it: the folder object outlives the
    // window that shows it.
    TempDir dir{"tavrin-files"};
    Gtk::Window window;
    Panes::FilePane* pane = Panes::FilePane::create();
    FileWindow() {
        window.set_default_size(320, 400);
        window.set_child(*pane);
        window.present();
    }
};

} // namespace

TEST(FilePane, ListsTheFolderAsATreeSortedByNameAndFollowsChangesOnDisk) {
    FileWindow w;
    fs::create_directory(w.dir.path / "reports");
    touch(w.dir.path / "reports" / "monthly.sql");
    touch(w.dir.path / "Beta.sql");
    touch(w.dir.path / "alpha.sql");
    // The link points back to the folder that holds it; a tree that followed it would never end.
    fs::create_directory_symlink(w.dir.path, w.dir.path / "loop");
    EXPECT_TRUE(w.pane->get_location().empty());

    // Started before initialize, so the limit checked further down covers the first listing as
    // well as the later changes on disk.
    StallProbe probe;
    w.pane->initialize(w.dir.path.string());
    EXPECT_EQ(w.pane->get_location(), w.dir.path.string());
    // The rows arrive while the main loop runs, so the test waits for the count first and then
    // compares the order.
    ASSERT_TRUE(run_main_loop_until([&] { return shown(*w.pane).size() == 4; })) << shown(*w.pane).size();
    // Beta.sql stands after alpha.sql although a capital B sorts before a small a by bytes.
    // Folders are sorted in among the files, not put ahead of them.
    EXPECT_EQ(shown(*w.pane), (std::vector<std::string>{"0:alpha.sql", "0:Beta.sql", "0:loop", "0:reports"}));

    // A folder opens to its files; a link to a folder is not followed, so the tree stays finite.
    EXPECT_TRUE(row_named(*w.pane, "reports")->is_expandable());
    EXPECT_FALSE(row_named(*w.pane, "loop")->is_expandable());
    EXPECT_FALSE(row_named(*w.pane, "alpha.sql")->is_expandable());
    // The rows of an opened folder follow it directly; reports is the last of four, so its file
    // lands at index 4.
    row_named(*w.pane, "reports")->set_expanded(true);
    ASSERT_TRUE(run_main_loop_until([&] { return shown(*w.pane).size() == 5; }));
    EXPECT_EQ(shown(*w.pane)[4], "1:monthly.sql");

    // Files made or removed by someone else show without a refresh, in the open folder too.
    touch(w.dir.path / "charlie.sql");
    touch(w.dir.path / "reports" / "weekly.sql");
    fs::remove(w.dir.path / "Beta.sql");
    // From five rows, two files added and one removed make six. The count alone is not enough:
    // with one file added and Beta.sql still listed it would be six too, so its absence is awaited
    // as well.
    ASSERT_TRUE(run_main_loop_until([&] { return shown(*w.pane).size() == 6 && !row_named(*w.pane, "Beta.sql"); }))
        << shown(*w.pane).size();
    EXPECT_EQ(shown(*w.pane), (std::vector<std::string>{"0:alpha.sql", "0:charlie.sql", "0:loop", "0:reports",
                                                        "1:monthly.sql", "1:weekly.sql"}));
    EXPECT_LT(probe.longest().count(), 100);

    // The selection hands out the selected file's information.
    w.pane->get_selection()->set_selected(1);
    ASSERT_TRUE(w.pane->get_selected());
    EXPECT_EQ(w.pane->get_selected()->get_display_name(), "charlie.sql");
    save_screenshot(GTK_WIDGET(w.window.gobj()), "screenshots/file-pane.png");

    // A save that writes a temporary file and renames it over the target at once, then more files:
    // the listing goes on following the folder (read again, it shows its folders closed).
    touch(w.dir.path / ".save-tmp");
    // Within a moment the temporary name appears and vanishes and the target appears, so the pane
    // may be told of a file that no longer exists when it looks.
    fs::rename(w.dir.path / ".save-tmp", w.dir.path / "model.tvm");
    touch(w.dir.path / "after.sql");
    // Waits for names and not for a number of rows, because a folder that was read again is closed
    // and its files are no longer counted.
    ASSERT_TRUE(run_main_loop_until([&] { return row_named(*w.pane, "model.tvm") && row_named(*w.pane, "after.sql"); }))
        << ::testing::PrintToString(shown(*w.pane));
    EXPECT_FALSE(row_named(*w.pane, ".save-tmp"));
}

TEST(FilePane, ListsAFolderMadeAfterItStarted) {
    FileWindow w;
    // The folder does not exist yet. The frames awaited next let the pane start on the missing
    // path, so that its creation is a later event and not part of the first listing.
    w.pane->initialize((w.dir.path / "Models").string());
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(w.window.gobj())));
    fs::create_directory(w.dir.path / "Models");
    touch(w.dir.path / "Models" / "first.tvm");
    // The whole list is compared, so a leftover or doubled row would keep the wait from
    // succeeding.
    ASSERT_TRUE(run_main_loop_until([&] { return shown(*w.pane) == std::vector<std::string>{"0:first.tvm"}; }))
        << ::testing::PrintToString(shown(*w.pane));
}

TEST(FilePane, ShowsItsMenuOnTheThirdButtonAndRefusesAnEmptyLocation) {
    FileWindow w;
    w.pane->initialize(w.dir.path.string());
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(w.window.gobj())));
    auto* menu = GTK_WIDGET(w.pane->get_context_menu());
    // The primary button is tried while the menu is still closed, so the menu seen afterwards can
    // only come from the secondary one.
    w.pane->press(GDK_BUTTON_PRIMARY, 1, 10, 10);
    EXPECT_FALSE(gtk_widget_get_visible(menu));
    w.pane->press(GDK_BUTTON_SECONDARY, 1, 10, 10);
    EXPECT_TRUE(gtk_widget_get_visible(menu));
    GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(menu));
    std::vector<std::string> actions;
    // The entries sit one level down, in sections of the menu, so both levels are walked. Each
    // section link comes with a reference of its own and each action string as a copy, and both
    // are released here. An entry without an action adds an empty string, which makes the
    // comparison below fail.
    for (int s = 0; s < g_menu_model_get_n_items(model); ++s) {
        GMenuModel* section = g_menu_model_get_item_link(model, s, G_MENU_LINK_SECTION);
        for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
            gchar* action = nullptr;
            g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            actions.emplace_back(action ? action : "");
            g_free(action);
        }
        g_object_unref(section);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"repository.file-open", "repository.file-delete",
                                                 "repository.file-location"}));
    // Closed again so that the keys tried next have to open the menu themselves; the loop does the
    // same after each key.
    gtk_popover_popdown(GTK_POPOVER(menu));

    // The keyboard's menu keys show it too; other keys are left to the view.
    for (auto [keyval, modifiers] : {std::pair{GDK_KEY_Menu, 0u}, std::pair{GDK_KEY_F10, unsigned(GDK_SHIFT_MASK)}}) {
        EXPECT_TRUE(w.pane->key(keyval, modifiers)) << keyval;
        EXPECT_TRUE(gtk_widget_get_visible(menu)) << keyval;
        gtk_popover_popdown(GTK_POPOVER(menu));
    }
    // False means the key was not handled. F10 opens the menu only together with Shift, and a
    // plain letter is left alone.
    EXPECT_FALSE(w.pane->key(GDK_KEY_F10, 0));
    EXPECT_FALSE(w.pane->key(GDK_KEY_a, 0));
    EXPECT_FALSE(gtk_widget_get_visible(menu));

    // Capturing starts just before the refused call, so the message found belongs to it. The
    // location stays that of the folder initialised before.
    LogCapture log;
    w.pane->initialize("");
    EXPECT_TRUE(log.contains("location != NULL")) << log.joined();
    EXPECT_EQ(w.pane->get_location(), w.dir.path.string());
}

TEST(FilePane, ReturnOpensTheFileOfTheRowAndOpensOrClosesAFolder) {
    FileWindow w;
    fs::create_directory(w.dir.path / "reports");
    touch(w.dir.path / "reports" / "monthly.sql");
    touch(w.dir.path / "alpha.sql");
    // What the workbench's "repository" group would do: the file it is asked to open.
    std::vector<std::string> opened;
    auto group = Gio::SimpleActionGroup::create();
    group->add_action("file-open", [&] {
        // Reads the selection at the moment the action runs, so the recorded name shows that the
        // pane selected the activated row before it fired the action.
        auto info = w.pane->get_selected();
        opened.push_back(info ? info->get_display_name().raw() : "(none)");
    });
    // Put on the window, an ancestor of the pane: GTK looks up "repository.file-open" from the
    // widget outwards and finds the group here.
    w.window.insert_action_group("repository", group);
    w.pane->initialize(w.dir.path.string());
    ASSERT_TRUE(run_main_loop_until([&] { return shown(*w.pane).size() == 2; }));
    // The row's place in the sorted list the view shows (a tree row's own position is its place
    // in the folder's unsorted listing).
    const auto position = [&](const std::string& name) {
        auto model = w.pane->get_selection();
        auto row = row_named(*w.pane, name);
        // Compares the underlying objects, so the row is matched by identity and not by name. The
        // place is looked up anew for each call because opening a folder shifts the rows below it.
        for (guint i = 0; row && i < model->get_n_items(); ++i)
            if (model->get_object(i)->gobj() == G_OBJECT(row->gobj())) return i;
        // Records the failure and returns the invalid position, so the test goes on and a missing
        // row is reported by name.
        ADD_FAILURE() << name << " is not listed";
        return GTK_INVALID_LIST_POSITION;
    };

    // The row activated is the one opened, whatever was selected before.
    w.pane->get_selection()->set_selected(position("reports"));
    // With reports selected beforehand, a pane that opened the selection and not the activated row
    // would record the wrong name.
    w.pane->activate(position("alpha.sql"));
    EXPECT_EQ(opened, std::vector<std::string>{"alpha.sql"});
    // Activating a folder toggles it: two rows become three here, and the second activation
    // further down brings them back to two.
    w.pane->activate(position("reports"));
    ASSERT_TRUE(run_main_loop_until([&] { return shown(*w.pane).size() == 3; }));
    w.pane->activate(position("monthly.sql"));
    EXPECT_EQ(opened, (std::vector<std::string>{"alpha.sql", "monthly.sql"})) << "a folder opens nothing";
    w.pane->activate(position("reports"));
    // No wait is needed for closing, since the rows of a closed folder leave the list at once;
    // opening has to wait for the folder to be read.
    EXPECT_EQ(shown(*w.pane), (std::vector<std::string>{"0:alpha.sql", "0:reports"}));
}

namespace {

// Without a text of its own a snippet gets its trigger followed by "text": "insert" holds "insert
// text", which the drag test expects.
Glib::RefPtr<CodeUnit> snippet(const std::string& trigger, const std::string& database, const std::string& category,
                               const std::string& text = "") {
    auto unit = CodeUnit::create();
    unit->set_trigger(trigger);
    unit->set_database(database);
    unit->set_category(category);
    unit->set_description("About " + trigger);
    unit->set_text(text.empty() ? trigger + " text" : text);
    return unit;
}

// A window with a filled snippet pane. The store is shared with the pane and not copied, so tests
// add or edit snippets through it and watch the list follow.
struct SnippetWindow {
    // Has to stay the first member, because the window and the pane are built by the initialisers
    // after it and need GTK running.
    bool gtk_ready = (init_gtk(), true); // before any widget
    Gtk::Window window;
    Panes::SnippetPane* pane = Panes::SnippetPane::create();
    Glib::RefPtr<Gio::ListStore<CodeUnit>> store = Gio::ListStore<CodeUnit>::create();
    SnippetWindow() {
        // Our icons, as the application's start-up adds them.
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), "/app/icons");
        // Three triggers start with the same letters in different case, and alter carries two
        // categories in one string, so ignoring case and matching a part of the category can both
        // be seen.
        for (const auto& unit : {snippet("select", "General", "DQL"), snippet("SEL", "MariaDB", "DQL"),
                                 snippet("Selection", "General", "DQL"), snippet("insert", "MariaDB", "DML"),
                                 snippet("create", "MariaDB", "DDL"), snippet("alter", "General", "DDL,DCL")})
            store->append(unit);
        window.set_default_size(320, 500);
        window.set_child(*pane);
        window.present();
        pane->initialize(store);
    }
    // The triggers that pass the current filters, read from the pane's selection model and so in
    // the order the list shows them.
    std::vector<std::string> triggers() const {
        std::vector<std::string> out;
        auto model = pane->get_selection();
        for (guint i = 0; i < model->get_n_items(); ++i)
            out.push_back(std::dynamic_pointer_cast<CodeUnit>(model->get_object(i))->get_trigger());
        return out;
    }
    // Selects a combo entry by its text, so the cases do not depend on entry positions. A text
    // that is not offered is reported as a failure and leaves the selection alone.
    static void choose(AdwComboRow* combo, const std::string& text) {
        GListModel* model = adw_combo_row_get_model(combo);
        for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
            // The item comes with a reference of its own, and its string is valid only while the
            // item lives, so the comparison is made before the release.
            auto* item = GTK_STRING_OBJECT(g_list_model_get_item(model, i));
            const bool same = text == gtk_string_object_get_string(item);
            g_object_unref(item);
            if (same) return adw_combo_row_set_selected(combo, i);
        }
        ADD_FAILURE() << "no entry " << text;
    }
};

} // namespace

TEST(SnippetPane, SearchAndFiltersIgnoreCaseMatchAPartAndCombine) {
    SnippetWindow w;
    struct Case {
        const char* search;
        const char* database;
        const char* category;
        std::vector<std::string> shown;
    };
    // "sel" finds three triggers, while "SELECT" loses SEL, which is shorter than the search.
    // Filters narrow further: "sel" with General and DQL drops SEL, which belongs to MariaDB. DCL
    // finds alter through the second half of "DDL,DCL".
    const std::vector<Case> cases{
        {"", "", "", {"select", "SEL", "Selection", "insert", "create", "alter"}},
        {"sel", "", "", {"select", "SEL", "Selection"}},
        {"SELECT", "", "", {"select", "Selection"}},
        {"", "", "DDL", {"create", "alter"}},
        {"", "", "DCL", {"alter"}},
        {"", "MariaDB", "", {"SEL", "insert", "create"}},
        {"sel", "General", "DQL", {"select", "Selection"}},
        {"nothing", "", "", {}},
    };
    for (const auto& c : cases) {
        // Search and both combos are set in each case, also to empty, so nothing is left over from
        // the case before.
        w.pane->get_search_entry()->set_text(c.search);
        SnippetWindow::choose(w.pane->get_combo_database(), c.database);
        SnippetWindow::choose(w.pane->get_combo_category(), c.category);
        // The entry reports a search after a short pause.
        EXPECT_TRUE(run_main_loop_until([&] { return w.triggers() == c.shown; }))
            << c.search << "/" << c.database << "/" << c.category << ": " << w.triggers().size();
    }

    // The combos offer what the store's snippets can hold, starting on the empty entry.
    auto entries = [](AdwComboRow* combo) {
        std::vector<std::string> out;
        GListModel* model = adw_combo_row_get_model(combo);
        for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
            auto* item = GTK_STRING_OBJECT(g_list_model_get_item(model, i));
            out.emplace_back(gtk_string_object_get_string(item));
            g_object_unref(item);
        }
        return out;
    };
    // Six snippets name only two databases, and each is offered once after the empty entry. The
    // categories below also hold some that no snippet here uses, such as FLOW and TCL.
    EXPECT_EQ(entries(w.pane->get_combo_database()), (std::vector<std::string>{"", "General", "MariaDB"}));
    EXPECT_EQ(entries(w.pane->get_combo_category()),
              (std::vector<std::string>{"", "FLOW", "DQL", "DML", "DDL", "DCL", "TCL", "SCL"}));

    // A snippet added to the store shows at once when it matches.
    w.pane->get_search_entry()->set_text("");
    SnippetWindow::choose(w.pane->get_combo_database(), "");
    SnippetWindow::choose(w.pane->get_combo_category(), "");
    // With search and filters cleared all six snippets show, so the seventh is seen as soon as the
    // store reports it.
    w.store->append(snippet("update", "MariaDB", "DML"));
    EXPECT_TRUE(run_main_loop_until([&] { return w.triggers().size() == 7; }));
}

TEST(SnippetPane, ADragCarriesTheSelectedSnippetsTextAndTheRowsFollowEdits) {
    SnippetWindow w;
    // With nothing selected there is nothing to drag, and the text is empty.
    w.pane->get_selection()->set_selected(GTK_INVALID_LIST_POSITION);
    EXPECT_EQ(w.pane->drag_text(), "");
    // No filter is set, so the list has the store's order and position 3 is the fourth snippet,
    // insert.
    w.pane->get_selection()->set_selected(3);
    EXPECT_EQ(w.pane->drag_text(), "insert text");

    // The filter button opens the database and category filters.
    EXPECT_FALSE(w.pane->get_revealer()->get_reveal_child());
    w.pane->get_filter_button()->set_active(true);
    // The revealer's target state changes at once, but its child counts as revealed only when the
    // transition has ended, so the second check runs the main loop.
    EXPECT_TRUE(w.pane->get_revealer()->get_reveal_child());
    EXPECT_TRUE(run_main_loop_until([&] { return w.pane->get_revealer()->get_child_revealed(); }));

    // An edited snippet's row shows its new trigger (texts are plain, never markup).
    w.store->get_item(0)->set_trigger("<b>sel</b> & co");
    // The frames give the list time to update the label of the edited row before the widgets are
    // searched.
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(w.window.gobj())));
    bool found = false;
    // A std::function, because the lambda calls itself by name to walk down through all children.
    // It looks for a label whose text has the tags in it literally and which does not read its
    // text as markup.
    std::function<void(Gtk::Widget&)> look = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_text() == "<b>sel</b> & co")
            found = !label->get_use_markup();
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) look(*child);
    };
    look(*w.pane);
    EXPECT_TRUE(found);
    save_screenshot(GTK_WIDGET(w.window.gobj()), "screenshots/snippet-pane.png");

    LogCapture log;
    // The null list is refused with a log message and the old one stays in place, so its six
    // snippets are still listed.
    w.pane->initialize(nullptr);
    EXPECT_TRUE(log.contains("snippets != NULL")) << log.joined();
    EXPECT_EQ(w.triggers().size(), 6u);
}

} // namespace PanesUiTest
