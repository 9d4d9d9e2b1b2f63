#pragma once

#include "application/DataGrid/Copying.hpp"
#include "application/DataGrid/Gridable.hpp"
#include "application/DataGrid/JoiningRows.hpp"
#include "application/DataGrid/RowListModel.hpp"
#include "application/DataGrid/Storable.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/entry.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/paned.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/revealer.h>
#include <gtkmm/slicelistmodel.h>
#include <gtkmm/sorter.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <adwaita.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Setting {
class IUserSetting;
}
namespace Tavrin::Widgets {
class Toolbar;
}

namespace Tavrin::DataGrid {

class CellViewer;

// The widget that shows one result model: a table (or a one-record form) over the model, a slot
// for the cell viewer, and a toolbar with submit modes, paging and layouts. It never runs SQL: it
// marks edited rows (IStorable) and asks its owner by "save-request", "page-request" and
// "mode-request". A grid initialised without content mode (query results) is read-only.
//
// The table's model chain: table model -> SortModel (exact sorting off the main loop) ->
// Gtk::SliceListModel (a new result's rows join the view a few a frame) -> Gtk::MultiSelection ->
// Gtk::ColumnView. Selected positions are positions in the sorted view (the slice starts at 0).
class DataGridView : public Gtk::Box, public IGridable, public IStorable {
public:
    // A new grid from its template (managed: the container it is put into owns it).
    static DataGridView* create();
    DataGridView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~DataGridView() override;

    // Content mode shows the editing buttons and makes cells editable; the preferred submit mode
    // is taken from the settings (may be null).
    void initialize(const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& settings, bool content);
    // Shows a model in place of the previous one, unsorted and scrolled to its top. Columns like
    // the shown ones are kept and their cells rebound to the new rows; others are rebuilt. Rows the
    // view has no cells for yet join it a few a frame (see get_busy).
    void load(const TableModelPtr& model);
    // True while a loaded result's rows are still joining the view (a few a frame, shown or not):
    // until then the view (and its selection) holds only the first rows. signal_shown() tells
    // when all have joined.
    bool get_busy() const { return joining_.get_busy(); }
    sigc::signal<void()>& signal_shown() { return joining_.signal_shown(); }
    // True once the rows that joined the view fill its visible area (or all have joined).
    bool get_view_filled() const;
    // Lets every row join the view at once (before addressing rows by their place in it).
    void show_all_rows();
    // Selects every row.
    void select_all();
    void update_page_info(int total, int limit, int pages, int page);
    // The pager's tooltip: "Rows 1,001–2,000 of 200,000" for page 2 of 1,000 rows each.
    static std::string page_range_text(long long total, long long limit, long long page);
    // Digits grouped by thousands with the locale's separator ("," where it has none).
    static std::string grouped(long long n);
    void update_toolbar_classes(bool changing);
    // "live", "cache" or "transaction".
    std::string get_mode() const;
    int get_page_active() const { return page_active_; }
    int get_pages() const { return pages_; }
    bool get_content() const { return content_; }

    // Where SQL copies go and which columns identify a row there (a primary or unique key from the
    // table's metadata; none: every column and LIMIT 1).
    void set_copy_target(const std::string& schema, const std::string& object, const std::vector<std::string>& key_columns);

    // IGridable
    Gtk::ColumnView* get_grid() override { return view_table_; }
    void column_setup_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type) override;
    void editable_changed_handler(GridCell& label) override;
    void editable_editing_handler(GridCell& label) override;

    // IStorable
    void update_dirty(bool dirty) override;
    void update_active(const RowModelPtr& row) override;
    const TableModelPtr& get_model() const override { return model_; }
    bool get_data_dirty() const override { return data_dirty_; }
    const RowModelPtr& get_row_active() const override { return row_active_; }
    void redraw_row(const RowModelPtr& row) override;

    // The sorted view and the selection over it.
    const Glib::RefPtr<SortModel>& get_collator() const { return collator_; }
    const Glib::RefPtr<Gtk::MultiSelection>& get_selection() const { return selector_; }
    // The selected rows in ascending order of their places in the sorted view.
    std::vector<RowModelPtr> get_selected_rows() const;

    // Copying the selected rows to the clipboard (nothing when the text is empty).
    void rows_copy_as_sql_insert();
    void rows_copy_as_sql_update();
    void rows_copy_as_sql_delete();
    void rows_copy_as_text();
    void rows_copy_as_dsv(const std::string& delimiter, DataAction action);
    void rows_copy_as_array();
    void rows_copy_as_table();
    void rows_copy_as_json();
    // The column names of the model, tab-separated; full names are qualified by the copy target.
    void columns_copy_name(bool full);
    // The text each copy would put on the clipboard.
    std::string copy_text(const std::string& form, const std::string& delimiter = "\t", DataAction action = DataAction::DataOnly);
    void clipboard_update(const std::string& text);

    // The table place of the lowest selected row, or -1 when none is selected.
    int first_selected_position() const;

    // The current cell: the one the user last clicked or edited, or the first selected row's (the row
    // and its column); the cell commands and the cell viewer work on it.
    void set_current_cell(const RowModelPtr& row, int column);
    const RowModelPtr& get_current_row() const { return current_row_; }
    int get_current_column() const { return current_column_; }
    // The current cell's value; none without a current cell or once its row has left the table.
    Providers::Contract::ValueObjectPtr query_cell_value() const;
    // Enters a text into the current cell as the user's typing would (none: SQL NULL), marking
    // its row edited. Text that is no value of the column's type shows in the message bar. A
    // read-only grid takes nothing. Returns whether the cell took the text.
    bool update_cell_value(const std::optional<std::string>& text);

    // Opens the go-to-cell prompt for this grid.
    void show_goto_cell();
    // Selects the row at a sorted place, scrolls to it and makes its cell at `column` current.
    void goto_cell(std::size_t position, int column);

    // Pastes the clipboard's tab-separated rows (asynchronous), or a given text at once.
    void rows_new_and_paste();
    void paste_text(const std::string& text);

    // Toolbar and menu operations.
    void page_refresh_clicked_handler();
    void data_discard_clicked_handler();
    void rows_delete_clicked_handler();
    void select_inverse();
    void popup_menu(double x, double y);

    // The one-record form.
    void make_form(const TableModelPtr& model);
    void load_form(const RowModelPtr& row);
    void reset_form();
    // The members of ENUM and SET columns by column name, which their form editors offer (a
    // drop-down and a check list); a built form is built again.
    void set_members(std::map<std::string, std::vector<std::string>> members);
    bool get_form_ready() const { return form_ready_; }
    AdwPreferencesGroup* get_form() const { return view_form_; }
    const std::vector<GtkWidget*>& get_elements() const { return elements_; }

    // Shows a failure in the grid's message bar (plain text); empty hides it.
    void show_error(const std::string& text);
    std::string get_error() const;

    Widgets::Toolbar& get_toolbar() { return *toolbar_; }
    Gtk::Box& get_viewer_slot() { return *viewer_; }
    // The cell viewer panel in the slot; it shows the current cell while the slot is visible.
    CellViewer& get_cell_viewer() { return *cell_viewer_; }
    Gtk::Stack& get_stack() { return *stack_; }
    Gtk::PopoverMenu& get_menu_popover() { return pop_menu_table_; }
    Gtk::MenuButton& get_submit_button() { return *btn_submit_mode_; }
    Gtk::MenuButton& get_page_button() { return *btn_page_number_; }
    Gtk::Entry& get_page_entry() { return *entry_page_number_; }
    // A template child by id (for tests and owners).
    Gtk::Widget* get_child_widget(const std::string& id) const;

    // "save-request": Save was pressed (false), or in live mode the user left an edited row (true).
    sigc::signal<void(bool)>& signal_save_request() { return signal_save_request_; }
    sigc::signal<void(int)>& signal_page_request() { return signal_page_request_; }
    sigc::signal<void(const std::string&)>& signal_mode_request() { return signal_mode_request_; }

private:
    void commit_cell(GridCell& label);
    void on_sorter_changed();
    void on_submit_toggled(Gtk::ToggleButton* toggle);
    void on_layout_toggled(Gtk::ToggleButton* toggle);
    void on_viewer_toggled(Gtk::ToggleButton* toggle);
    void request_page(int page);
    void ask_discard(bool then_reload);
    void form_move(int where);
    void form_write(GtkWidget* editor, const std::optional<std::string>& text);
    void set_active_directly(const RowModelPtr& row);
    void install_actions();
    void watch_selection();
    void bind_viewer();
    void watch_viewer(CellViewer& panel);
    void track_cell(GridCell& label);
    Copying::Rows copied_rows() const;
    void show_gradually();

    std::map<std::string, Gtk::Widget*> children_;
    Widgets::Toolbar* toolbar_ = nullptr;
    Gtk::Paned* paned_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    Gtk::Box* viewer_ = nullptr;
    CellViewer* cell_viewer_ = nullptr;
    Gtk::ColumnView* view_table_ = nullptr;
    AdwPreferencesGroup* view_form_ = nullptr;
    Gtk::PopoverMenu pop_menu_table_;
    Gtk::MenuButton* btn_submit_mode_ = nullptr;
    Gtk::MenuButton* btn_layout_mode_ = nullptr;
    Gtk::MenuButton* btn_viewer_mode_ = nullptr;
    Gtk::MenuButton* btn_page_number_ = nullptr;
    Gtk::Entry* entry_page_number_ = nullptr;
    Gtk::ToggleButton* btn_submit_cache_ = nullptr;
    Gtk::ToggleButton* btn_layout_form_ = nullptr;
    Gtk::ToggleButton* btn_viewer_hide_ = nullptr;
    Gtk::Revealer* error_revealer_ = nullptr;
    Gtk::Label* error_label_ = nullptr;
    Glib::RefPtr<SortModel> collator_;
    Glib::RefPtr<Gtk::MultiSelection> selector_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gtk::Sorter> sorter_;

    int pages_ = 1;
    int page_active_ = 1;
    bool content_ = false;
    bool data_dirty_ = false;
    bool form_ready_ = false;
    bool filling_form_ = false;
    TableModelPtr model_;
    RowModelPtr row_active_;
    RowModelPtr current_row_;
    int current_column_ = 0;
    std::vector<GtkWidget*> elements_;
    std::map<std::string, std::vector<std::string>> members_;
    std::string copy_schema_;
    std::string copy_object_;
    std::vector<std::string> copy_keys_;

    JoiningRows joining_{*this};
    sigc::signal<void(bool)> signal_save_request_;
    sigc::signal<void(int)> signal_page_request_;
    sigc::signal<void(const std::string&)> signal_mode_request_;
};

} // namespace Tavrin::DataGrid
