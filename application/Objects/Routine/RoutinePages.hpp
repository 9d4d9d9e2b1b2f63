#pragma once

#include "application/Contracts/IListActions.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Objects/WorkPage.hpp"

#include <giomm/liststore.h>
#include <glibmm/object.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _AdwExpanderRow AdwExpanderRow;
typedef struct _GtkListStore GtkListStore;
namespace Gtk {
class CheckButton;
class ColumnView;
class ColumnViewColumn;
class ComboBoxText;
class Entry;
class MultiSelection;
class Switch;
}
namespace Tavrin::IntelliSense { class DataHostManager; }
namespace Tavrin::Widgets { class Toolbar; }

namespace Tavrin::Objects::Routine {

// One parameter of a routine as SQL, with an optional test value after "=>" ("IN qty INT => 5";
// read with Helpers::Sql::parse_parameter).
using ParameterEntry = PageRows::TextEntry;

// What the routine designer needs of its definition page for a test run: the parameter entries
// with their test values, and the body editor.
class IMockable {
public:
    virtual ~IMockable() = default;
    // Like save, with each parameter's test value kept in its entry; the page stays as it is.
    virtual void save_with_value(const WorkPage::MetaObjectPtr& function) = 0;
    virtual Glib::RefPtr<Gio::ListStore<ParameterEntry>> get_store() const = 0;
    virtual Editor::CodeView* get_editor() const = 0;
};

// The "Definition" page of a MariaDB function (`is_function`) or procedure: the return type
// (functions only), the parameter list (Name, Direction for procedures, Type, Test value) and the
// body. A declaration edited in a cell, a row appended, removed or moved, the return type and the
// body mark the page; a test value does not (it changes no routine).
class FunctionGeneralMariaDB : public WorkPage, public IMockable, public Contracts::IListActions {
public:
    // `editor`: the preferences the body's code view follows (null: the defaults); `datahosts`:
    // the completion caches it completes from (borrowed; null: none).
    FunctionGeneralMariaDB(const EditorSettingPtr& editor, Tavrin::IntelliSense::DataHostManager* datahosts,
                           bool is_function);
    ~FunctionGeneralMariaDB() override;

    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    // Kind, return type, each parameter's declaration as written (its test value left out) and
    // the body.
    void save(const MetaObjectPtr& meta) override;
    void save_with_value(const MetaObjectPtr& function) override;
    Glib::RefPtr<Gio::ListStore<ParameterEntry>> get_store() const override { return entries_; }
    Editor::CodeView* get_editor() const override { return editor_definition_; }
    Glib::RefPtr<Gtk::MultiSelection> get_model() const override { return selection_; }

    bool is_function() const { return is_function_; }
    // The rows' texts, in order.
    std::vector<std::string> entry_texts() const;
    void append_entry(const std::string& text);

    Gtk::ComboBoxText& get_return_type() const { return *combo_return_type_; }
    Gtk::Entry& get_return_extra() const { return *entry_return_extra_; }
    AdwExpanderRow* get_return_expander() const { return expander_return_type_; }
    AdwExpanderRow* get_parameters_expander() const { return expander_parameters_; }
    Gtk::ColumnView& get_parameters() const { return *view_parameters_; }
    Widgets::Toolbar& get_toolbar() const { return *toolbar_; }

    void rows_move_up() override;
    void rows_move_down() override;
    void rows_delete() override;

private:
    void add_column(const char* title, int part);
    void refresh_titles();
    // A declaration changed: the page is edited.
    void declarations_changed();

    bool is_function_;
    AdwExpanderRow* expander_return_type_ = nullptr;
    AdwExpanderRow* expander_parameters_ = nullptr;
    Gtk::ComboBoxText* combo_return_type_ = nullptr;
    Gtk::Entry* entry_return_extra_ = nullptr;
    Widgets::Toolbar* toolbar_ = nullptr;
    Gtk::ColumnView* view_parameters_ = nullptr;
    Glib::RefPtr<Gtk::ColumnViewColumn> direction_column_;
    Editor::CodeView* editor_definition_ = nullptr;
    Tavrin::IntelliSense::DataHostManager* datahosts_ = nullptr;
    Glib::RefPtr<Gio::ListStore<ParameterEntry>> entries_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    GtkListStore* types_ = nullptr;      // the type names the Type cells complete from
    GtkListStore* directions_ = nullptr; // "", IN, OUT, INOUT
    std::map<void*, sigc::connection> bound_;
    bool loading_ = false;
};

// The "Advanced" page: definer (the server's accounts, read in the background), SQL security,
// nature of data access, deterministic, comment and language. It writes only the characteristics
// it shows; a routine's others come from the loaded routine. A definer the accounts list does not
// hold is added to it, so it is shown and kept.
class FunctionAdvancedMariaDB : public WorkPage {
public:
    FunctionAdvancedMariaDB();
    ~FunctionAdvancedMariaDB() override;

    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    PageRows::NameChoice& get_definer() const { return *definer_; }
    Gtk::ComboBoxText& get_security() const { return *combo_security_; }
    Gtk::ComboBoxText& get_nature() const { return *combo_nature_; }
    Gtk::Switch& get_deterministic() const { return *switch_deterministic_; }
    Gtk::Entry& get_comment() const { return *text_comment_; }
    Gtk::CheckButton& get_language() const { return *check_language_; }

private:
    PageRows::NameChoice* definer_ = nullptr; // a searching drop-down: servers hold thousands
    Gtk::ComboBoxText* combo_security_ = nullptr;
    Gtk::ComboBoxText* combo_nature_ = nullptr;
    Gtk::Switch* switch_deterministic_ = nullptr;
    Gtk::Entry* text_comment_ = nullptr;
    Gtk::CheckButton* check_language_ = nullptr;
    bool loading_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects::Routine
