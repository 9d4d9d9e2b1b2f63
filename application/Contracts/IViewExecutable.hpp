#pragma once

#include "Providers/Contract/TableModel.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk { class Notebook; class Paned; }
typedef struct _GtkTextBuffer GtkTextBuffer;
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Widgets { class ColorTextView; }

namespace Tavrin::Contracts {

// How a view that owns an SQL editor, a message log and a notebook of result tabs runs SQL and
// shows what comes back. The view supplies the five getters; the defaults do the rest: take the
// editor's text (its selection when there is one), cut it into statements with the one statement
// splitter, run them one after another with the connection's background execute, write a line per
// statement and outcome into the message log, and show each result set in a data-grid tab.
//
// Layout the defaults expect: the paned's start child holds the editor and its end child (hidden
// at first) the notebook; page 0 of the notebook holds the message log; result tabs ("Result N",
// "Explain N") follow from page 1 and are reused by position on the next run.
//
// One run at a time: while a run goes on, get_running() is true, and a further run of the same
// view completes at once without running anything (owners make their Run insensitive meanwhile).
// A run ends at the first statement that fails, with a "Failed N : message" line. The completions
// run on the main loop, and not at all when the view was destroyed first.
//
// The defaults live beside the views that use them (Objects/ViewExecutable.cpp): they need the
// editor, the data grid and the widgets, which this folder does not include.
class IViewExecutable {
public:
    using IConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;
    using TableModelPtr = Providers::Contract::TableModelPtr;

    virtual ~IViewExecutable();

    // The getters lend the view's objects.
    virtual IConnectionPtr get_connection() const = 0;
    virtual Gtk::Paned* get_view_paned() const = 0;
    virtual Editor::CodeView* get_view_editor() const = 0;
    virtual Gtk::Notebook* get_book_results() const = 0;
    virtual Widgets::ColorTextView* get_view_message() const = 0;

    // Runs the editor's text (or selection).
    virtual void parse_and_execute_sql(Verdane::AsyncCallback callback);
    virtual void parse_and_execute_sql_finish(const Verdane::AsyncResultPtr& result);
    // Runs EXPLAIN (ANALYZE) of each statement of the editor's text (or selection); an empty
    // format leaves FORMAT= out.
    virtual void parse_and_explain_sql(const std::string& format, Verdane::AsyncCallback callback);
    virtual void parse_and_explain_sql_finish(const Verdane::AsyncResultPtr& result);
    virtual void parse_and_analyze_sql(const std::string& format, Verdane::AsyncCallback callback);
    virtual void parse_and_analyze_sql_finish(const Verdane::AsyncResultPtr& result);
    // Runs the statements of a text, each sent exactly as the splitter cuts it.
    virtual void execute_and_show(const std::string& statements, Verdane::AsyncCallback callback);
    virtual void execute_and_show_finish(const Verdane::AsyncResultPtr& result);

    // Brings the output area into view and, with a model, shows it in the result tab `index`
    // (filled or built by fill_or_build_table). Without a model the current page stays.
    virtual void show_table_view_book(int index, const std::string& sql, const TableModelPtr& model);
    // Loads the model into the result tab at position `index` (its title bar renamed), or into a
    // new tab appended to the notebook; returns the page that now shows the model.
    virtual int fill_or_build_table(int index, const std::string& sql, const TableModelPtr& model);

    bool get_running() const;
    // Lays the editor's selection (or whole text) out again through the connection's formatter:
    // beautified with indentation, or minified onto few lines.
    void format_editor(bool beautify);

    // Once for every statement that ran without failure, after its result was shown, with the
    // statement exactly as it was sent.
    sigc::signal<void(const std::string&)>& signal_command_executed() { return signal_command_executed_; }
    // A run started (true) or ended (false).
    sigc::signal<void(bool)>& signal_running_changed() { return signal_running_changed_; }

protected:
    IViewExecutable();

private:
    struct Life;
    struct Run;
    enum class Wrap { Explain, Analyze };

    // The editor's buffer when it holds any text; null else.
    GtkTextBuffer* input_buffer() const;
    void explain_like(Wrap wrap, const std::string& format, Verdane::AsyncCallback callback);
    // Runs the text, or without one the editor's selection or whole text (stripped): it is cut
    // into statements on a worker (`wrap` rewrites each one first), then they run.
    void start_run(std::optional<std::string> text, std::function<std::string(const std::string&)> wrap,
                   Verdane::AsyncCallback callback);
    // `parts` are the text in pieces, joined on the worker.
    static void split(const std::shared_ptr<Run>& run, std::vector<std::string> parts, bool strip,
                      std::function<std::string(const std::string&)> wrap);
    static void next_statement(const std::shared_ptr<Run>& run);
    static void statement_done(const std::shared_ptr<Run>& run, const Verdane::AsyncResultPtr& result);
    static void end_run(const std::shared_ptr<Run>& run);
    void set_running(bool running);

    std::shared_ptr<Life> life_;
    sigc::signal<void(const std::string&)> signal_command_executed_;
    sigc::signal<void(bool)> signal_running_changed_;
};

} // namespace Tavrin::Contracts
