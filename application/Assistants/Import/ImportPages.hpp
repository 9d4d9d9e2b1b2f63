#pragma once

#include "Providers/Contract/Threads.hpp"
#include "application/Assistants/RunPages.hpp"
#include "application/Assistants/SessionAssistant.hpp"
#include "application/DataGrid/Gridable.hpp"
#include "application/DataGrid/JoiningRows.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "services/Tools/ImportRunHost.hpp"

#include <giomm/liststore.h>
#include <glibmm/object.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _AdwEntryRow AdwEntryRow;
namespace Gtk { class DropDown; class FileChooserNative; class Label; class SingleSelection; class StringList; class Switch; }
namespace Tavrin::Widgets { class PlainTextView; }
namespace Tavrin::DataGrid { class SortModel; }

namespace Tavrin::Assistants::Import {

class ImportAssistant;

// "Source file": the format, the file (chosen in a dialog or typed: a readable file completes the
// page either way), its encoding and its first 4096 bytes, read on a worker.
class FormatPage : public BasePage {
public:
    explicit FormatPage(ImportAssistant& assistant);
    ~FormatPage() override;

    void completion() override;

    std::string get_format() const;
    bool set_format(const std::string& format);
    std::string get_file() const;
    void set_file(const std::string& path);
    std::string get_encoding() const;
    bool set_encoding(const std::string& charset);
    // The raw preview as shown, and the reason it is empty ("" when it is not).
    std::string get_raw_preview() const;
    std::string get_status() const;
    // A raw preview is being read.
    bool is_loading() const { return loading_ > 0; }
    Gtk::DropDown& get_format_drop() { return *format_; }

    sigc::signal<void(const std::string&)>& signal_format_changed() { return signal_format_changed_; }

private:
    void choose_file();
    void refresh();

    ImportAssistant& wizard_;
    Gtk::DropDown* format_ = nullptr;
    Gtk::DropDown* encoding_ = nullptr;
    AdwEntryRow* file_ = nullptr;
    Widgets::PlainTextView* preview_ = nullptr;
    Gtk::Label* status_ = nullptr;
    std::vector<std::string> charsets_;
    guint chosen_ = 0;
    unsigned generation_ = 0;
    int loading_ = 0;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    sigc::signal<void(const std::string&)> signal_format_changed_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "Data preview": the rows the reader makes of the file, up to the chosen limit, read on a worker
// (a newer request replaces an older one). Completed once rows are shown; otherwise it says why.
class PreviewPage : public BasePage, public DataGrid::IGridable {
public:
    explicit PreviewPage(ImportAssistant& assistant);
    ~PreviewPage() override;

    void initialize() override;
    void closing() override;
    Gtk::ColumnView* get_grid() override { return grid_; }
    void column_setup_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataGrid::DataType type) override;

    // Back to original: the next show loads anew.
    void reset();
    // The limit's index in the list (0: 200 rows … 4: all data rows).
    void set_limit_index(guint index);
    std::int32_t get_limit() const;
    bool is_loading() const { return loading_ > 0; }
    std::string get_status() const;
    guint get_row_count() const;
    // True while read rows are still joining the view (a few a frame).
    bool is_joining() const { return joining_.get_busy(); }

private:
    void load();

    ImportAssistant& wizard_;
    Gtk::DropDown* limit_ = nullptr;
    Gtk::ColumnView* grid_ = nullptr;
    Gtk::Label* status_ = nullptr;
    Glib::RefPtr<DataGrid::SortModel> rows_;
    DataGrid::JoiningRows joining_{*this};
    unsigned generation_ = 0;
    int loading_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// One file column and the table column it feeds ("" for none).
class ColumnMapping : public Glib::Object {
public:
    static Glib::RefPtr<ColumnMapping> create(const std::string& source);
    std::string source;
    std::string target;

protected:
    ColumnMapping() : Glib::ObjectBase(typeid(ColumnMapping)) {}
};

// "Mapping columns": the target database, schema and table (listed and loaded on the wizard's
// session), a target per file column, the import action and the two switches. Completed when a
// table is loaded, at least one column is mapped, no target is chosen twice and a keyed action
// has every primary-key column mapped; otherwise the page says what is missing.
class ColumnsPage : public BasePage {
public:
    explicit ColumnsPage(ImportAssistant& assistant);
    ~ColumnsPage() override;

    void initialize() override;
    void completion() override;
    // Back to original: the next show maps the preview's columns anew.
    void reset();

    bool is_loading() const { return loading_ > 0; }
    std::vector<std::string> get_databases() const;
    std::vector<std::string> get_tables() const;
    std::string get_database() const;
    std::string get_table() const;
    bool set_database(const std::string& name);
    bool set_table(const std::string& name);
    // The mapping rows: source and target.
    std::vector<std::pair<std::string, std::string>> get_mapping() const;
    // Sets a row's target as its combo does ("" for none); false when there is no such row or column.
    bool set_target(const std::string& source, const std::string& target);
    void set_action(const std::string& action);
    std::string get_action() const;
    Gtk::Switch& get_inconvertible() { return *inconvertible_; }
    Gtk::Switch& get_continue() { return *continue_; }
    std::string get_status() const;

private:
    class TargetCell;
    // `work` gets the wizard's session (counted as loading; it ends the count when done).
    void on_session(std::function<void(const SessionAssistant::IConnectionPtr&)> work);
    // Names read on the session by `read` (on a worker) go to `done` unless a newer choice came
    // first; a failure is shown with `failed` ("…: %s").
    void read_names(std::function<std::vector<std::string>(const SessionAssistant::IConnectionPtr&)> read,
                    const char* failed, std::function<void(std::vector<std::string>)> done);
    void load_databases();
    void load_schemas();
    void load_tables();
    void load_table();
    void fill_targets(const std::vector<std::string>& columns);
    void update_state();
    std::string selected(const Gtk::DropDown& drop, const Glib::RefPtr<Gtk::StringList>& list) const;
    void fill(Gtk::DropDown& drop, const Glib::RefPtr<Gtk::StringList>& list, const std::vector<std::string>& names,
              const std::string& preset);

    ImportAssistant& wizard_;
    Gtk::DropDown* database_ = nullptr;
    Gtk::DropDown* schema_ = nullptr;
    Gtk::DropDown* table_ = nullptr;
    Gtk::DropDown* action_ = nullptr;
    Gtk::Switch* inconvertible_ = nullptr;
    Gtk::Switch* continue_ = nullptr;
    Gtk::Label* status_ = nullptr;
    Glib::RefPtr<Gtk::StringList> databases_, schemas_, tables_, targets_;
    std::vector<std::string> target_names_; // "" first, then the table's columns
    Glib::RefPtr<Gio::ListStore<ColumnMapping>> mapping_;
    unsigned generation_ = 0;
    int loading_ = 0;
    bool filling_ = false; // lists being filled: their selections are no user's choice
    bool table_loaded_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "Process progress": 3 s after its first show (a "replace" asks first, naming the table and its
// rows) the import runs on a worker over the wizard's session; the bar follows the bytes read and
// the log shows the run's own lines. Closing the wizard cancels the run, which rolls back.
class ProcessPage : public RunPage {
public:
    explicit ProcessPage(ImportAssistant& assistant);
    ~ProcessPage() override;

    const Tools::ImportOutcome& get_outcome() const { return outcome_; }

protected:
    void begin() override;

private:
    void ask_replace(const SessionAssistant::IConnectionPtr& session);
    void run();
    void finish(Tools::ImportOutcome outcome);
    // Ends with a run that never started.
    void refuse(std::string message, bool cancelled = false);
    std::string target_name() const;

    ImportAssistant& wizard_;
    std::shared_ptr<Tools::ImportRunHost> host_;
    Tools::ImportOutcome outcome_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Import
