/*
 * Shows the progress of a run in a tool window and keeps the window's controls in step with it. A
 * timer on the main loop copies counters and queued lines out of the shared record under its
 * mutex, then updates the widgets. On the tick that finds the run finished, the timer is dropped
 * and a signal makes the window enable its controls again. Whether a run is going on is read from
 * that timer alone.
 */
#include "application/Tools/ToolWindow.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "services/Tools/ExecutorRunHost.hpp"
#include "core/Helpers/DateTimeHelper.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>
#include <adwaita.h>

#include <deque>

namespace Tavrin::Tools {

using Verdane::Contracts::ThreadProgressPtr;
using Verdane::Helpers::DateTimeHelper;

RunMonitor::RunMonitor(Gtk::Window& window, const Glib::RefPtr<Gtk::Builder>& builder) : window_(window) {
    summary_ = builder->get_widget<Gtk::Label>("label_summary");
    bar_ = builder->get_widget<Gtk::ProgressBar>("widget_progress");
    messages_ = Gtk::Builder::get_widget_derived<Editor::CodeView>(builder, "editor_message");
    GtkTextView* log = GTK_TEXT_VIEW(messages_->get_editor());
    gtk_text_view_set_editable(log, FALSE);
    gtk_text_view_set_cursor_visible(log, FALSE);
    gtk_text_view_set_wrap_mode(log, GTK_WRAP_WORD_CHAR);
    // A log is never edited: keeping every appended line in an undo history would only cost memory.
    gtk_text_buffer_set_enable_undo(GTK_TEXT_BUFFER(messages_->get_buffer()), FALSE);
    show_summary(0, 0, 0, 0);
}

// The timer calls tick() through a bare pointer to this object, so it has to end before the
// members go.
RunMonitor::~RunMonitor() { timer_.disconnect(); }

void RunMonitor::watch(ThreadProgressPtr progress) {
    // Dropping the old timer first keeps one timer per monitor; a null record then leaves the
    // monitor idle, with is_running() false.
    timer_.disconnect();
    progress_ = std::move(progress);
    if (!progress_) return;
    timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &RunMonitor::tick), 100);
}

void RunMonitor::launch(const ThreadProgressPtr& progress, const std::function<void()>& begin) {
    try {
        begin();
    } catch (const std::exception& e) {
        // A failed start is reported like a finished run: the first tick, about 100 ms later,
        // shows this line and emits signal_finished_. Exceptions not derived from std::exception
        // pass through, and watch() is not reached.
        std::lock_guard lock(progress->mutex);
        progress->messages.push_back(message_line(e.what()));
        progress->finished = true;
    }
    watch(progress);
}

bool RunMonitor::tick() {
    if (!progress_) return false;
    std::uint64_t total, processed, error;
    std::int64_t elapsed;
    bool finished;
    std::deque<std::string> lines;
    {
        // The finished flag and the queue are read under one lock, so lines queued before the flag
        // was set still appear on the last tick. The widgets are updated after the lock is
        // released, so drawing does not hold up the worker.
        std::lock_guard lock(progress_->mutex);
        total = progress_->total;
        processed = progress_->processed;
        error = progress_->error;
        elapsed = progress_->elapsed;
        finished = progress_->finished;
        lines.swap(progress_->messages); // every queued line, so the queue never outgrows one tick
    }
    show_summary(total, processed, error, elapsed);
    bar_->pulse();
    for (const auto& line : lines) append(line + "\n");
    if (!finished) return true;

    // Empty the connection first: the handlers below ask is_running().
    timer_ = sigc::connection();
    // Setting a fraction also takes the bar out of the activity mode that pulse() put it in.
    bar_->set_fraction(0.0);
    Helpers::StyleHelper::update_cursor_with_standard(&window_, "default");
    signal_finished_.emit();
    return false;
}

void RunMonitor::show_summary(std::uint64_t total, std::uint64_t processed, std::uint64_t error, std::int64_t elapsed) {
    const std::string span = DateTimeHelper::format_time_span(elapsed);
    // Only the arguments are escaped; the bold tags of the format stay markup. Counters are
    // left-aligned and padded to twelve characters, so 42 is followed by ten spaces.
    char* text = g_markup_printf_escaped(
        _("Total: <b>%-12llu</b> Processed: <b>%-12llu</b> Error: <b>%-12llu</b> Time: <b>%s</b>"),
        static_cast<unsigned long long>(total), static_cast<unsigned long long>(processed),
        static_cast<unsigned long long>(error), span.c_str());
    summary_->set_markup(text);
    g_free(text);
}

void RunMonitor::set_text(const std::string& text) { messages_->set_text(text); }

void RunMonitor::append(const std::string& text) { messages_->append(text); }

std::string RunMonitor::get_text() const {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(messages_->get_buffer());
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out(text);
    g_free(text);
    return out;
}

ToolWindow::ToolWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject), monitor_(*this, builder) {
    expander_ = ADW_EXPANDER_ROW(builder->get_object("expander_parameters")->gobj());
    filepath_ = ADW_ENTRY_ROW(builder->get_object("entry_row_filepath")->gobj());
    options_ = builder->get_widget<Gtk::Widget>("options");
    start_ = builder->get_widget<Gtk::Button>("button_start");

    g_signal_connect_swapped(filepath_, "changed", G_CALLBACK(Helpers::guarded<[](ToolWindow* self) { self->file_changed(); }>), this);
    connections_.push_back(builder->get_widget<Gtk::Button>("button_close")->signal_clicked().connect(
        [this] { close(); }));
    connections_.push_back(start_->signal_clicked().connect([this] { start(); }));
    connections_.push_back(monitor_.signal_finished().connect([this] { update_sensitivity(); }));
    connections_.push_back(builder->get_widget<Gtk::Button>("button_filepath")->signal_clicked().connect(
        [this] { file_button_clicked(); }));

}

ToolWindow::~ToolWindow() {
    for (auto& c : connections_) c.disconnect();
    // The derived part of the window is already gone here, so a late "changed" would reach the
    // pure virtual file_changed().
    g_signal_handlers_disconnect_by_data(filepath_, this);
}

std::string ToolWindow::get_filepath() const { return gtk_editable_get_text(GTK_EDITABLE(filepath_)); }

void ToolWindow::set_filepath(const std::string& path) { gtk_editable_set_text(GTK_EDITABLE(filepath_), path.c_str()); }

void ToolWindow::update_sensitivity() {
    const bool running = monitor_.is_running();
    // At the end of a run this is reached through signal_finished(), after tick() has emptied its
    // timer, so `running` is already false.
    start_->set_sensitive(!running && can_start());
    options_->set_sensitive(!running);
    if (!running) Helpers::StyleHelper::update_cursor_with_standard(this, "default");
}

void ToolWindow::show_no_connection() {
    monitor_.set_text(_("No connection: open a database and choose an object first.\n"));
}

void ToolWindow::ask_for_file(bool save, const std::string& fallback) {
    // Without a connection or server the fallback is used. An initial database "sales" proposes
    // "sales.sql"; with both names empty, no name is proposed.
    std::string initial = connection_ && connection_->get_server() ? connection_->get_server()->get_initial() : "";
    if (initial.empty()) initial = fallback;
    ask_for_file_named(save, initial.empty() ? "" : initial + ".sql");
}

void ToolWindow::ask_for_file_named(bool save, const std::string& proposed_name) {
    // The chosen path goes into the entry, whose "changed" signal then calls file_changed(), as it
    // does for a typed path.
    choose_file(*this, save, save ? _("Save file") : _("Open file"), save ? _("_Save") : _("_Open"), proposed_name,
                chooser_, [this](const std::string& path) { set_filepath(path); });
}

} // namespace Tavrin::Tools
