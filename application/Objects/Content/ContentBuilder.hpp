#pragma once

#include "core/Helpers/SqlQuote.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/listbox.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef struct _GtkPopoverMenu GtkPopoverMenu;
namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Verdane::Contracts::Setting { class EditorSetting; }

namespace Tavrin::Objects::Content {

// The filter and sort panel above a table-data grid: which columns the page query selects, a WHERE
// condition and an ORDER BY list made of rows, the page size, export and import, and the SELECT
// text of the last load. It only writes SQL fragments and emits signals; the worksheet runs them.
// Every name is written as a quoted identifier and every typed value as a string literal of the
// one literal function; the texts are made from the rows at each read.
class ContentBuilder : public Gtk::Box {
public:
    // `editor`: the preferences the SELECT text's code view follows (its worksheet's; null: the
    // defaults).
    explicit ContentBuilder(const std::shared_ptr<Verdane::Contracts::Setting::EditorSetting>& editor);
    ~ContentBuilder() override;

    // The table's columns in order (adds check boxes and choices; earlier ones stay), and how the
    // session escapes string literals.
    void initialize(const std::vector<std::string>& columns, Verdane::Helpers::Sql::Escapes escapes);

    // The select list: the checked columns in table order, "*" for none.
    std::string get_columns() const;
    // The condition without WHERE: it starts with a blank; "" when no row counts.
    std::string get_wheres() const;
    // The order list without ORDER BY; "" when no row counts.
    std::string get_orders() const;
    // The page size: the entry's leading integer (no digits: 0); 0 or less stands for all rows.
    int get_limit();
    void set_limit(int limit);

    Editor::CodeView& get_editor() { return *editor_; }
    int get_toolbar_height() const;

    // The row operations of the two lists (the "+" and "()" buttons, Delete and Delete all).
    void add_condition();
    void add_bracket();
    void add_order();
    void delete_where(bool all);
    void delete_order(bool all);
    Gtk::ListBox& get_where_list() { return *listbox_where_; }
    Gtk::ListBox& get_order_list() { return *listbox_order_; }
    Gtk::FlowBox& get_column_box() { return *flowbox_column_; }
    Gtk::Entry& get_limit_entry() { return *entry_limit_; }
    Gtk::Entry& get_export_entry() { return *entry_export_; }
    Gtk::ComboBoxText& get_export_formats() { return *combo_export_; }
    // A toolbar button by its name ("Column", …, "Preview", "Execute").
    Gtk::Button* get_tool(const std::string& name) const;
    // Opens a page as its toolbar button does ("" folds the panel).
    void show_page(const std::string& name);
    std::string get_page() const;

    // The "contentbuilder" actions, inserted on the builder so only its own menus reach them:
    // "where-column", "where-operator" and "order-column" (a text parameter) set the column or the
    // comparison of the selected row; "listbox-where-delete", "listbox-where-delete-all" and their
    // "listbox-order-" twins remove the selected row or every row. Each is off while it has
    // nothing to act on.
    Glib::RefPtr<Gio::SimpleActionGroup> get_actions() const { return actions_; }
    // The context menu of the WHERE or ORDER list (a right click, Menu or Shift+F10 on it).
    GtkPopoverMenu* get_context_menu(const Gtk::ListBox& list) const;
    Glib::RefPtr<Gio::Menu> get_context_model(const Gtk::ListBox& list) const;
    // Selects the row at (x, y) of the list, if any, and opens the list's menu there.
    void popup_context_menu(Gtk::ListBox& list, double x, double y);

    // The export formats that work now; the others stay listed but cannot be started.
    void set_export_formats(const std::set<std::string>& working);

    sigc::signal<void()>& signal_sql_changed() { return signal_sql_changed_; }
    sigc::signal<void(const std::string&, const std::string&)>& signal_data_export() { return signal_data_export_; }
    sigc::signal<void(const std::string&, const std::string&)>& signal_data_import() { return signal_data_import_; }

private:
    struct Row {
        enum Kind { condition_row, bracket_row, order_row } kind = condition_row;
        Gtk::ListBoxRow* row = nullptr;
        Gtk::CheckButton* enabled = nullptr;
        Gtk::DropDown* column = nullptr;
        Gtk::DropDown* op = nullptr;
        Gtk::Entry* value = nullptr;
        Gtk::Button* bracket = nullptr;
        Gtk::Button* connector = nullptr;
        Gtk::Button* direction = nullptr;
    };
    using Rows = std::vector<std::unique_ptr<Row>>;
    Row* selected_row(const Rows& rows, const Gtk::ListBox& list) const;
    // Sets a drop-down of the selected row to `text`, one of `choices`; anything else changes nothing.
    void choose(Rows& rows, Gtk::ListBox& list, Gtk::DropDown* Row::*which, const std::vector<std::string>& choices,
                const Glib::VariantBase& parameter);
    void build_actions();
    void update_actions();
    Row& add_row(std::vector<std::unique_ptr<Row>>& rows, Gtk::ListBox& list, Row::Kind kind);
    Gtk::DropDown* make_column_choice(std::size_t proposed, const char* accessible);
    void delete_rows(std::vector<std::unique_ptr<Row>>& rows, Gtk::ListBox& list, bool all);
    void update_connectors();
    void on_toggle(const std::string& name);
    void fold();
    void update_export_sensitivity();
    void choose_export_file();
    std::string column_at(const Gtk::DropDown* choice) const;

    Gtk::Box* toolbar_ = nullptr;
    Gtk::Stack* stack_ = nullptr;
    Gtk::FlowBox* flowbox_column_ = nullptr;
    Gtk::ListBox* listbox_where_ = nullptr;
    Gtk::ListBox* listbox_order_ = nullptr;
    Gtk::Entry* entry_limit_ = nullptr;
    Gtk::Entry* entry_export_ = nullptr;
    Gtk::ComboBoxText* combo_export_ = nullptr;
    Gtk::Button* btn_export_ = nullptr;
    Editor::CodeView* editor_ = nullptr;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::Menu> where_model_, order_model_, where_columns_, order_columns_;
    GtkPopoverMenu* where_menu_ = nullptr;
    GtkPopoverMenu* order_menu_ = nullptr;
    std::map<std::string, Gtk::ToggleButton*> toggles_;
    std::map<std::string, Gtk::Button*> tools_;
    std::vector<Gtk::CheckButton*> column_checks_;
    std::vector<std::string> columns_;
    std::vector<std::unique_ptr<Row>> where_rows_;
    std::vector<std::unique_ptr<Row>> order_rows_;
    std::set<std::string> working_exports_;
    Verdane::Helpers::Sql::Escapes escapes_ = Verdane::Helpers::Sql::Escapes::backslash;
    int limit_ = -1;
    int brackets_ = 0;
    bool switching_ = false;

    sigc::signal<void()> signal_sql_changed_;
    sigc::signal<void(const std::string&, const std::string&)> signal_data_export_;
    sigc::signal<void(const std::string&, const std::string&)> signal_data_import_;
};

} // namespace Tavrin::Objects::Content
