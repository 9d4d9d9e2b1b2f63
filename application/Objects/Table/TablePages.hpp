#pragma once

#include "application/Objects/Table/ITablePage.hpp"
#include "application/Objects/WorkPage.hpp"

#include <giomm/liststore.h>

#include <map>
#include <set>
#include <string>

namespace Gtk {
class CheckButton;
class ColumnView;
class Entry;
class Grid;
class Label;
class ListStore;
class MultiSelection;
class ScrolledWindow;
class Widget;
}

namespace Tavrin::Verdane::MetaModel { class MetaColumn; }

namespace Tavrin::Objects::Table {

// The table's columns: nine cells per row (name, type, length, scale, not null, virtual, key,
// default, comment) and, under the list, the selected column's details: its type and default
// picked from lists, its comment (edited at length in a dialog) and what its type takes (unsigned,
// zerofill, auto increment, on update, generated always, character set, collation, binary, key length,
// enum values, expression, storage). Rows hold the edited table's own column objects; a loaded
// column keeps its loaded name in `original`, so a new name is a rename of that column, not a new
// one. Length, scale and key length are decimal: text that is no number in range is refused
// (marked, not stored).
//
// The character sets and collations are read in the background; the collation list holds the
// selected column's set's own collations. Showing a column writes nothing into it.
class ColumnPage : public WorkPage, public ITablePage {
public:
    using MetaObjectPtr = WorkPage::MetaObjectPtr;
    ColumnPage();
    ~ColumnPage() override;

    // The character sets and collations are read in the background when a column first needs them.
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    DBObject get_meta_type() const override { return DBObject::Column; }
    Glib::RefPtr<Gio::ListStore<MetaItem>> get_store() const override { return store_; }
    Glib::RefPtr<Gtk::MultiSelection> get_model() const override { return selection_; }
    void rows_changed() override;

    // Makes the details' editors (once; showing a column or asking for an editor makes them too):
    // nothing is selected when the page opens, so none shows then.
    void build_details();
    bool get_details_built() const { return details_built_; }
    // Fills the type, default and storage lists (once; showing a column fills them too).
    void fill_lists();
    bool get_lists_filled() const { return lists_filled_; }
    // Keys are set here only for a new table (an existing table's keys are its own page's).
    void set_new_table(bool is_new);
    Gtk::ColumnView& get_view() const override { return *view_; }
    // The detail editor of a column property ("is-unsigned", "charset", ...), for tests.
    Gtk::Widget* get_detail(const std::string& property);
    // A list is being read from the server.
    bool get_busy() const { return busy_ > 0; }

    // A decimal in [0, max], or nothing.
    static std::optional<std::uint64_t> parse_number(const std::string& text, std::uint64_t max);

private:
    struct Detail;
    void add_column(const char* title, const char* property, int width);
    void wire_enum_values(Gtk::Entry& entry);
    void show_details();
    void choice_picked(const std::string& property);
    void fill_charsets();
    void refill_collations(const std::string& charset);
    // The row's cells show the column's values again (after a detail changed one).
    void refresh_cells(const Verdane::MetaModel::MetaColumn& column);
    std::shared_ptr<Verdane::MetaModel::MetaColumn> current() const;

    Glib::RefPtr<Gio::ListStore<MetaItem>> store_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Gtk::ColumnView* view_ = nullptr;
    Gtk::Grid* details_ = nullptr;
    std::vector<std::unique_ptr<Detail>> detail_rows_;
    struct Bound;
    std::map<void*, std::unique_ptr<Bound>> bound_;
    std::string collation_set_ = "-"; // the set whose collations the list holds ("" for all)
    unsigned collation_serial_ = 0;
    int busy_ = 0;
    bool charsets_asked_ = false;
    bool lists_filled_ = false;
    bool details_built_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool new_table_ = false;
    bool view_alive_ = true;
    bool showing_ = false;
};

// The table options: one row per option the statement names (engine, table space, storage,
// union, insert method, character set, collation, auto increment, checksum, row format, row
// length and counts, key block size, pack keys, delay key write, directories, statistics,
// compression, encryption); the engine decides which rows show. A row is a text, a choice (the
// engines, character sets and collations read from the server in the background, the others the
// dialect's lists) or a switch (written 1 or 0); the table space is typed, with the schema's table
// spaces (read with the other server lists) offered as it is typed. Only rows the table had or the user edited are
// stored: an untouched row keeps the loaded text, an emptied edited row removes the option. A new
// character set drops the collation, so the server takes the set's own, and the collation list
// then holds that set's collations.
class OptionPage : public WorkPage {
public:
    static const std::vector<std::string>& option_keys();

    OptionPage();
    // Makes the rows' editors (at once when a widget is asked for or the page first shows): a
    // designer opens without them.
    void build();
    // Makes the next `count` rows' editors; true once every row is made. Until then the page
    // shows none of their values (each takes its value when the last row is made).
    bool build_rows(std::size_t count);
    bool get_built() const { return built_; }
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    // The row's editor: a Gtk::Entry, a PageRows::NameChoice or a Gtk::Switch.
    Gtk::Widget* get_widget(const std::string& key) const;
    // What the row holds now ("1"/"0" for a switch that holds a value).
    std::string get_value(const std::string& key) const;
    // Edits the row as the user would: types the text, picks the choice (a name the list lacks is
    // added first) or sets the switch ("1" on).
    void set_value(const std::string& key, const std::string& value);
    // Whether the row of `key` shows for the engine chosen now.
    bool is_shown(const std::string& key) const;
    // A list is being read from the server.
    bool get_busy() const { return busy_ > 0; }
    // The table spaces of the schema, offered as the table-space entry's completion ("" first).
    const Glib::RefPtr<Gtk::ListStore>& get_tablespaces() const { return tablespaces_; }

private:
    void engine_changed();
    void edited(const std::string& key);
    // Puts `values_[key]` into the row's editor without counting it as an edit.
    void show_value(const std::string& key);
    void fill_server_lists();
    void fill_choice(const std::string& key, const std::string& sql);

    void fill_dialect_lists();

    Gtk::ScrolledWindow* scroll_ = nullptr;
    Gtk::Grid* grid_ = nullptr;
    std::size_t rows_made_ = 0;
    bool built_ = false;
    std::map<std::string, Gtk::Widget*> editors_;
    std::map<std::string, std::vector<Gtk::Widget*>> rows_;
    std::map<std::string, std::string> values_;
    std::set<std::string> edited_;
    Glib::RefPtr<Gtk::ListStore> tablespaces_;
    int quiet_ = 0;
    int busy_ = 0;
    unsigned collation_serial_ = 0;
    bool lists_asked_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects::Table
