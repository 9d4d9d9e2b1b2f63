#pragma once

#include "application/Contracts/Ide/IWorksheet.hpp"
#include "services/Objects/Content/TableWriter.hpp"
#include "application/Objects/Worksheet.hpp"
#include "Providers/Contract/TableModel.hpp"

#include <gtkmm/paned.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::MetaModel { class MetaTable; }

namespace Tavrin::Objects::Content {

class ContentBuilder;

// The rows of one table or view, a page at a time, in an editable grid under the filter and sort
// builder. Edits are written back when the grid asks (live, cache or transaction mode); every
// UPDATE and DELETE finds its row by the table's key with the values as loaded and must change
// exactly one row. Loads and saves of one worksheet run one after another in the background; a
// reload with unsaved edits asks first.
class ContentView : public Worksheet, public Contracts::Ide::IDataSheet {
public:
    explicit ContentView(Contracts::Ide::IApplication* application);
    ~ContentView() override;

    // Reads the table's columns and keys in the background, then loads page 1.
    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;
    // Saves the marked rows in the grid's submit mode (after any load or save still running).
    void save(Verdane::AsyncCallback callback) override;
    void save_finish(const Verdane::AsyncResultPtr& result) override;

    DataGrid::DataGridView* get_datagrid() const override { return gridview_; }
    ContentBuilder& get_builder() { return *builder_; }

    // Loads one page (from 1); the fragments come without their keywords. Without an order, pages
    // follow the table's key so that they neither repeat nor skip rows.
    void build_content_view(const std::string& columns, const std::string& wheres, const std::string& orders, int page,
                            int limit);
    // Page 1 with the builder's columns, condition, order and page size.
    void apply_sql_changed();
    // The table was renamed to `name`: the page takes the new name (title, statements) and loads
    // page 1 again; unsaved edits are asked about first and stay on the old name when kept.
    void follow_rename(const std::string& name);
    // Asks first when the grid holds unsaved edits; runs `reload` unless the user keeps them.
    void confirm_reload(std::function<void()> reload);
    // The loaded page to a file, written on a worker, or to the clipboard for an empty file name
    // ("csv", "tsv", "html", "md" and "sql").
    void data_export_to_file(const std::string& format, const std::string& filename);

    const Providers::Contract::TableModelPtr& get_model() const { return model_; }
    long long get_rows() const { return rows_; }
    int get_pages() const { return pages_; }
    const RowIdentity& get_identity() const { return identity_; }
    // Whether a load or save is running or waiting, or a loaded page's rows are still joining the
    // grid (tests wait for the worksheet to be idle).
    bool is_busy() const;

private:
    void export_on_worker(const std::string& filename, std::function<void()> write);
    // "html", "md" and "sql" through their row writers.

    struct Job {
        bool save = false;
        bool leaving = false; // a save on leaving a row in live mode: new rows without values wait
        bool keep = false;    // the table's columns and keys: a newer page request does not replace it
        std::function<void()> run;
        std::vector<Verdane::AsyncCallback> callbacks; // saves only
    };
    void enqueue(Job job);
    void pump();
    void job_done();
    void on_page_request(int page);
    void run_load(const std::string& columns, const std::string& wheres, const std::string& orders, int page, int limit);
    void request_save(Verdane::AsyncCallback callback, bool leaving);
    void run_save(std::vector<Verdane::AsyncCallback> callbacks, bool leaving);
    void finish_callbacks(const std::vector<Verdane::AsyncCallback>& callbacks, std::exception_ptr error);
    void columns_loaded();
    // The columns and keys (a deep fill of a fresh table), then columns_loaded().
    void read_columns();
    // The identity of the loaded page's rows, and the key its copies as SQL name.
    void identify_loaded();
    void run_count(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                   const std::string& count_sql, int page, int limit);
    void show_page_info(long long rows, int page, int limit);

    Gtk::Paned* paned_ = nullptr;
    ContentBuilder* builder_ = nullptr;
    DataGrid::DataGridView* gridview_ = nullptr;
    Providers::Contract::TableModelPtr model_;
    std::shared_ptr<Verdane::MetaModel::MetaTable> meta_;
    RowIdentity identity_;
    std::string default_order_;
    long long rows_ = 0;
    int pages_ = 0;
    std::deque<Job> jobs_;
    bool busy_ = false;
    // A session of its own for saves, so that a transaction never mixes with other work; opened
    // on first use, on the worker.
    struct Session;
    std::shared_ptr<Session> session_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Tavrin::Objects::Content
