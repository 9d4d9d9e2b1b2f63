#pragma once

#include "application/Objects/Worksheet.hpp"
#include "application/Widgets/HeldPages.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Gio { class SimpleActionGroup; }
namespace Gtk {
class Button;
class Notebook;
}
namespace Tavrin::Verdane::MetaModel { class MetaTable; }
namespace Tavrin::Widgets { class Toolbar; }

namespace Tavrin::Objects {

class WorkPage;
class PreviewPage;

namespace Table {
class CheckPage;
class ColumnPage;
class ForeignPage;
class IndexPage;
class ITablePage;
class OptionPage;
class TriggerPage;
}

// The table designer ("TavrinObjectsTableView", "/app/ui/Objects/Table/table.ui"): creates a
// table (empty object) or changes the named one. Its pages (columns, indexes, foreign keys, checks,
// triggers, options, comment, then "SQL Preview") write into one edited table; the preview and the save compare a fresh copy of the
// table from the server with a copy of the edited one and show or run the statements that turn
// the one into the other (CREATE TABLE for a new table).
//
// Nothing here waits for the server: the load, the preview and the save run on workers. A save
// runs on a second session of the server (DDL commits by itself, and the user may hold a
// transaction on the worksheet's session), statement by statement, and stops at the first
// failure. Only a save that succeeded clears the dirty mark; it then reads the table again (an edit
// made while it ran keeps the mark and the edited table, whose columns then go by the names the
// save gave them). A new table asks for its name first; the save completes once the name was
// answered and the statements ran (a name left unanswered completes with `save_cancelled`).
class TableView : public Worksheet {
public:
    using MetaTablePtr = std::shared_ptr<Verdane::MetaModel::MetaTable>;
    static constexpr int save_cancelled = 1;

    explicit TableView(Contracts::Ide::IApplication* application);
    ~TableView() override;

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;
    void load(Verdane::AsyncCallback callback) override;
    void load_finish(const Verdane::AsyncResultPtr& result) override;
    void save(Verdane::AsyncCallback callback) override;
    void save_finish(const Verdane::AsyncResultPtr& result) override;

    // The save of a new table with its name given (no question).
    void save_as(const std::string& name, Verdane::AsyncCallback callback);

    // The notebook's current page and, when it is a list page, that page.
    Gtk::Widget* get_active_page() const;
    Table::ITablePage* get_list_page() const;
    WorkPage* get_active_work_page() const;
    // The current page writes its edits into the edited table.
    void save_active_page();

    std::weak_ptr<int> lifetime() const { return alive_; }
    const MetaTablePtr& get_table() const { return table_; }
    bool is_new() const { return get_object().empty(); }
    // A load, preview or save is running.
    bool get_busy() const { return busy_ > 0; }
    // Every page is made and shown (after the first frames; see reveal_next).
    bool get_settled() const { return settled_; }
    Gtk::Notebook& get_book() const { return *book_; }
    Table::ColumnPage& get_columns() const { return *columns_; }
    Table::OptionPage& get_options() const { return *options_; }
    Table::IndexPage& get_indexes() const { return *indexes_; }
    Table::ForeignPage& get_foreigns() const { return *foreigns_; }
    Table::CheckPage& get_checks() const { return *checks_; }
    Table::TriggerPage& get_triggers() const { return *triggers_; }
    PreviewPage& get_preview() const { return *preview_; }
    Gtk::Button& get_save_button() const { return *button_save_; }
    // The last load's error ("" when it succeeded).
    const std::string& get_load_error() const { return load_error_; }

    // Shows the statements a save would run on the preview page (in the background); the copy
    // compared takes the active page's edits. False when there is nothing to compare (no
    // connection or table).
    bool update_preview();

    // A load finished (whatever its outcome); a preview was shown.
    sigc::signal<void()>& signal_loaded() { return signal_loaded_; }
    sigc::signal<void()>& signal_previewed() { return signal_previewed_; }

private:
    void page_switched(Gtk::Widget* page);
    void page_changed();
    void update_row_buttons();
    void set_action_enabled(const char* action, bool enabled);
    // The object tree shows what a save made (its selected row's folder is read again).
    void refresh_tree();
    void start_load(Verdane::AsyncCallback callback);
    void run_save(Verdane::AsyncCallback callback);
    std::vector<WorkPage*> pages() const;
    // A page behind the front one keeps its content hidden, so opening styles and measures only
    // the page in front; it shows when switched to, or one page per frame after the first.
    bool reveal_next();
    // Runs reveal_next on every frame until it is done, unless it runs already.
    void keep_revealing();
    // A load, preview or save ended (its completion, on the main loop).
    void finish_work();

    // The "table" commands of this designer's own buttons and menus.
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Widgets::Toolbar* toolbar_ = nullptr;
    Gtk::Button* button_save_ = nullptr;
    Gtk::Notebook* book_ = nullptr;
    Table::ColumnPage* columns_ = nullptr;
    Table::OptionPage* options_ = nullptr;
    Table::IndexPage* indexes_ = nullptr;
    Table::ForeignPage* foreigns_ = nullptr;
    Table::CheckPage* checks_ = nullptr;
    Table::TriggerPage* triggers_ = nullptr;
    WorkPage* comment_ = nullptr;
    PreviewPage* preview_ = nullptr;
    WorkPage* active_ = nullptr;
    Widgets::HeldPages held_;
    unsigned ticks_ = 0;
    bool settled_ = false;
    bool revealing_ = false;
    MetaTablePtr table_;
    int busy_ = 0;
    unsigned edits_ = 0; // edits so far: a save clears the mark only when none came meanwhile
    unsigned preview_serial_ = 0;
    std::string load_error_;
    sigc::signal<void()> signal_loaded_;
    sigc::signal<void()> signal_previewed_;
    sigc::connection dirty_watch_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects
