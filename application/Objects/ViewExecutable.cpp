#include "application/Contracts/IViewExecutable.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "Providers/Contract/Error.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "application/Objects/Worksheet.hpp"
#include "application/Widgets/ColorTextView.hpp"
#include "application/Widgets/TitleBar.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IFormattable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/DateTimeHelper.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <gdk/gdk.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace Tavrin::Contracts {

using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Contracts::Log::LogLevel;
using Verdane::Helpers::StringHelper;
namespace Sql = Verdane::Foundation::Sql;

// What a run looks at to learn whether its view still exists: the view holds the only owning
// reference, runs hold weak ones.
struct IViewExecutable::Life {
    IViewExecutable* view = nullptr;
    bool running = false;
};

struct IViewExecutable::Run {
    std::weak_ptr<Life> life;
    IConnectionPtr connection;
    // Cut on a worker and handed over whole: never copied on the main loop.
    std::shared_ptr<const std::vector<std::string>> statements = std::make_shared<const std::vector<std::string>>();
    std::size_t next = 0;
    int counter = 1; // the page number of the next result tab
    std::chrono::steady_clock::time_point started;
    AsyncCallback callback;

    IViewExecutable* view() const {
        auto l = life.lock();
        return l ? l->view : nullptr;
    }
};

namespace {

// Completes an operation that had nothing to do: on the main loop, unless the view is gone by then.
void complete_later(const std::weak_ptr<void>& life, AsyncCallback callback) {
    if (!callback) return;
    Verdane::Async::post_to_main([life, callback = std::move(callback)] {
        if (life.lock()) callback(std::make_shared<AsyncResult>(nullptr));
    });
}

// How the session reads backslashes in string literals, so that the splitter finds where they end.
Sql::LexerOptions lexing_of(const IViewExecutable::IConnectionPtr& connection) {
    Sql::LexerOptions options;
    if (auto statement = connection->statement())
        options.backslash_escapes = statement->get_escapes() == Verdane::Helpers::Sql::Escapes::backslash;
    return options;
}

std::string elapsed_text(std::chrono::steady_clock::time_point started) {
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    return Verdane::Helpers::DateTimeHelper::format_time_span_unit(span.count());
}

} // namespace

IViewExecutable::IViewExecutable() : life_(std::make_shared<Life>()) { life_->view = this; }

IViewExecutable::~IViewExecutable() { life_->view = nullptr; }

bool IViewExecutable::get_running() const { return life_->running; }

void IViewExecutable::format_editor(bool beautify) {
    auto connection = get_connection();
    Editor::CodeView* editor = get_view_editor();
    if (!connection || !editor) return;
    std::string text = editor->get_selection();
    if (text.empty()) text = editor->get_text();
    if (text.empty()) return;
    auto formatter = connection->formatter();
    if (!formatter) return;
    const std::string out = beautify ? formatter->beautify(text) : formatter->minify(text);
    if (!out.empty()) editor->update_selection(out);
}

void IViewExecutable::set_running(bool running) {
    if (life_->running == running) return;
    life_->running = running;
    signal_running_changed_.emit(running);
}

GtkTextBuffer* IViewExecutable::input_buffer() const {
    auto* editor = get_view_editor();
    if (!editor) {
        g_critical("get_view_editor() != NULL");
        return nullptr;
    }
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(editor->get_buffer());
    return gtk_text_buffer_get_char_count(buffer) > 0 ? buffer : nullptr;
}

void IViewExecutable::parse_and_execute_sql(AsyncCallback callback) {
    if (!input_buffer()) return complete_later(life_, std::move(callback));
    start_run(std::nullopt, nullptr, std::move(callback));
}

void IViewExecutable::parse_and_execute_sql_finish(const AsyncResultPtr&) {}

void IViewExecutable::parse_and_explain_sql(const std::string& format, AsyncCallback callback) {
    explain_like(Wrap::Explain, format, std::move(callback));
}

void IViewExecutable::parse_and_explain_sql_finish(const AsyncResultPtr&) {}

void IViewExecutable::parse_and_analyze_sql(const std::string& format, AsyncCallback callback) {
    explain_like(Wrap::Analyze, format, std::move(callback));
}

void IViewExecutable::parse_and_analyze_sql_finish(const AsyncResultPtr&) {}

void IViewExecutable::explain_like(Wrap wrap, const std::string& format, AsyncCallback callback) {
    if (!input_buffer()) return complete_later(life_, std::move(callback));
    auto connection = get_connection();
    auto statement = connection ? connection->statement() : nullptr;
    if (!statement) {
        g_critical("get_connection() != NULL");
        return complete_later(life_, std::move(callback));
    }
    start_run(std::nullopt,
              [statement, wrap, format](const std::string& piece) {
                  return wrap == Wrap::Explain ? statement->build_explain(piece, format)
                                               : statement->build_analyze(piece, format);
              },
              std::move(callback));
}

void IViewExecutable::execute_and_show(const std::string& statements, AsyncCallback callback) {
    start_run(statements, nullptr, std::move(callback));
}

namespace {

using Statements = std::shared_ptr<const std::vector<std::string>>;

// The statements of a text as they are sent, without the empty ones; with `wrap`, each statement's
// wrapped text cut again (the builders end each text with the delimiter, so the pieces join
// without a separator).
Statements statements_of(const std::string& text, const Sql::LexerOptions& lexing,
                         const std::function<std::string(const std::string&)>& wrap) {
    auto pieces = Sql::StatementSplitter::split(text, lexing);
    if (wrap) {
        std::string wrapped;
        for (const auto& piece : pieces)
            if (!StringHelper::strip(piece).empty()) wrapped += wrap(piece);
        pieces = Sql::StatementSplitter::split(wrapped, lexing);
    }
    std::erase_if(pieces, [](const std::string& piece) { return StringHelper::strip(piece).empty(); });
    return std::make_shared<const std::vector<std::string>>(std::move(pieces));
}

// Characters read per turn of the main loop: a few milliseconds' work.
constexpr int slice_chars = 256 * 1024;

// Reads a buffer's selection, or its whole text, a slice per turn of the main loop, so that
// megabytes of text never hold the window up; `done` gets the slices unless `life` ended first
// (kept apart: growing one string would copy all that was read each time it moves).
void read_in_slices(GtkTextBuffer* buffer, std::weak_ptr<void> life, std::function<void(std::vector<std::string>)> done) {
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end)) gtk_text_buffer_get_bounds(buffer, &start, &end);
    struct Reader {
        GtkTextBuffer* buffer;
        GtkTextMark* at;
        GtkTextMark* end;
        std::vector<std::string> parts;
        ~Reader() {
            gtk_text_buffer_delete_mark(buffer, at);
            gtk_text_buffer_delete_mark(buffer, end);
            g_object_unref(buffer);
        }
    };
    std::shared_ptr<Reader> reader(new Reader{GTK_TEXT_BUFFER(g_object_ref(buffer)),
                                              gtk_text_buffer_create_mark(buffer, nullptr, &start, TRUE),
                                              gtk_text_buffer_create_mark(buffer, nullptr, &end, FALSE), {}});
    auto step = [reader, life = std::move(life), done = std::move(done)]() -> bool {
        if (life.expired()) return false;
        GtkTextIter at, last, next;
        gtk_text_buffer_get_iter_at_mark(reader->buffer, &at, reader->at);
        gtk_text_buffer_get_iter_at_mark(reader->buffer, &last, reader->end);
        next = at;
        gtk_text_iter_forward_chars(&next, slice_chars);
        if (gtk_text_iter_compare(&next, &last) > 0) next = last;
        char* part = gtk_text_buffer_get_slice(reader->buffer, &at, &next, TRUE);
        reader->parts.emplace_back(part);
        g_free(part);
        if (gtk_text_iter_compare(&next, &last) >= 0) {
            done(std::move(reader->parts));
            return false;
        }
        gtk_text_buffer_move_mark(reader->buffer, reader->at, &next);
        return true;
    };
    // Just after drawing: an editor given megabytes lays its text out in the background, at an idle
    // priority above the default one, for as long as that takes (tens of seconds), and a slice at
    // the default idle priority would wait for all of it.
    if (step()) Glib::signal_idle().connect(step, GDK_PRIORITY_REDRAW + 1);
}

} // namespace

void IViewExecutable::start_run(std::optional<std::string> text, std::function<std::string(const std::string&)> wrap,
                                AsyncCallback callback) {
    auto connection = get_connection();
    if (!connection || !get_view_message() || !get_book_results() || !get_view_paned()) {
        g_critical("execute_and_show: the view lacks its connection, message view, notebook or paned");
        return complete_later(life_, std::move(callback));
    }
    // One run at a time: a second one would interleave its lines and tabs with the first.
    if (life_->running) return complete_later(life_, std::move(callback));

    // An editor (or selection) of blanks runs nothing, and says nothing is running.
    if (!text) {
        GtkTextBuffer* buffer = input_buffer();
        GtkTextIter from, to;
        if (buffer && !gtk_text_buffer_get_selection_bounds(buffer, &from, &to))
            gtk_text_buffer_get_bounds(buffer, &from, &to);
        constexpr auto blank = Helpers::guarded<[](gunichar c, gpointer) -> gboolean { return !g_unichar_isspace(c); }>;
        // The search looks at the character at its limit too: a hit there is outside the text.
        if (buffer && (gtk_text_iter_equal(&from, &to) ||
                       (g_unichar_isspace(gtk_text_iter_get_char(&from)) &&
                        (!gtk_text_iter_forward_find_char(&from, blank, nullptr, &to) ||
                         gtk_text_iter_compare(&from, &to) >= 0))))
            return complete_later(life_, std::move(callback));
    }

    auto run = std::make_shared<Run>();
    run->life = life_;
    run->connection = connection;
    run->callback = std::move(callback);

    set_running(true);
    Helpers::StyleHelper::update_cursor_with_standard(get_view_paned(), "wait");
    if (text) return split(run, {std::move(*text)}, false, std::move(wrap));
    // The editor's text (its selection when there is one), read a slice per turn of the loop.
    GtkTextBuffer* buffer = input_buffer();
    if (!buffer) return end_run(run);
    read_in_slices(buffer, life_, [run, wrap = std::move(wrap)](std::vector<std::string> read) mutable {
        split(run, std::move(read), true, std::move(wrap));
    });
}

void IViewExecutable::split(const std::shared_ptr<Run>& run, std::vector<std::string> parts, bool strip,
                            std::function<std::string(const std::string&)> wrap) {
    // A script of megabytes keeps the splitter busy for a noticeable time: it is cut on a worker.
    Verdane::Async::run<Statements>(
        run->connection,
        [parts = std::move(parts), strip, lexing = lexing_of(run->connection), wrap = std::move(wrap)]() mutable {
            std::string text;
            if (parts.size() == 1) {
                text = std::move(parts.front());
            } else {
                std::size_t size = 0;
                for (const auto& part : parts) size += part.size();
                text.reserve(size);
                for (auto& part : parts) text += part, std::string().swap(part);
            }
            return statements_of(strip ? StringHelper::strip(text) : text, lexing, wrap);
        },
        [run](const AsyncResultPtr& result) {
            auto* view = run->view();
            if (!view) return;
            try {
                run->statements = result->value<Statements>();
            } catch (const std::exception& e) {
                view->get_view_message()->append_colored_text(
                    LogLevel::RISKY, Glib::ustring::sprintf(_("Failed %d : %s"), 0, e.what()).raw());
                end_run(run);
                return;
            }
            next_statement(run);
        });
}

void IViewExecutable::execute_and_show_finish(const AsyncResultPtr&) {}

void IViewExecutable::next_statement(const std::shared_ptr<Run>& run) {
    auto* view = run->view();
    if (!view) return;
    while (run->next < run->statements->size()) {
        const std::string& statement = (*run->statements)[run->next];
        if (StringHelper::strip(statement).empty()) {
            ++run->next;
            continue;
        }
        view->get_view_message()->append_colored_text(LogLevel::PLAIN, "SQL: " + statement);
        run->started = std::chrono::steady_clock::now();
        run->connection->execute_async(statement, [run](const AsyncResultPtr& result) { statement_done(run, result); });
        return;
    }
    end_run(run);
}

void IViewExecutable::statement_done(const std::shared_ptr<Run>& run, const AsyncResultPtr& result) {
    auto* view = run->view();
    if (!view) return;
    const std::string& statement = (*run->statements)[run->next];
    auto* log = view->get_view_message();

    Verdane::Contracts::Database::IConnection::ExecuteResult outcome;
    try {
        outcome = run->connection->execute_finish(result);
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Tavrin::Error*>(&e);
        log->append_colored_text(LogLevel::RISKY,
                                 Glib::ustring::sprintf(_("Failed %d : %s"), error ? error->code() : 0, e.what()).raw());
        view->show_table_view_book(run->counter, std::string(), nullptr);
        end_run(run);
        return;
    }
    const std::string elapsed = elapsed_text(run->started);

    if (const auto* model = std::get_if<TableModelPtr>(&outcome); model && *model) {
        log->append_colored_text(
            LogLevel::PLAIN, Glib::ustring::sprintf(_("affected rows: %u, time cost: %s"),
                                                    static_cast<unsigned>((*model)->get_n_items()), elapsed)
                                 .raw());
        // A statement with neither rows nor columns has nothing to show.
        if ((*model)->get_n_items() > 0 || !(*model)->get_columns().empty()) {
            view->show_table_view_book(run->counter, statement, *model);
            ++run->counter;
        }
    } else if (const auto* value = std::get_if<Providers::Contract::ValueObjectPtr>(&outcome); value && *value) {
        log->append_colored_text(LogLevel::PLAIN, Glib::ustring::sprintf(_("affected rows: %s, time cost: %s"),
                                                                         (*value)->to_string(), elapsed)
                                                      .raw());
    }

    view->signal_command_executed_.emit(statement);
    ++run->next;
    next_statement(run); // a handler may have destroyed the view: next_statement looks again
}

void IViewExecutable::end_run(const std::shared_ptr<Run>& run) {
    auto* view = run->view();
    if (!view) return;
    if (auto* paned = view->get_view_paned()) Helpers::StyleHelper::update_cursor_with_standard(paned, "default");
    view->set_running(false);
    if (run->callback && run->view()) run->callback(std::make_shared<AsyncResult>(nullptr));
}

void IViewExecutable::show_table_view_book(int index, const std::string& sql, const TableModelPtr& model) {
    auto* book = get_book_results();
    auto* paned = get_view_paned();
    if (!book || !paned) {
        g_critical("show_table_view_book: get_book_results() != NULL && get_view_paned() != NULL");
        return;
    }
    int page = book->get_current_page();
    if (model) page = fill_or_build_table(index, sql, model);
    if (book->get_n_pages() < 1) return;
    if (auto* output = paned->get_end_child()) output->set_visible(true);
    book->set_show_tabs(book->get_n_pages() > 1);
    book->grab_focus();
    book->set_current_page(page);
}

int IViewExecutable::fill_or_build_table(int index, const std::string& sql, const TableModelPtr& model) {
    auto* book = get_book_results();
    if (!book || !model) {
        g_critical("fill_or_build_table: get_book_results() != NULL && model != NULL");
        return -1;
    }
    // Exact case at the very first character, as the explain builders write it.
    const std::string title = Glib::ustring::sprintf(sql.rfind("EXPLAIN", 0) == 0 ? _("Explain %d") : _("Result %d"), index);

    if (index >= 0 && index < book->get_n_pages()) {
        Gtk::Widget* page = book->get_nth_page(index);
        if (auto* grid = dynamic_cast<DataGrid::DataGridView*>(page)) {
            grid->load(model);
            if (auto* bar = dynamic_cast<Widgets::BookTitleBar*>(book->get_tab_label(*page))) bar->set_text(title);
            grid->set_visible(true);
            return index;
        }
        // Not one of our result tabs: leave it alone and add a tab.
    }

    auto* sheet = dynamic_cast<Objects::Worksheet*>(this);
    auto settings = sheet ? sheet->get_setting() : nullptr;
    auto* grid = DataGrid::DataGridView::create();
    grid->initialize(settings, false);
    grid->get_toolbar().set_style(Widgets::Toolbar::preferred_style(settings));
    grid->load(model);
    auto* bar = Widgets::BookTitleBar::create(book, grid, "tavrin-object-result", title);
    const int page = book->append_page(*grid, *bar);
    book->set_tab_reorderable(*grid, false);
    grid->set_visible(true);
    return page;
}

} // namespace Tavrin::Contracts
