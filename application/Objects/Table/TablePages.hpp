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
class MultiSelection;
class PopoverMenu;
class Widget;
}

namespace Tavrin::Verdane::MetaModel { class MetaColumn; }

namespace Tavrin::Objects::Table {

// The table's columns: nine cells per row (name, type, length, scale, not null, virtual, key,
// default, comment) and, under the list, the details of the selected column that its type takes
// (unsigned, zerofill, auto increment, on update, character set, collation, enum values,
// expression, storage). Rows hold the edited table's own column objects; a loaded column keeps
// its loaded name in `original`, so a new name is a rename of that column, not a new one.
// Length and scale are decimal: text that is no number in range is refused on the cell (marked,
// not stored).
class ColumnPage : public WorkPage, public ITablePage {
public:
    using MetaObjectPtr = WorkPage::MetaObjectPtr;
    ColumnPage();
    ~ColumnPage() override;

    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    DBObject get_meta_type() const override { return DBObject::Column; }
    Glib::RefPtr<Gio::ListStore<MetaItem>> get_store() const override { return store_; }
    Glib::RefPtr<Gtk::MultiSelection> get_model() const override { return selection_; }
    void rows_changed() override;

    // Keys are set here only for a new table (an existing table's keys are its own page's).
    void set_new_table(bool is_new);
    Gtk::ColumnView& get_view() const { return *view_; }
    // The detail editor of a column property ("is-unsigned", "charset", ...), for tests.
    Gtk::Widget* get_detail(const std::string& property) const;

    // A decimal in [0, max], or nothing.
    static std::optional<std::uint64_t> parse_number(const std::string& text, std::uint64_t max);

private:
    struct Detail;
    void add_column(const char* title, const char* property, int width);
    void wire_enum_values(Gtk::Entry& entry);
    void show_details();
    std::shared_ptr<Verdane::MetaModel::MetaColumn> current() const;

    Glib::RefPtr<Gio::ListStore<MetaItem>> store_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Gtk::ColumnView* view_ = nullptr;
    Gtk::Grid* details_ = nullptr;
    Gtk::PopoverMenu* menu_ = nullptr;
    std::vector<std::unique_ptr<Detail>> detail_rows_;
    std::map<void*, std::vector<sigc::connection>> bound_;
    bool new_table_ = false;
    bool view_alive_ = true;
    bool showing_ = false;
};

// The table options: one row per option the statement names (engine, table space, storage,
// union, insert method, character set, collation, auto increment, checksum, row format, row
// length and counts, key block size, pack keys, delay key write, directories, statistics,
// compression, encryption); the engine decides which rows show. Only rows the table had or the
// user edited are stored: an untouched row keeps the loaded text, an emptied edited row removes
// the option. A new character set drops the collation, so the server takes the set's own.
class OptionPage : public WorkPage {
public:
    static const std::vector<std::string>& option_keys();

    OptionPage();
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    Gtk::Entry* get_entry(const std::string& key) const;
    // Whether the row of `key` shows for the engine typed now.
    bool is_shown(const std::string& key) const;

private:
    void engine_changed();

    std::map<std::string, Gtk::Entry*> entries_;
    std::map<std::string, std::vector<Gtk::Widget*>> rows_;
    std::set<std::string> edited_;
    bool loading_ = false;
};

} // namespace Tavrin::Objects::Table
