#pragma once

#include "application/DataGrid/Gridable.hpp"
#include "services/Mixin/IExploration.hpp"
#include "application/Objects/Worksheet.hpp"

#include <giomm/menu.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkFilterListModel GtkFilterListModel;
typedef struct _GtkSliceListModel GtkSliceListModel;
typedef struct _GtkMultiSelection GtkMultiSelection;
typedef struct _GtkPopoverMenu GtkPopoverMenu;
typedef struct _GtkGridView GtkGridView;
typedef struct _GtkCustomFilter GtkCustomFilter;
namespace Gtk { class Label; class ProgressBar; class SearchEntry; class Stack; class ToggleButton; }
namespace Tavrin::DataGrid { class SortModel; }

namespace Tavrin::Objects {

// The page every frame of a workspace keeps first: the objects of one kind of one database and
// schema, as a detail grid or as icons, filtered by a search text, with a context menu by the
// connection's provider and the listed kind. The "explorer" actions switch the kind, refresh and
// act on the selected rows through the object operations, which run on this page's connection.
//
// A listing is read in the background; until it arrives the page shows the previous one. A failed
// listing keeps the previous rows, kind and names.
class ExplorerView : public Worksheet, public DataGrid::IGridable, public Mixin::IExploration {
public:
    using DBObject = Providers::Contract::DBObject;
    using DataType = Providers::Contract::DataType;

    // What the last listing that loaded was of.
    struct Listing {
        std::string icon;
        DBObject kind = DBObject::Unknown;
        std::string database;
        std::string schema;
    };

    explicit ExplorerView(Contracts::Ide::IApplication* application);
    ~ExplorerView() override;

    // Loads the provider's menus and lists the tables of the database and schema.
    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;
    // Titles the page by the kind, then lists the objects in the background; a failure is shown
    // ("Failed to load tables: …") and changes nothing else.
    void load_objects(const std::string& database, const std::string& schema, DBObject kind, const std::string& icon);
    // Lists the same kind again.
    void refresh();

    DBObject get_kind() const { return listing_.kind; }
    const Listing& get_listing() const { return listing_; }
    // True while a listing is being read or its rows are joining the views.
    bool get_busy() const { return loading_ > 0 || growing_ != 0 || growing_timer_.connected(); }

    Gtk::ColumnView* get_grid() override { return view_detail_; }
    GtkGridView* get_iconic() const { return view_iconic_; }
    GtkFilterListModel* get_model() const { return filter_model_; }
    GtkMultiSelection* get_selection() const { return selection_; }
    // The listing's rows in the shown order (after the filter).
    std::vector<Providers::Contract::RowModelPtr> shown_rows() const;
    // The selected rows, in ascending position (with those still to join the views when every
    // row is selected while they join).
    std::vector<Providers::Contract::RowModelPtr> selected_rows() const;
    // Select all, none, or the inverse of the selection, over every row of the listing: rows still
    // joining the views join selected after "all" or "inverse" (they were not selected before).
    enum class Selecting { all, none, inverse };
    void select(Selecting how);

    // The search text; matched literally, in any letter case, against the object names.
    void set_search_text(const std::string& text);
    std::string get_search_text() const;
    // Shows the icons ("iconic") or the grid ("detail").
    void set_layout(const std::string& name);
    std::string get_layout() const;

    // The menu of an id ("menu_table_selected") with its "Common" section; null for none.
    Glib::RefPtr<Gio::MenuModel> get_menu(const std::string& id) const;
    // The key of the menu a right click shows now.
    std::string context_menu_key() const;
    // Shows the context menu over a view at (x, y), as a right click does.
    void popup_context_menu(GtkWidget* view, double x, double y);
    GtkPopoverMenu* get_popover(GtkWidget* view) const;
    // "explorer.append" and "explorer.edit" are on while the kind listed has a designer (edit: for
    // one selected row); "explorer.rename" while one row of a kind the server renames is selected.
    void update_design_actions() const;

    ConnectionPtr get_dbclient() const override { return get_connection(); }
    // False once the page is gone (for completions that may outlive it).
    std::weak_ptr<bool> alive_token() const { return alive_; }

    // The title of a kind ("Table").
    static std::string kind_title(DBObject kind);

    void column_setup_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type) override;
    void column_bind_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type) override;

    // A long command on the listed objects: a line under the list with its text, a moving bar and
    // a stop button that calls `stop`. Shown until end_progress().
    void begin_progress(const std::string& text, std::function<void()> stop);
    void set_progress_text(const std::string& text);
    void end_progress();
    bool get_progress_shown() const;

    // "loaded": a listing ended (loaded or failed).
    sigc::signal<void()>& signal_loaded() { return signal_loaded_; }

private:
    void load_menus();
    void set_rows(const Providers::Contract::TableModelPtr& model);
    void on_pressed(GtkWidget* view, int button, int n_press, double x, double y);
    void iconic_setup(const Glib::RefPtr<Gtk::ListItem>& item);
    void iconic_bind(const Glib::RefPtr<Gtk::ListItem>& item);
    std::string row_icon(const Providers::Contract::RowModelPtr& row, bool whole) const;
    static gboolean match(gpointer item, gpointer self);

    Gtk::Widget* toolbar_ = nullptr;
    Gtk::SearchEntry* search_entry_ = nullptr;
    Gtk::ToggleButton* toggle_search_ = nullptr;
    Gtk::ToggleButton* toggle_iconic_ = nullptr;
    Gtk::ToggleButton* toggle_detail_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    Gtk::ColumnView* view_detail_ = nullptr;
    GtkGridView* view_iconic_ = nullptr;
    GtkPopoverMenu* pop_menu_detail_ = nullptr;
    GtkPopoverMenu* pop_menu_iconic_ = nullptr;
    Gtk::Widget* progress_box_ = nullptr;
    Gtk::Label* progress_label_ = nullptr;
    Gtk::ProgressBar* progress_bar_ = nullptr;
    std::function<void()> progress_stop_;
    sigc::connection progress_pulse_;
    std::vector<sigc::connection> connections_;
    std::vector<sigc::connection> rows_connections_;

    Glib::RefPtr<DataGrid::SortModel> rows_;
    GtkCustomFilter* filter_ = nullptr;
    GtkFilterListModel* filter_model_ = nullptr;
    GtkMultiSelection* selection_ = nullptr;
    // What the views show of the filtered rows: a new listing grows into it a few rows a frame.
    GtkSliceListModel* shown_ = nullptr;
    guint growing_ = 0; // the tick that grows it, 0 when none
    sigc::connection growing_timer_; // what grows it while the page is not shown
    // Rows joining the views join selected: every row was selected while they were still to come.
    // Any other change of the selection ends it.
    bool select_arriving_ = false;
    bool selecting_ = false; // the selection is being changed by the view itself
    std::string search_folded_;

    std::map<std::string, Glib::RefPtr<Gio::Menu>> menus_;
    Listing listing_;
    int loading_ = 0;
    unsigned generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    sigc::signal<void()> signal_loaded_;
    // Shows the new listing's rows a few a frame (each frame makes only their cells), then says
    // it is loaded.
    void show_gradually();
    void stop_growing();
    // Shows a few more rows; false once all are shown.
    bool grow();
    // Shows the rows up to `size` (G_MAXUINT: all), selecting those that join when they should.
    void show_rows(guint size);
};

} // namespace Tavrin::Objects
