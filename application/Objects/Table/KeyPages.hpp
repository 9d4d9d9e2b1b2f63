#pragma once

#include "application/Objects/Table/ITablePage.hpp"
#include "application/Objects/Table/PackedRow.hpp"
#include "application/Objects/WorkPage.hpp"

#include <gtkmm/liststore.h>
#include <gtkmm/treemodelcolumn.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Gtk {
class ComboBox;
class ColumnView;
class ColumnViewColumn;
class Grid;
class MultiSelection;
class SpinButton;
class Window;
} // namespace Gtk

namespace Tavrin::Verdane::MetaModel {
class MetaIndex;
class MetaTable;
} // namespace Tavrin::Verdane::MetaModel

namespace Tavrin::Objects::Table {

// What the indexes, foreign keys, checks and triggers pages share: a list of the table's own
// objects of one kind, one row of cells each (text cells that edit in place, some with a dialog or
// a choice list, and switches), the row menu and the table actions. A text cell with a dialog opens
// it from its entry's icon or with Ctrl+Return; the dialog edits the row's value, whichever cell
// shows the row by the time it closes. A cell writes into its object on every change and marks
// the page dirty; a load writes nothing.
class KeyListPage : public WorkPage, public ITablePage {
public:
    using MetaObjectPtr = WorkPage::MetaObjectPtr;
    using MetaTablePtr = std::shared_ptr<Verdane::MetaModel::MetaTable>;
    ~KeyListPage() override;

    // Keeps the connection and fills the choice lists of the dialect.
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    // The rows are the table's own objects of the page's kind; a save puts them back in row order.
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    Glib::RefPtr<Gio::ListStore<MetaItem>> get_store() const override { return store_; }
    Glib::RefPtr<Gtk::MultiSelection> get_model() const override { return selection_; }
    Gtk::ColumnView& get_view() const override { return *view_; }
    std::size_t cells_per_row() const override { return cells_.size(); }
    // The columns' widths, which the titles and the rows follow.
    const std::shared_ptr<PackedColumns>& get_packed() const { return packed_; }
    PackedTitles& get_titles() const { return *titles_; }
    // A choice list by its column title, for tests.
    Glib::RefPtr<Gtk::ListStore> get_choices(const std::string& title) const;
    // The table given to the last load (none before).
    const MetaTablePtr& get_table() const { return table_; }

    // A one-column text store, as the choice lists are.
    static Glib::RefPtr<Gtk::ListStore> make_choice_store();
    static const Gtk::TreeModelColumn<Glib::ustring>& choice_column();

protected:
    using Meta = Verdane::MetaModel::MetaObject;
    using Get = std::function<std::string(Meta&)>;
    using Set = std::function<void(Meta&, const std::string&)>;
    // Makes the dialog of a text cell over `field` (the row's value); the page presents it.
    using Open = std::function<Gtk::Window*(Glib::ObjectBase& field, const MetaObjectPtr&)>;

    explicit KeyListPage(const char* accessible_name);
    virtual std::vector<MetaObjectPtr> rows_of(const Verdane::MetaModel::MetaTable& table) const = 0;
    virtual void put_rows(Verdane::MetaModel::MetaTable& table, const std::vector<MetaObjectPtr>& rows) const = 0;
    // Every column has a fixed width, so the list measures no cell for it; `width` -1 is a wide
    // column that takes the page's spare width.
    void add_text(const char* title, Get get, Set set, int width = -1, Open open = {});
    // A text cell whose entry completes from the choices (all of them from its arrow or Alt+Down);
    // a list of `kind` is filled from the dialect's choices by initialize.
    void add_choice(const char* title, const Glib::RefPtr<Gtk::ListStore>& choices, Get get, Set set,
                    DbMetaType kind = DbMetaType::None);
    void add_switch(const char* title, std::function<bool(Meta&)> get, std::function<void(Meta&, bool)> set);
    // Replaces the rows (no dirty mark).
    void set_rows(const std::vector<MetaObjectPtr>& rows);
    std::vector<MetaObjectPtr> rows() const;
    // The object a cell shows now.
    MetaObjectPtr meta_of(Gtk::Widget& cell) const;
    // The table a list page loads from: the designer's, or none with a critical log.

    Gtk::Grid* details_ = nullptr; // under the list, for pages that show the selected row's details
    MetaTablePtr table_;
    std::map<std::string, Glib::RefPtr<Gtk::ListStore>> choices_;
    std::map<std::string, DbMetaType> choice_kinds_;

private:
    using Connections = std::vector<sigc::connection>;
    using Bind = std::function<Connections(Gtk::Widget&, const MetaObjectPtr&)>;
    // A row's object shown in a cell of a column, and the handlers that follow the cell.
    struct Bound {
        std::weak_ptr<Verdane::MetaModel::MetaObject> meta;
        std::string column;
        Gtk::Widget* cell = nullptr;
        Connections connections;
    };
    Connections bind_text(Gtk::Widget& widget, const MetaObjectPtr& meta, const Get& get, const Set& set);
    Bind text_binder(const Get& get, const Set& set);
    void add_cell(const char* title, std::function<Gtk::Widget*()> setup, Bind bind, int width, bool expand);
    // The dialog of `cell`'s row and column.
    void open_dialog(Gtk::Widget& cell, const std::string& column, const Get& get, const Set& set, const Open& open);
    // The cell of a column that shows `meta` now, or null.
    Gtk::Widget* cell_of(const MetaObjectPtr& meta, const std::string& column) const;

    Glib::RefPtr<Gio::ListStore<MetaItem>> store_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Gtk::ColumnView* view_ = nullptr;
    // The view has one column, whose cell is the whole row (a PackedRow of the page's cells); the
    // titles stand over it.
    Glib::RefPtr<Gtk::ColumnViewColumn> column_;
    std::shared_ptr<PackedColumns> packed_;
    PackedTitles* titles_ = nullptr;
    struct Cell {
        std::string title;
        std::function<Gtk::Widget*()> setup;
        Bind bind;
    };
    std::vector<Cell> cells_;
    std::map<void*, Bound> bound_; // by cell widget
    bool view_alive_ = true;
};

// The table's indexes: name, columns (a list of `name`(length) ASC|DESC entries, picked in the
// index-columns dialog), type, method and comment; under the list the selected index's key block
// size, parser, algorithm and lock.
class IndexPage : public KeyListPage {
public:
    IndexPage();
    DBObject get_meta_type() const override { return DBObject::Index; }

protected:
    std::vector<MetaObjectPtr> rows_of(const Verdane::MetaModel::MetaTable& table) const override;
    void put_rows(Verdane::MetaModel::MetaTable& table, const std::vector<MetaObjectPtr>& rows) const override;

public:
    void rows_changed() override { show_details(); }

    // The detail editors: "key-block-size" (a spin button), "parser" (an entry), "algorithm" and
    // "lock" (combo boxes with an entry).
    Gtk::Widget* get_detail(const std::string& property) const;
    // An index's columns as the cell shows them, and a cell's text read into an index.
    static std::string columns_text(const Verdane::MetaModel::MetaIndex& index);
    static void set_columns_text(Verdane::MetaModel::MetaIndex& index, const std::string& text);

private:
    std::shared_ptr<Verdane::MetaModel::MetaIndex> current() const;
    void show_details();
    std::map<std::string, Gtk::Widget*> details_by_property_;
    bool showing_ = false;
};

// The table's foreign keys: name, local columns, referenced database, table and columns, match,
// on delete and on update. Column lists are picked in a column chooser: the local ones among the
// designed table's columns, the referenced ones among the columns of the row's referenced table in
// the row's referenced database.
class ForeignPage : public KeyListPage {
public:
    ForeignPage();
    ~ForeignPage() override;
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    DBObject get_meta_type() const override { return DBObject::Foreign; }

protected:
    std::vector<MetaObjectPtr> rows_of(const Verdane::MetaModel::MetaTable& table) const override;
    void put_rows(Verdane::MetaModel::MetaTable& table, const std::vector<MetaObjectPtr>& rows) const override;

public:
    // The database and table lists came (or failed). They are read when the page first shows.
    sigc::signal<void()>& signal_lists_filled() { return signal_lists_filled_; }
    // The lists were asked for and are not all in yet.
    bool get_lists_filling() const { return lists_asked_ && !lists_filled_; }

private:
    // Both lists read in one go on a worker, then put in their stores a slice per turn of the loop.
    void fill_lists();
    sigc::signal<void()> signal_lists_filled_;
    sigc::connection map_watch_;
    bool lists_asked_ = false;
    bool lists_filled_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The table's CHECK constraints: name, expression and whether it is enforced.
class CheckPage : public KeyListPage {
public:
    CheckPage();
    DBObject get_meta_type() const override { return DBObject::Check; }

protected:
    std::vector<MetaObjectPtr> rows_of(const Verdane::MetaModel::MetaTable& table) const override;
    void put_rows(Verdane::MetaModel::MetaTable& table, const std::vector<MetaObjectPtr>& rows) const override;
};

// The table's triggers: name, body, fire time and fire event, in the order they fire.
class TriggerPage : public KeyListPage {
public:
    TriggerPage();
    DBObject get_meta_type() const override { return DBObject::Trigger; }

protected:
    std::vector<MetaObjectPtr> rows_of(const Verdane::MetaModel::MetaTable& table) const override;
    void put_rows(Verdane::MetaModel::MetaTable& table, const std::vector<MetaObjectPtr>& rows) const override;

public:
    // What the body dialog shows for an empty body.
    static const char* const body_template;
};

} // namespace Tavrin::Objects::Table
