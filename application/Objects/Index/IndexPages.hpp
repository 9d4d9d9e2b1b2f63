#pragma once

#include "application/Contracts/IListActions.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Objects/WorkPage.hpp"
#include "core/Foundation/Sql/ColumnList.hpp"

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
class ComboBoxText;
class Entry;
class MultiSelection;
class Switch;
}

namespace Tavrin::Objects::Index {

// One entry of an index's column list: its SQL text ("`title`(20) DESC"). Cells change the text
// in place, so a row being typed into is never rebuilt under the cursor.
class ColumnEntry : public Glib::Object {
public:
    static Glib::RefPtr<ColumnEntry> create(const std::string& text);
    std::string text;
    // A length or order picked while the row has no name yet (its text stays empty until it has one).
    Verdane::Foundation::Sql::ListColumn unnamed;

protected:
    ColumnEntry() = default;
};

// An index designer's general page gives its column list to the designer and the "index" actions.
class IIndexGeneral {
public:
    virtual ~IIndexGeneral() = default;
    virtual Gtk::ColumnView* get_columns() const = 0;
    virtual Glib::RefPtr<Gio::ListStore<ColumnEntry>> get_entries() const = 0;
    virtual Glib::RefPtr<Gtk::MultiSelection> get_selection() const = 0;
};

// The "General" page of a MariaDB index: kind, table, the ALGORITHM or LOCK clause and the
// column list (Name/Expression, Length, Sort order). A table's column names are read in the
// background when the table changes; cell edits and the list commands do not mark the page.
class IndexGeneralMariaDB : public WorkPage, public IIndexGeneral, public Contracts::IListActions {
public:
    IndexGeneralMariaDB();
    ~IndexGeneralMariaDB() override;

    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    // Kind, table, the chosen clause and the column entries; not the name.
    void save(const MetaObjectPtr& meta) override;

    Gtk::ColumnView* get_columns() const override { return view_; }
    Glib::RefPtr<Gio::ListStore<ColumnEntry>> get_entries() const override { return entries_; }
    Glib::RefPtr<Gtk::MultiSelection> get_selection() const override { return selection_; }
    Glib::RefPtr<Gtk::MultiSelection> get_model() const override { return selection_; }

    // The entries' texts, in order.
    std::vector<std::string> entry_texts() const;
    // The names of the chosen table's columns (the empty first row left out).
    std::vector<std::string> column_names() const;
    // A table's column names are on their way.
    bool get_busy() const { return loading_columns_ > 0; }

    Gtk::ComboBoxText& get_type() const { return *combo_type_; }
    PageRows::NameChoice& get_table() const { return *combo_table_; }
    Gtk::ComboBoxText& get_algorithm() const { return *combo_algorithm_; }
    Gtk::ComboBoxText& get_lock() const { return *combo_lock_; }
    Gtk::CheckButton& get_radio_lock() const { return *radio_lock_; }
    Gtk::CheckButton& get_radio_algorithm() const { return *radio_algorithm_; }
    AdwExpanderRow* get_expander() const { return expander_; }

private:
    void table_changed();
    void add_column(const char* title, int part);

    Gtk::ComboBoxText* combo_type_ = nullptr;
    PageRows::NameChoice* combo_table_ = nullptr;
    Gtk::ComboBoxText* combo_algorithm_ = nullptr;
    Gtk::ComboBoxText* combo_lock_ = nullptr;
    Gtk::CheckButton* radio_algorithm_ = nullptr;
    Gtk::CheckButton* radio_lock_ = nullptr;
    AdwExpanderRow* expander_ = nullptr;
    Gtk::ColumnView* view_ = nullptr;
    Glib::RefPtr<Gio::ListStore<ColumnEntry>> entries_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    GtkListStore* names_ = nullptr; // the table's column names, shared by every Name/Expression cell
    std::map<void*, sigc::connection> bound_;
    int loading_columns_ = 0;
    unsigned columns_serial_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The "Advanced" page of a MariaDB index: one index option, chosen by a radio button. Saved, it
// sets that option on the index (key block size, method, parser, comment, clustering, ignored);
// the index's other options stay as they were.
class IndexAdvancedMariaDB : public WorkPage {
public:
    enum class Option { block, method, parser, comment, cluster, ignored };

    IndexAdvancedMariaDB();
    ~IndexAdvancedMariaDB() override;

    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    Option get_option() const;
    Gtk::CheckButton& get_radio(Option option) const { return *radios_.at(static_cast<std::size_t>(option)); }
    Gtk::ComboBoxText& get_block() const { return *combo_block_; }
    Gtk::ComboBoxText& get_method() const { return *combo_method_; }
    Gtk::ComboBoxText& get_parser() const { return *combo_parser_; }
    Gtk::Entry& get_comment() const { return *text_comment_; }
    Gtk::Switch& get_cluster() const { return *switch_cluster_; }
    Gtk::Switch& get_ignored() const { return *switch_ignored_; }

private:
    std::vector<Gtk::CheckButton*> radios_;
    Gtk::ComboBoxText* combo_block_ = nullptr;
    Gtk::ComboBoxText* combo_method_ = nullptr;
    Gtk::ComboBoxText* combo_parser_ = nullptr;
    Gtk::Entry* text_comment_ = nullptr;
    Gtk::Switch* switch_cluster_ = nullptr;
    Gtk::Switch* switch_ignored_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects::Index
