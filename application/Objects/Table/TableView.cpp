#include "application/Objects/Table/TableView.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Editor/SourceWarmUp.hpp"
#include "application/Contracts/Ide/IRepository.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Helpers/TabUIHelper.hpp"
#include "application/Objects/ObjectDesigner.hpp"
#include "application/Objects/Table/KeyPages.hpp"
#include "application/Objects/Table/TableCommands.hpp"
#include "application/Objects/Table/TablePages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Transform/TableDesign.hpp"

#include <glib/gi18n-lib.h>
#include <giomm/simpleaction.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/notebook.h>

#include <algorithm>
#include <future>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaTable;
namespace TableDesign = Verdane::Transform::TableDesign;

namespace {

// The copy a preview or save compares (the active page's edits in, see prepared_copy), and the
// call that makes it: made once a worker was handed the copy to come, so that the worker's server
// read and the copy on the main thread run side by side.
std::pair<std::shared_future<TableView::MetaTablePtr>, std::function<void()>> copy_later(TableView& view) {
    auto made = std::make_shared<std::promise<TableView::MetaTablePtr>>();
    auto make = [&view, made] {
        try {
            view.save_active_page();
            made->set_value(TableDesign::prepared_copy(*view.get_table()));
        } catch (...) {
            made->set_exception(std::current_exception());
        }
    };
    return {made->get_future().share(), std::move(make)};
}

} // namespace

TableView::TableView(Contracts::Ide::IApplication* application) : Worksheet(application) {
    auto builder = Widgets::tool_builder("/app/ui/Objects/Table/table.ui");
    auto* root = builder->get_widget<Gtk::Box>("table_view");
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    button_save_ = builder->get_widget<Gtk::Button>("button_save");
    book_ = builder->get_widget<Gtk::Notebook>("book_main");
    append(*root);
    // Its buttons act on this designer, not on whichever worksheet the window has in front.
    actions_ = Gio::SimpleActionGroup::create();
    for (auto& command : Table::table_commands([this] { return this; }))
        actions_->add_action(command.name, std::move(command.run));
    insert_action_group("table", actions_);

    toolbar_->set_style(Widgets::Toolbar::preferred_style(get_setting()));

    columns_ = Gtk::make_managed<Table::ColumnPage>();
    indexes_ = Gtk::make_managed<Table::IndexPage>();
    foreigns_ = Gtk::make_managed<Table::ForeignPage>();
    checks_ = Gtk::make_managed<Table::CheckPage>();
    triggers_ = Gtk::make_managed<Table::TriggerPage>();
    options_ = Gtk::make_managed<Table::OptionPage>();
    // The comment's code view is made when its page first shows: most openings never show it.
    // The preview's is made after the first frame, once the editors' one-off set-up is paid (in
    // short steps), or at once when its page shows first.
    comment_ = Gtk::make_managed<CommentPage>(true);
    preview_ = Gtk::make_managed<PreviewPage>(get_editor_setting(), true);
    const auto setting = get_setting();
    Editor::SourceWarmUp::warm_up(setting ? setting->get_editor() : nullptr);
    const std::vector<std::tuple<WorkPage*, const char*, const char*>> tabs{
        {columns_, N_("Columns"), "tavrin-object-column"},
        {indexes_, N_("Indexes"), "tavrin-object-index"},
        {foreigns_, N_("Foreign keys"), "tavrin-object-foreign"},
        {checks_, N_("Checks"), "tavrin-object-check"},
        {triggers_, N_("Triggers"), "tavrin-object-trigger"},
        {options_, N_("Options"), "emblem-system-symbolic"},
        {comment_, N_("Comment"), "document-edit-symbolic"},
        {preview_, N_("SQL Preview"), "tavrin-file-sql"},
    };
    for (const auto& [page, title, icon] : tabs) {
        Helpers::TabUIHelper::insert_page(*book_, *page, _(title), icon);
        book_->set_tab_reorderable(*page, false);
        if (page != preview_) page->signal_changed().connect(sigc::mem_fun(*this, &TableView::page_changed));
    }
    book_->set_current_page(0);
    active_ = columns_;
    for (auto* page : pages())
        if (page != columns_) held_.hold(*page);
    // Before the switch maps the page. While the designer opens, the page left behind goes out of
    // the layout again: the notebook measures every page on each resize, and the rows coming into
    // the page in front resize it on every slice.
    book_->signal_switch_page().connect(
        [this](Gtk::Widget* page, guint) {
            if (auto* left = get_active_page(); !settled_ && left && left != page) held_.hold(*left);
            held_.reveal(page);
        },
        false);
    book_->signal_switch_page().connect([this](Gtk::Widget* page, guint) { page_switched(page); });
    keep_revealing();

    // The buttons follow their actions' state.
    dirty_watch_ = follow_dirty([this](bool dirty) { set_action_enabled("save", dirty); });
    update_row_buttons();
    set_icon_name("tavrin-object-table");
}

TableView::~TableView() {
    dirty_watch_.disconnect();
    alive_.reset();
}

std::vector<WorkPage*> TableView::pages() const {
    return {columns_, indexes_, foreigns_, checks_, triggers_, options_, comment_, preview_};
}

void TableView::keep_revealing() {
    if (revealing_ || settled_) return;
    revealing_ = true;
    book_->add_tick_callback([this, alive = std::weak_ptr<int>(alive_)](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (alive.expired()) return false;
        revealing_ = reveal_next();
        return revealing_;
    });
}

void TableView::finish_work() {
    --busy_;
    if (busy_ == 0) keep_revealing();
}

bool TableView::reveal_next() {
    // The page in front first: its rows and lists, then two frames that show them alone (a step
    // and its frame between every slice of rows delayed the last); then one step per frame.
    // While the server is read the ticks stop: each tick is a frame, and the frame that shows
    // what the read brought would come only at the next tick's turn, up to a frame later.
    if (busy_ > 0) {
        ticks_ = 0;
        return false;
    }
    const auto* list = get_list_page();
    if ((list && list->get_filling()) || (get_active_page() == foreigns_ && foreigns_->get_lists_filling())) {
        ticks_ = 0;
        return true;
    }
    if (++ticks_ < 3) return true;
    if (!held_.empty()) {
        held_.reveal(held_.front());
        return true;
    }
    if (!columns_->get_details_built()) {
        columns_->build_details();
        return true;
    }
    if (!columns_->get_lists_filled() && columns_->get_connection()) {
        columns_->fill_lists();
        return true;
    }
    // The option rows' editors in two frames: all at once were the longest step here.
    if (!options_->get_built()) {
        options_->build_rows(Table::OptionPage::option_keys().size() / 2 + 1);
        return true;
    }
    if (!Editor::SourceWarmUp::done()) return true;
    preview_->get_editor();
    settled_ = true;
    return false;
}

void TableView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                           const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    if (!connection) return;
    table_ = std::make_shared<MetaTable>(database, schema, object);
    columns_->set_new_table(object.empty());
    // The server reads the table while the pages set up; the result comes back through the main
    // loop, once they are ready.
    if (!object.empty()) start_load(nullptr);
    for (auto* page : pages()) {
        page->initialize(connection, database, schema, nullptr);
        page->load(table_);
    }
    set_dirty(false);
}

void TableView::load(Verdane::AsyncCallback callback) {
    if (is_new()) {
        Worksheet::load(std::move(callback));
        return;
    }
    start_load(std::move(callback));
}

void TableView::load_finish(const Verdane::AsyncResultPtr& result) { Worksheet::load_finish(result); }

void TableView::start_load(Verdane::AsyncCallback callback) {
    auto connection = get_connection();
    if (!connection) return;
    ++busy_;
    const std::string database = get_database(), schema = get_schema(), name = get_object();
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<MetaTablePtr>(
        nullptr, [connection, database, schema, name] { return TableDesign::read_table(*connection, database, schema, name); },
        [this, alive, callback](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            finish_work();
            try {
                auto fresh = result->value<MetaTablePtr>();
                // The rows of what the reload left as it was stay as they are (after a save, all
                // but the changed ones).
                if (table_ && fresh) TableDesign::keep_unchanged(*table_, *fresh);
                table_ = fresh;
                for (auto* page : pages()) page->load(table_);
                active_ = get_active_work_page();
                load_error_.clear();
                set_dirty(false);
                // A preview in sight shows what is left to do now.
                if (get_active_page() == preview_) update_preview();
                report_load({});
            } catch (const std::exception& e) {
                load_error_ = e.what();
                report_load(Tools::format_text(_("Failed to load table: %s"), load_error_));
            }
            signal_loaded_.emit();
            if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
        });
}

Gtk::Widget* TableView::get_active_page() const {
    const int current = book_->get_current_page();
    return current < 0 ? nullptr : book_->get_nth_page(current);
}

Table::ITablePage* TableView::get_list_page() const { return dynamic_cast<Table::ITablePage*>(get_active_page()); }

WorkPage* TableView::get_active_work_page() const {
    auto* page = dynamic_cast<WorkPage*>(get_active_page());
    return page == preview_ ? nullptr : page;
}

void TableView::save_active_page() {
    if (active_ && table_) active_->save(table_);
}

void TableView::page_switched(Gtk::Widget* page) {
    // The page left behind writes its edits into the table first; for the preview, once its
    // server read is under way (the copy it compares is made while the read runs).
    auto* shown = dynamic_cast<WorkPage*>(page);
    if (shown != preview_ || !update_preview()) save_active_page();
    active_ = shown == preview_ ? nullptr : shown;
    update_row_buttons();
}

void TableView::update_row_buttons() {
    const bool list = dynamic_cast<Table::ITablePage*>(get_active_page()) != nullptr;
    for (const char* action : {"row_append", "row_insert", "row_clone", "rows_delete", "rows_moveup", "rows_movedown",
                               "rows_copy", "rows_cut", "rows_paste", "select_all", "select_inverse"})
        set_action_enabled(action, list);
}

void TableView::set_action_enabled(const char* action, bool enabled) {
    if (auto simple = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(action)))
        simple->set_enabled(enabled);
}

void TableView::page_changed() {
    ++edits_;
    set_dirty(true);
    signal_changed().emit();
}

bool TableView::update_preview() {
    auto connection = get_connection();
    if (!connection || !table_) return false;
    ++busy_;
    const unsigned serial = ++preview_serial_;
    auto later = copy_later(*this);
    auto copy = later.first;
    const bool fresh = is_new();
    const std::string database = get_database(), schema = get_schema(), name = get_object();
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::string>(
        nullptr,
        [connection, copy, fresh, database, schema, name] {
            if (fresh) return TableDesign::create_text(*connection, *copy.get());
            auto server = TableDesign::read_table(*connection, database, schema, name);
            return TableDesign::alter_prepared(*connection, server, copy.get());
        },
        [this, alive, serial](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            finish_work();
            if (serial != preview_serial_) return; // a newer preview is on its way
            try {
                preview_->update(result->value<std::string>());
            } catch (const std::exception& e) {
                preview_->update("");
                Dialogs::MessageBox::error(this, Tools::format_text(_("Failed to read the table: %s"), e.what()));
            }
            signal_previewed_.emit();
        });
    later.second();
    return true;
}

void TableView::save(Verdane::AsyncCallback callback) {
    save_active_page();
    if (!is_new()) {
        run_save(std::move(callback));
        return;
    }
    const auto cancelled = [callback] {
        complete_later(callback, std::make_exception_ptr(Error("Designer", save_cancelled,
                                                              _("The table was not named: nothing was saved."))));
    };
    ask_object_name(*this, alive_, _("Data table name"), _("Input new table name here"), _("Untitled"),
                    [this, callback](const std::string& text) { save_as(text, callback); }, cancelled);
}

void TableView::save_as(const std::string& name, Verdane::AsyncCallback callback) {
    save_active_page();
    table_->set_name(name);
    run_save(std::move(callback));
}

void TableView::run_save(Verdane::AsyncCallback callback) {
    auto connection = get_connection();
    if (!connection || !table_) {
        complete_later(std::move(callback),
                      std::make_exception_ptr(Error("Designer", -1, _("The worksheet has no connection."))));
        return;
    }
    ++busy_;
    auto later = copy_later(*this);
    auto copy = later.first;
    const bool fresh = is_new();
    const std::string database = get_database(), schema = get_schema(), name = get_object();
    const unsigned edits = edits_;
    // Each column under the name this save writes it with (filled once the copy is made).
    using Written = std::vector<std::pair<std::shared_ptr<Verdane::MetaModel::MetaColumn>, std::string>>;
    auto written = std::make_shared<Written>();
    std::weak_ptr<int> alive = alive_;
    run_on_ddl_session(
        connection,
        [copy, fresh, database, schema, name](Verdane::Contracts::Database::IConnection& session) {
            if (!fresh) return TableDesign::alter_and_run_prepared(session, database, schema, name, copy.get());
            const std::string text = TableDesign::create_text(session, *copy.get());
            TableDesign::run_script(session, text);
            return text;
        },
        [this, alive, callback, edits, written](const Verdane::AsyncResultPtr& result) {
            if (!alive.expired()) {
                finish_work();
                bool saved = false;
                try {
                    result->value<std::string>();
                    saved = true;
                } catch (...) {
                }
                if (saved) {
                    if (is_new()) {
                        set_object(table_->get_name());
                        columns_->set_new_table(false);
                    }
                    signal_changed().emit();
                    refresh_tree();
                    // What the server made of it, and loaded names for the next comparison; edits
                    // made while it ran stay (and keep the mark).
                    if (edits == edits_) {
                        set_dirty(false);
                        start_load(nullptr);
                    } else {
                        // No reload: the server knows each column by the name this save gave it,
                        // and the next save must change that one (not add it anew and drop the
                        // column with its values).
                        for (const auto& [column, name] : *written) column->set_original(name);
                    }
                }
            }
            if (callback) callback(result);
        });
    later.second();
    for (const auto& column : *table_->get_columns())
        if (column) written->emplace_back(column, column->get_name());
}

void TableView::refresh_tree() {
    // The workspace is the nearest ancestor that is one.
    for (GtkWidget* w = GTK_WIDGET(get_panel()); w; w = gtk_widget_get_parent(w)) {
        auto* workspace =
            dynamic_cast<Contracts::Ide::IWorkspace*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(w)));
        if (!workspace) continue;
        auto* tree = workspace->get_repository();
        GtkTreeListRow* row = nullptr;
        if (!tree) return;
        // The selected row's folder, or the whole tree without a selection.
        tree->tree_list_selected(&row);
        tree->tree_list_refresh(row);
        if (row) g_object_unref(row);
        return;
    }
}

void TableView::save_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

} // namespace Tavrin::Objects
