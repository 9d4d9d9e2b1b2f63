#pragma once

#include "application/Contracts/IListActions.hpp"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

namespace Gtk { class ColumnView; class Entry; class MultiSelection; class StringList; class Window; }
namespace Tavrin::Builder { class WhereView; }
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::MetaModel { class MetaTable; }

namespace Tavrin::Assistants::Transform {

// An ordered list of texts edited in a column view with "Append", "Delete", "Move up" and "Move
// down" below it. The whole list is one option text, its items joined by ";". "changed" comes after
// every edit of the user's, never after load().
class TextListEditor : public Gtk::Box, public Contracts::IListActions {
public:
    // One item of the list: its text changes in place while it is typed.
    class Item : public Glib::Object {
    public:
        static Glib::RefPtr<Item> create(std::string text);
        std::string text;

    private:
        explicit Item(std::string t);
    };

    Glib::RefPtr<Gtk::MultiSelection> get_model() const override { return selection_; }
    sigc::signal<void()>& signal_changed() { return signal_changed_; }

    // The items joined by ";" (the empty list: "").
    std::string save() const;
    // Replaces the list by the pieces of `value` (no "changed").
    void load(const std::string& value);
    std::vector<std::string> items() const;
    Gtk::ColumnView& get_view() const { return *view_; }
    // What typing `text` into the row at `position` does.
    void edit(unsigned position, const std::string& text);
    // The toolbar's buttons' work.
    void append_clicked();
    void delete_clicked();
    void move_up_clicked();
    void move_down_clicked();

protected:
    TextListEditor(const char* list_name, std::string appended);
    // `value` cut into items.
    virtual std::vector<std::string> split(const std::string& value) const = 0;
    // The item's text becomes `text`; with `renew` its row is made again (it shows more than the text).
    void change(const Glib::RefPtr<Item>& item, const std::string& text, bool renew);
    static Glib::RefPtr<Item> item_of(const Glib::RefPtr<Glib::ObjectBase>& object);

    Glib::RefPtr<Gio::ListStore<Item>> store_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Gtk::ColumnView* view_ = nullptr;
    // Set while load() or initialize() change the lists: the cells' handlers write nothing.
    bool quiet_ = false;

private:
    std::string appended_;
    sigc::signal<void()> signal_changed_;
};

// The row filters of one table: WHERE expressions, each a set of rows to copy. An expression is
// typed in its row or built in the "Expression" window, which offers the table's columns. The
// option text is cut only at the ";" that stand outside literals, as the transfer reads it.
class Recordset : public TextListEditor {
public:
    Recordset();
    ~Recordset() override;

    // The table whose rows are filtered, and the connection the expression window reads its
    // columns through (in the background).
    void initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                    const std::shared_ptr<Verdane::MetaModel::MetaTable>& table);
    // The expression window for the row `entry` stands in (as its icon does).
    void open_editor(Gtk::Entry& entry);
    // Takes the window's expression into the entry it was opened for and hides it (as closing does).
    void close_editor();
    Gtk::Window& get_editor() const { return *editor_; }
    Builder::WhereView& get_where() const { return *where_; }

    // "<text>" cut at each ";" outside literals and comments.
    static std::vector<std::string> split_expressions(const std::string& value);

protected:
    std::vector<std::string> split(const std::string& value) const override { return split_expressions(value); }

private:
    std::shared_ptr<Verdane::MetaModel::MetaTable> table_;
    Gtk::Window* editor_ = nullptr;
    Builder::WhereView* where_ = nullptr;
    Gtk::Entry* target_ = nullptr;
};

// Pairs of a source column and a target column ("source=target"), as the transfer's FIELDS text
// holds them; a name holding ";" or "=" is written in backticks.
class FieldMapping : public TextListEditor {
public:
    FieldMapping();

    // The choices from the two tables' columns (only key columns with `primary_only`), then a pair
    // for each source column whose name a target column has exactly, after the pairs there are.
    void initialize(const Verdane::MetaModel::MetaTable& source, const Verdane::MetaModel::MetaTable& target,
                    bool primary_only);
    // The same from column names: `sources` and `targets` are offered; with `pair_with`, each
    // source gets a pair with the equally named one of those columns (the list is not emptied).
    void initialize(std::vector<std::string> sources, std::vector<std::string> targets,
                    const std::vector<std::string>* pair_with);
    const std::vector<std::string>& get_source_names() const { return sources_; }
    const std::vector<std::string>& get_target_names() const { return targets_; }

    // A pair's halves; `has_target` false when the text holds no "=".
    struct Pair {
        std::string source;
        std::string target;
        bool has_target = false;
    };
    static Pair split_pair(const std::string& text);
    static std::string join_pair(const std::string& source, const std::string& target);
    // What the user's choices make of the pair at `position` (as the cells do).
    void choose_source(unsigned position, const std::string& name);
    // A typed name counts when a target column has it; other text leaves the target empty.
    void choose_target(unsigned position, const std::string& text);

    // "<text>" cut at each ";" outside backticks.
    static std::vector<std::string> split_pairs(const std::string& value);

protected:
    std::vector<std::string> split(const std::string& value) const override { return split_pairs(value); }

private:
    std::vector<std::string> sources_;
    std::vector<std::string> targets_;
    Glib::RefPtr<Gtk::StringList> source_list_;
};

} // namespace Tavrin::Assistants::Transform
