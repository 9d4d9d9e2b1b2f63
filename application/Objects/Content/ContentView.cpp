/*
 * Shows one table's rows page by page in an editable grid and writes the edits back, with the
 * database work done in the background. Loads and saves become jobs in one queue: pump() starts
 * the front job when none is running, and job_done() ends it and starts the next, so a save cannot
 * overlap a page load. Statement text and row copies are made on the main loop, workers run them,
 * and the callbacks update the grid after checking that the page still exists. model_, meta_ and
 * identity_ belong together: a save takes its columns from the first two and finds rows by the
 * third. File exports stay outside the queue.
 */
#include "application/Objects/Content/ContentView.hpp"

#include "services/Business/ManagedConnection.hpp"
#include "application/DataGrid/Copying.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Editor/CodeView.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/Tools/ExportFormats.hpp"
#include "application/Assistants/Import/ImportAssistant.hpp"
#include "application/Assistants/Import/ImportPages.hpp"
#include "application/Objects/Content/ContentBuilder.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Data/Extractors/BaseExtractor.hpp"
#include "core/Supports/Database/MariaDB/MariaDBBuilderText.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/fileutils.h>
#include <gtkmm/builder.h>

#include <algorithm>
#include <map>

namespace Tavrin::Objects::Content {

using Providers::Contract::DataVersion;
using Providers::Contract::IInteger;
using Providers::Contract::TableModel;
using Providers::Contract::TableModelPtr;
using Verdane::AsyncResultPtr;
using Verdane::Foundation::LoggingService;
using Verdane::Contracts::Database::IConnection;
using Verdane::MetaModel::MetaTable;
namespace MariaDBText = Verdane::Supports::Database::MariaDB;

namespace {

// The format must hold exactly one %s, since a single value is passed. GLib allocates the text, so
// it is copied into a string before g_free releases it.
std::string printf_text(const char* format, const std::string& value) {
    char* text = g_strdup_printf(format, value.c_str());
    std::string out = text;
    g_free(text);
    return out;
}

std::string message_of(std::exception_ptr error) { return Helpers::ErrorBoundary::describe(error); }

std::string log_key(const std::shared_ptr<IConnection>& connection) { return Business::log_key_of(connection); }

// An inserted row takes what the server stored (its generated key, defaults, NULLs) in each column
// the user has not changed since the save began.
void take_stored(const Providers::Contract::RowModelPtr& row, const Providers::Contract::RowModelPtr& sent,
                 const Providers::Contract::RowModelPtr& stored) {
    if (!row || !sent || !stored) return;
    // A missing value counts as NULL, and two NULLs are equal whatever their types. Otherwise both
    // type and text must match, so the number 1 and the text "1" differ.
    const auto same = [](const Providers::Contract::ValueObjectPtr& a, const Providers::Contract::ValueObjectPtr& b) {
        const bool an = !a || a->get_is_null(), bn = !b || b->get_is_null();
        return an == bn && (an || (a->get_data_type() == b->get_data_type() && a->to_string() == b->to_string()));
    };
    for (std::size_t i = 0, n = std::min(row->get_n_items(), stored->get_n_items()); i < n; ++i) {
        const int at = static_cast<int>(i);
        // The row is compared with what was sent, not with what was stored. If "a" was sent and
        // the cell still holds "a", it takes the stored value; if the user has typed "b" since,
        // "b" stays.
        if (same(row->get_value_at(at), sent->get_value_at(at))) row->set_value_at(at, stored->get_value_at(at));
    }
}

} // namespace

// Holds the connection that saves use. It is shared because a save on a worker keeps its own
// reference and can outlive the page; the destructor closes the connection if nobody has done so
// before.
struct ContentView::Session {
    std::shared_ptr<IConnection> connection;
    ~Session() {
        if (connection) connection->close();
    }
};

ContentView::ContentView(Contracts::Ide::IApplication* application) : Worksheet(application) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Content/content.ui");
    paned_ = builder->get_widget<Gtk::Paned>("paned");
    append(*paned_);
    builder_ = Gtk::make_managed<ContentBuilder>(get_editor_setting());
    gridview_ = DataGrid::DataGridView::create();
    paned_->set_start_child(*builder_);
    paned_->set_end_child(*gridview_);

    auto settings = get_setting();
    gridview_->get_toolbar().set_style(Widgets::Toolbar::preferred_style(settings));
    // Without data grid settings a page holds 1000 rows.
    builder_->set_limit(settings && settings->get_datagrid() ? settings->get_datagrid()->get_records_limit() : 1000);
    builder_->set_export_formats({"csv", "tsv", "json", "xml", "sql", "html", "md"});
    // Folded to the builder's toolbar.
    paned_->set_position(builder_->get_toolbar_height());

    // The worksheet's dirty state follows the grid's, and signal_changed goes out even when that
    // state stays the same.
    gridview_->signal_data_changed().connect([this] {
        set_dirty(gridview_->get_data_dirty());
        signal_changed().emit();
    });
    gridview_->signal_page_request().connect([this](int page) { on_page_request(page); });
    gridview_->signal_save_request().connect([this](bool leaving) { request_save(nullptr, leaving); });
    // The grid keeps the chosen mode; each save reads it.
    gridview_->signal_mode_request().connect([](const std::string&) {});
    // A new filter or sort replaces the rows, so it passes through confirm_reload and unsaved
    // edits are asked about first.
    builder_->signal_sql_changed().connect([this] { confirm_reload([this] { apply_sql_changed(); }); });
    builder_->signal_data_export().connect(
        [this](const std::string& format, const std::string& filename) { data_export_to_file(format, filename); });
    builder_->signal_data_import().connect([this](const std::string& format, const std::string&) {
        // The wizard works on a session of its own; this page's rows are not touched.
        auto* wizard = Assistants::Import::ImportAssistant::create(get_connection(), get_database(), get_schema(),
                                                                   get_object());
        wizard->get_format_page().set_format(format);
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) wizard->set_transient_for(*window);
        wizard->present();
    });
}

// Callbacks still on their way hold a weak reference to alive_ and test its value too, so the page
// counts as gone even while something else keeps the flag itself in memory.
ContentView::~ContentView() {
    *alive_ = false;
    if (session_) {
        // Closed off the main loop: closing never waits for a statement, but the server may be slow.
        auto session = std::move(session_);
        // The lambda holds the session, so it lives until the close has run. Resetting the
        // connection afterwards leaves ~Session nothing to close a second time.
        Verdane::Async::run<void>(session, [session] {
            if (session->connection) session->connection->close();
            session->connection.reset();
        }, nullptr);
    }
}

// Queues the first job, which reads the row key, then queues page 1 and, behind it, the job that
// reads the columns. Without a connection nothing is queued, and meta_ and session_ stay empty.
void ContentView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                             const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    if (!connection) return;
    gridview_->initialize(get_setting(), true);
    meta_ = std::make_shared<MetaTable>(get_database(), get_schema(), get_object());
    session_ = std::make_shared<Session>();

    // The first page needs only the key that orders it (one statement); the columns and keys the
    // builder and editing need are read after it, like any other work of the page, so a save
    // waits for them.
    Job job;
    job.run = [this] {
        auto connection = get_connection();
        if (!connection) return job_done();
        // Named as the deep fill names the table.
        const std::string schema = meta_->get_schema(), table = get_object();
        std::weak_ptr<bool> alive = alive_;
        Verdane::Async::run<std::vector<std::string>>(
            connection, [connection, schema, table] { return connection->adapter()->row_key(schema, table); },
            [this, alive](const AsyncResultPtr& result) {
                if (!alive.lock() || !*alive.lock()) return;
                try {
                    // The key becomes the order for pages that ask for none. It must be known
                    // before the first page loads, or that page and the following ones could be
                    // cut from differently ordered rows.
                    default_order_ = order_list(result->value<std::vector<std::string>>());
                } catch (...) {
                    // Pages still load, in the server's order.
                    default_order_.clear();
                }
                // This job is still running, so the pump() inside build_content_view returns at
                // once and the load only joins the queue. The columns job is then put behind it,
                // and job_done() starts the load.
                build_content_view("*", "", "", 1, builder_->get_limit());
                Job columns;
                columns.keep = true;
                columns.run = [this] { read_columns(); };
                jobs_.push_back(std::move(columns));
                job_done();
            });
    };
    enqueue(std::move(job));
}

// The worker fills a table object that nothing else uses yet. meta_ is swapped on the main loop
// when the fill is complete, so the page never reads a half-filled one.
void ContentView::read_columns() {
    auto connection = get_connection();
    if (!connection) return job_done();
    auto meta = std::make_shared<MetaTable>(get_database(), get_schema(), get_object());
    std::weak_ptr<bool> alive = alive_;
    Verdane::Async::run<void>(
        connection, [connection, meta] { connection->adapter()->fill_meta_table(meta, true); },
        [this, alive, meta](const AsyncResultPtr& result) {
            if (!alive.lock() || !*alive.lock()) return;
            try {
                result->value<void>();
                // The table may have been renamed while the fill ran; follow_rename changed the
                // name on the old meta_ only, so the current name is set on the new one.
                meta->set_name(get_object());
                meta_ = meta;
            } catch (...) {
                // Pages still load; rows cannot be edited without knowing the keys.
                meta_ = std::make_shared<MetaTable>(get_database(), get_schema(), get_object());
                Dialogs::MessageBox::error(this, printf_text(_("Failed to load columns: %s"), message_of(std::current_exception())));
            }
            // Runs after a failure too: the builder then gets an empty column list and the loaded
            // page is identified again against the empty table.
            columns_loaded();
            job_done();
        });
}

// Hands the column names to the builder and the ENUM and SET members to the grid. Columns without
// members get no entry in the map.
void ContentView::columns_loaded() {
    std::vector<std::string> names;
    std::map<std::string, std::vector<std::string>> members;
    for (const auto& c : *meta_->get_columns()) {
        names.push_back(c->get_name());
        // The ENUM or SET members as the server lists them ('a','it''s'), for the record form.
        if (c->get_enum_values().empty()) continue;
        auto& list = members[c->get_name()];
        for (const auto& literal : MariaDBText::split_list(c->get_enum_values()))
            list.push_back(MariaDBText::unquote_literal(literal));
    }
    gridview_->set_members(std::move(members));
    auto connection = get_connection();
    // The builder needs to know how the server escapes text in literals; without a connection,
    // backslash escapes are assumed.
    builder_->initialize(names, connection ? connection->statement()->get_escapes() : Verdane::Helpers::Sql::Escapes::backslash);
    // The first page normally arrives before the columns, when meta_ knew no keys, so its rows are
    // identified again now.
    if (model_) identify_loaded();
}

void ContentView::identify_loaded() {
    std::vector<std::string> names;
    // A missing column still adds an empty name, so that positions in names match the positions of
    // the model's columns.
    for (const auto& c : model_->get_columns()) names.push_back(c ? c->get_name() : std::string());
    identity_ = identify_rows(*meta_, names);
    // Copies name key columns only when the rows have a primary or unique key. For other kinds of
    // identity the grid gets an empty list.
    const bool keyed = identity_.kind == RowIdentity::Kind::primary || identity_.kind == RowIdentity::Kind::unique;
    gridview_->set_copy_target(get_schema(), get_object(), keyed ? identity_.columns : std::vector<std::string>{});
}

bool ContentView::is_busy() const { return busy_ || !jobs_.empty() || (gridview_ && gridview_->get_busy()); }

// Adds a job and starts it if nothing is running. Saves are merged, so at most one is waiting
// behind the running job.
void ContentView::enqueue(Job job) {
    if (job.save) {
        // One waiting save writes whatever is marked when it starts: a second one adds nothing.
        for (auto& waiting : jobs_)
            if (waiting.save) {
                for (auto& cb : job.callbacks) waiting.callbacks.push_back(std::move(cb));
                // The merged save counts as leaving only if both requests did. When an explicit
                // Save joins a waiting save made on leaving a row, the result is false, and new
                // rows without values are written as well. No pump() is needed, since a job waits
                // only while another runs.
                waiting.leaving = waiting.leaving && job.leaving;
                return;
            }
    }
    jobs_.push_back(std::move(job));
    pump();
}

// Starts the front job unless one is running. busy_ is set before the job starts, and the job is
// moved out of the queue first, because running it may add or remove entries in jobs_.
void ContentView::pump() {
    if (busy_ || jobs_.empty()) return;
    busy_ = true;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    if (job.save) run_save(std::move(job.callbacks), job.leaving);
    else job.run();
}

// While the page exists, each job must come here exactly once, on success, failure or early
// return. Without the call the queue stands still; a second call would let two jobs run side by
// side.
void ContentView::job_done() {
    busy_ = false;
    pump();
}

void ContentView::on_page_request(int page) {
    // The builder is read when the reload runs, after any question has been answered, not when the
    // page was asked for.
    confirm_reload([this, page] {
        build_content_view(builder_->get_columns(), builder_->get_wheres(), builder_->get_orders(), page, builder_->get_limit());
    });
}

void ContentView::apply_sql_changed() {
    build_content_view(builder_->get_columns(), builder_->get_wheres(), builder_->get_orders(), 1, builder_->get_limit());
}

// An empty or unchanged name does nothing. The object name is set before apply_sql_changed(),
// because the load builds its statements from get_object().
void ContentView::follow_rename(const std::string& name) {
    const std::string old_name = get_object();
    if (name.empty() || name == old_name) return;
    confirm_reload([this, name, old_name] {
        set_object(name);
        // Only a title that is still the plain old name follows the rename; one that was set
        // differently stays.
        if (get_title() == old_name) set_title(name);
        meta_->set_name(name);
        apply_sql_changed();
    });
}

// With no unsaved edits reload runs before this returns; otherwise it runs later, from the
// dialog's answer, or not at all. Callers must therefore put everything that depends on the answer
// into reload.
void ContentView::confirm_reload(std::function<void()> reload) {
    if (!gridview_->get_data_dirty()) {
        reload();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    Dialogs::MessageBox::ask_confirm(
        this, _("Discard unsaved changes?"),
        _("The rows you changed are not saved yet. Loading other rows discards those changes."),
        {_("Cancel"), _("Discard Changes")}, [this, alive, reload = std::move(reload)](const AsyncResultPtr& result) {
            if (!alive.lock() || !*alive.lock()) return;
            // Answers are numbered in the order of the button list, so 1 is Discard Changes and
            // anything else keeps the edits.
            if (Dialogs::MessageBox::ask_confirm_finish(result) != 1) return;
            gridview_->discard();
            // A save still waiting would write what the user just discarded.
            std::vector<Verdane::AsyncCallback> waiting;
            // Only waiting saves are dropped; one already running has left the queue and finishes
            // before the reload starts. The callbacks are collected first and called after the
            // loop, because a callback could change jobs_ while it is being walked.
            for (auto it = jobs_.begin(); it != jobs_.end();) {
                if (!it->save) {
                    ++it;
                    continue;
                }
                for (auto& cb : it->callbacks) waiting.push_back(std::move(cb));
                it = jobs_.erase(it);
            }
            finish_callbacks(waiting, nullptr);
            reload();
        });
}

void ContentView::build_content_view(const std::string& columns, const std::string& wheres, const std::string& orders,
                                     int page, int limit) {
    // A newer request replaces one still waiting.
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return !j.save && !j.keep; }),
                jobs_.end());
    // The fragments are copied into the job now, but the table name is read when the job starts,
    // so a load that waits through a rename uses the new name.
    Job job;
    job.run = [this, columns, wheres, orders, page, limit] { run_load(columns, wheres, orders, page, limit); };
    jobs_.push_back(std::move(job));
    pump();
}

// Loads the rows and then, within the same job, the count. Both statements are built here from the
// same condition, so the count belongs to the rows shown.
void ContentView::run_load(const std::string& columns, const std::string& wheres, const std::string& orders, int page,
                           int limit) {
    auto connection = get_connection();
    if (!connection) return job_done();
    page = std::max(page, 1);
    // Page 3 with a limit of 100 starts at (3 - 1) * 100 = 200. The cast comes before the
    // multiplication so that high pages do not overflow an int. A limit of 0 or less means one
    // page from the start.
    const std::int64_t offset = limit > 0 ? static_cast<std::int64_t>(page - 1) * limit : 0;
    auto statement = connection->statement();
    const std::string count_sql = statement->show_effected(get_database(), get_schema(), get_object(), wheres);
    const std::string order = orders.empty() ? default_order_ : orders;
    const std::string select_sql =
        statement->show_content(get_database(), get_schema(), get_object(), columns, wheres, order, offset, limit);
    std::weak_ptr<bool> alive = alive_;
    // The page shows as soon as its rows arrive; the count follows it.
    Verdane::Async::run<TableModelPtr>(
        connection, [connection, select_sql] { return connection->execute_as_model(select_sql); },
        [this, alive, connection, count_sql, select_sql, page, limit, offset](const AsyncResultPtr& result) {
            if (!alive.lock() || !*alive.lock()) return;
            try {
                auto loaded = result->value<TableModelPtr>();
                set_message(select_sql);
                model_ = loaded ? loaded : TableModel::create();
                // model_ and identity_ change in the same callback, since run_save pairs the
                // column names of one with the key held by the other.
                identify_loaded();
                builder_->get_editor().set_text(select_sql);
                gridview_->load(model_);
                gridview_->discard();
                // Until the count comes: at least the rows up to this page's.
                const long long seen = offset + static_cast<long long>(model_->get_n_items());
                show_page_info(std::max(rows_, seen), page, limit);
                gridview_->update_toolbar_classes(false);
                set_dirty(false);
                signal_changed().emit();
            } catch (...) {
                Dialogs::MessageBox::error(this, printf_text(_("Error occurred: %s"), message_of(std::current_exception())));
                // run_count normally ends the job; it is not reached here, so the job must end
                // now.
                return job_done();
            }
            run_count(connection, count_sql, page, limit);
        });
}

// Ends the job that run_load began: busy_ stays set until the count is in, and a save asked for
// meanwhile waits for it.
void ContentView::run_count(const std::shared_ptr<IConnection>& connection, const std::string& count_sql, int page,
                            int limit) {
    std::weak_ptr<bool> alive = alive_;
    const std::string uuid = log_key(connection);
    const std::string name = get_object();
    Verdane::Async::run<long long>(
        connection,
        [connection, count_sql] {
            auto count = connection->execute_as_scalar(count_sql);
            // The cast gives null for a missing result as well as for one that is not an integer,
            // and both count as 0 rows.
            auto* integer = dynamic_cast<const IInteger*>(count.get());
            return static_cast<long long>(integer ? integer->to_integer() : 0);
        },
        [this, alive, page, limit, uuid, name](const AsyncResultPtr& result) {
            if (!alive.lock() || !*alive.lock()) return;
            try {
                rows_ = result->value<long long>();
                LoggingService::info(uuid, "SQL: table: %s, rows: %lld", name, rows_);
                show_page_info(rows_, page, limit);
            } catch (...) {
                // The rows stay on show and rows_ keeps its last value; only the total is not
                // brought up to date.
                Dialogs::MessageBox::error(this, printf_text(_("Error occurred: %s"), message_of(std::current_exception())));
            }
            job_done();
        });
}

void ContentView::show_page_info(long long rows, int page, int limit) {
    // Rounds up: 250 rows at 100 a page give (250 + 99) / 100 = 3 pages, and 200 rows give 2. No
    // rows mean 0 pages; rows without a limit make 1.
    pages_ = rows <= 0 ? 0 : limit > 0 ? static_cast<int>((rows + limit - 1) / limit) : 1;
    // The grid takes the row count as an int, so larger counts are cut to INT32_MAX instead of
    // wrapping round.
    gridview_->update_page_info(static_cast<int>(std::min<long long>(rows, INT32_MAX)), limit, pages_, page);
}

void ContentView::save(Verdane::AsyncCallback callback) { request_save(std::move(callback), false); }

// Only the three known modes write. In any other mode the callback is completed at once and no job
// is queued.
void ContentView::request_save(Verdane::AsyncCallback callback, bool leaving) {
    const std::string mode = gridview_->get_mode();
    if (mode != "live" && mode != "cache" && mode != "transaction") {
        complete_at_once(std::move(callback));
        return;
    }
    Job job;
    job.save = true;
    job.leaving = leaving;
    // An empty callback is left out, because finish_callbacks calls each entry without testing it.
    if (callback) job.callbacks.push_back(std::move(callback));
    enqueue(std::move(job));
}

void ContentView::save_finish(const AsyncResultPtr& result) { Worksheet::save_finish(result); }

// Each callback gets a result object of its own; a null error means the save went through or had
// nothing to write.
void ContentView::finish_callbacks(const std::vector<Verdane::AsyncCallback>& callbacks, std::exception_ptr error) {
    for (const auto& cb : callbacks) {
        auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
        if (error) result->set_error(error);
        cb(result);
    }
}

// Collects the marked rows on the main loop, writes them on a worker, then clears the marks of the
// rows that were stored. Several requests may have been merged into this save, so all their
// callbacks get the same outcome.
void ContentView::run_save(std::vector<Verdane::AsyncCallback> callbacks, bool leaving) {
    auto connection = get_connection();
    // The marked rows as they stand now: later edits wait for the next save.
    auto request = std::make_shared<SaveRequest>();
    request->schema = get_schema().empty() ? get_database() : get_schema();
    request->table = get_object();
    request->identity = identity_;
    request->transaction = gridview_->get_mode() == "transaction";
    if (model_) {
        for (const auto& c : model_->get_columns()) {
            request->columns.push_back(c ? c->get_name() : std::string());
            auto column = c ? meta_->get_column(c->get_name()) : nullptr;
            // The three lists run in step with the model's columns. A column that meta_ does not
            // know counts as writable and not as auto-increment; only columns known to be virtual
            // are left out of writing.
            request->writable.push_back(!column || !column->get_is_virtual());
            request->auto_increment.push_back(column && column->get_auto_increment());
        }
    }
    // Deleted rows are taken from the grid's cache and put at the front of the list, so that a new
    // row can use a key which a deleted one gives up.
    for (const auto& row : gridview_->get_cache())
        if (row->get_version() == DataVersion::Delete) {
            auto loaded = gridview_->get_loaded(row);
            request->changes.push_back({DataVersion::Delete, row, row->clone(), (loaded ? loaded : row)->clone(), {}});
        }
    bool waiting = false;
    if (model_) {
        for (std::size_t i = 0, n = model_->get_n_items(); i < n; ++i) {
            auto row = model_->get_item(i);
            if (!row || (row->get_version() != DataVersion::Insert && row->get_version() != DataVersion::Update)) continue;
            // A row just added is not stored empty as the user moves on: it waits for its values
            // or for Save.
            if (leaving && gridview_->is_untouched(row)) {
                waiting = true;
                continue;
            }
            auto loaded = gridview_->get_loaded(row);
            // The values and the loaded state are clones, so typing during the save cannot alter
            // them. Only an insert carries the set-columns list, which tells the columns the user
            // filled from those left alone.
            request->changes.push_back({row->get_version(), row, row->clone(), loaded ? loaded->clone() : nullptr,
                                        row->get_version() == DataVersion::Insert ? gridview_->get_set_columns(row)
                                                                                   : std::vector<bool>{}});
        }
    }
    if (request->changes.empty() || !connection) {
        // While an untouched new row waits for its values, the grid's marks and the dirty state
        // must stay, or the next save would not find that row.
        if (!waiting) {
            gridview_->discard();
            set_dirty(false);
        }
        signal_changed().emit();
        finish_callbacks(callbacks, nullptr);
        return job_done();
    }
    // The worker gets copies of the values only: the grid's rows stay on the main loop.
    auto work = std::make_shared<SaveRequest>(*request);
    // Only the worker's copy loses its row pointers. request keeps them, in the same order, so the
    // callback can match outcomes to grid rows by index.
    for (auto& change : work->changes) change.row.reset();
    auto session = session_;
    std::weak_ptr<bool> alive = alive_;
    const std::string uuid = log_key(connection);
    Verdane::Async::run<SaveOutcome>(
        connection,
        [connection, session, work] {
            if (!session->connection) session->connection = connection->open_sibling();
            return write_changes(*session->connection, *work);
        },
        [this, alive, request, callbacks, uuid](const AsyncResultPtr& result) {
            std::exception_ptr error;
            std::string message;
            try {
                SaveOutcome outcome = result->value<SaveOutcome>();
                // A failed write comes back inside the outcome, not as an exception, so the rows
                // stored before it can still be marked as saved.
                if (outcome.error) message = *outcome.error;
                if (alive.lock() && *alive.lock()) {
                    // stored counts changes from the front of the list. With five changes and
                    // stored at 3, rows 0 to 2 are marked saved, while the last two keep their
                    // marks for the next save.
                    for (std::size_t i = 0; i < outcome.stored && i < request->changes.size(); ++i) {
                        const auto& change = request->changes[i];
                        const auto& stored = i < outcome.read_back.size() ? outcome.read_back[i] : nullptr;
                        if (stored) take_stored(change.row, change.values, stored);
                        gridview_->mark_saved(change.row, stored ? stored : change.values);
                    }
                }
            } catch (...) {
                message = message_of(std::current_exception());
            }
            if (!message.empty()) {
                LoggingService::error(uuid, "execute_no_query_async sql failed: %s", message);
                error = std::make_exception_ptr(Tavrin::Error("UI", -1, message));
            }
            if (alive.lock() && *alive.lock()) {
                // Marks can remain from failed rows or from edits made while the save ran; the
                // page is then still dirty.
                if (!gridview_->has_marks()) {
                    gridview_->discard();
                    set_dirty(false);
                }
                signal_changed().emit();
                if (!message.empty()) Dialogs::MessageBox::error(this, printf_text(_("Failed to save data: %s"), message));
            }
            finish_callbacks(callbacks, error);
            // A callback may have closed the page, so the flag is tested once more before members
            // are used.
            if (alive.lock() && *alive.lock()) job_done();
        });
}

namespace {

// The page as the grid holds it now, each cell in its exchange form, for a worker to write while
// the grid goes on. The columns keep their types, which say how a format writes the text.
Providers::Contract::TableModelPtr page_snapshot(const Providers::Contract::TableModel& model) {
    using Providers::Contract::DataType;
    // Built on the main loop from the live rows. The copy is then all the export needs, so paging
    // or editing cannot disturb a file being written.
    auto copy = Providers::Contract::TableModel::create();
    const auto& columns = model.get_columns();
    for (const auto& column : columns)
        copy->get_columns().push_back(
            column ? Providers::Contract::ColumnModel::create_full(column->get_name(), column->get_data_type())
                   : Providers::Contract::ColumnModel::create_full(std::string(), DataType::String));
    // Each field is pushed as text, whatever its column's type; the real types are kept on the
    // copied columns only.
    const std::vector<DataType> types(columns.size(), DataType::String);
    std::vector<std::string> texts(columns.size());
    // The fields are views into texts. texts is therefore sized once, and a view is set again each
    // time its text changes.
    std::vector<std::optional<std::string_view>> fields(columns.size());
    for (std::size_t r = 0, n = model.get_n_items(); r < n; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto value = model.get_value_at(static_cast<int>(c), static_cast<int>(r));
            if (!value || value->get_is_null()) {
                // NULL is passed as no value at all, which keeps it apart from an empty text.
                fields[c] = std::nullopt;
                continue;
            }
            texts[c] = value->to_string();
            fields[c] = texts[c];
        }
        copy->push_fields(types.data(), fields.data(), fields.size());
    }
    return copy;
}

} // namespace

void ContentView::data_export_to_file(const std::string& format, const std::string& filename) {
    if (!model_) return;
    const auto* known = Tools::find_export_format(format);
    // A format that is not listed, or is listed without a factory, ends the export without output.
    auto extractor = known && known->factory ? known->factory() : nullptr;
    if (!extractor) return;
    if (format == "tsv") extractor->get_options().insert_or_assign("DELIMITER_COLUMN", std::string(1, '\t'));
    extractor->get_options().insert_or_assign("TABLENAME", get_object());
    auto page = page_snapshot(*model_);
    // Without a file name the text is made right here on the main loop and goes to the clipboard;
    // only files are written on a worker.
    if (filename.empty()) {
        std::string text;
        extractor->export_to_text(page, text);
        gridview_->clipboard_update(text);
        return;
    }
    export_on_worker(filename, [extractor, page, filename] { extractor->export_to_file(page, filename); });
}

// The write is not a queued job, so a long export holds up neither paging nor saves. It must bring
// along everything it uses, as the page may close before it ends.
void ContentView::export_on_worker(const std::string& filename, std::function<void()> write) {
    std::weak_ptr<bool> alive = alive_;
    Verdane::Async::run<void>(
        alive_, std::move(write), [this, alive, filename](const AsyncResultPtr& result) {
            try {
                result->value<void>();
            } catch (...) {
                // Success is silent, and a failure is reported only while there is still a page to
                // show the dialog on.
                if (!alive.lock() || !*alive.lock()) return;
                char* text = g_strdup_printf(_("The data could not be exported to \"%s\": %s. Choose another file or "
                                               "folder and export again."),
                                             filename.c_str(), message_of(std::current_exception()).c_str());
                const std::string message = text;
                g_free(text);
                Dialogs::MessageBox::error(this, message);
            }
        });
}

} // namespace Tavrin::Objects::Content
