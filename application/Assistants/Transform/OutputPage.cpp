/*
 * Runs the wizard's transformer on a worker thread and shows its progress without blocking the
 * window. start() hands the shared progress object to the job, spawns the thread and starts a
 * timer; tick() then copies the counters and takes the queued lines under that object's mutex, and
 * draws them afterwards. The progress object is where the two threads meet, so the widgets are
 * touched from the timer and not from the thread's function. finish() is the common end, for a run
 * that ended as well as for one that could not begin.
 */
#include "application/Assistants/Transform/OutputPage.hpp"

#include "Providers/Contract/Threads.hpp"
#include "application/Assistants/Transform/ProfileButtons.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Widgets/Toolbar.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <cinttypes>
#include <deque>

namespace Tavrin::Assistants::Transform {

// There is no day field, so the hours simply grow past two digits after 99. For 3725000000 the
// division gives 1 hour, the 125000000 left over gives 2 minutes and the remainder by a minute
// gives 5 seconds: "01:02:05". A negative time counts as zero.
std::string OutputPage::time_span(std::int64_t elapsed_us) {
    if (elapsed_us < 0) elapsed_us = 0;
    const long long hours = elapsed_us / 3600000000LL;
    const long long minutes = elapsed_us % 3600000000LL / 60000000LL;
    const long long seconds = elapsed_us % 60000000LL / 1000000LL;
    gchar* text = g_strdup_printf("%02lli:%02lli:%02lli", hours, minutes, seconds);
    std::string out = text;
    g_free(text);
    return out;
}

// The result is markup, so it belongs in set_markup(). Each counter is padded on the right to 12
// characters. A translation must keep all four conversions, as they have to fit the arguments
// passed here.
std::string OutputPage::summary_text(std::uint64_t total, std::uint64_t processed, std::uint64_t error,
                                     std::int64_t elapsed_us) {
    gchar* text = g_strdup_printf(
        _("Total: <b>%-12" G_GUINT64_FORMAT "</b> Processed: <b>%-12" G_GUINT64_FORMAT "</b> Error: <b>%-12" G_GUINT64_FORMAT
          "</b> Time: <b>%s</b>"),
        static_cast<guint64>(total), static_cast<guint64>(processed), static_cast<guint64>(error),
        time_span(elapsed_us).c_str());
    std::string out = text;
    g_free(text);
    return out;
}

OutputPage::OutputPage(TransformAssistant& wizard) : BasePage(wizard), wizard_(wizard) {
    title_ = _("Message output");
    progress_ = Verdane::Contracts::ThreadProgress::create();

    auto* head = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
    auto* row = ADW_ACTION_ROW(adw_action_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), _("Summary"));
    adw_action_row_set_icon_name(row, "dialog-information-symbolic");
    summary_ = Gtk::make_managed<Gtk::Label>();
    summary_->set_use_markup(true);
    summary_->set_halign(Gtk::Align::END);
    summary_->set_selectable(true);
    adw_action_row_add_suffix(row, GTK_WIDGET(summary_->gobj()));
    adw_preferences_group_add(head, GTK_WIDGET(row));
    bar_ = Gtk::make_managed<Gtk::ProgressBar>();
    bar_->set_valign(Gtk::Align::CENTER);
    bar_->set_pulse_step(0.05);
    bar_->set_margin_top(10);
    bar_->set_margin_bottom(10);
    Helpers::name_widget(GTK_WIDGET(bar_->gobj()), _("Progress"));
    auto* bar_row = ADW_PREFERENCES_ROW(adw_preferences_row_new());
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(bar_row), GTK_WIDGET(bar_->gobj()));
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(bar_row), FALSE);
    adw_preferences_group_add(head, GTK_WIDGET(bar_row));
    append(*Glib::wrap(GTK_WIDGET(head)));

    auto* messages = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
    adw_preferences_group_set_title(messages, _("Message"));
    gtk_widget_set_vexpand(GTK_WIDGET(messages), TRUE);
    view_ = Gtk::make_managed<Gtk::TextView>();
    view_->set_editable(false);
    view_->set_monospace(true);
    view_->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    Helpers::name_widget(GTK_WIDGET(view_->gobj()), _("Message"));
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_has_frame(true);
    scroll->set_vexpand(true);
    scroll->set_hexpand(true);
    scroll->set_child(*view_);
    adw_preferences_group_add(messages, GTK_WIDGET(scroll->gobj()));
    append(*Glib::wrap(GTK_WIDGET(messages)));

    auto* toolbar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    toolbar->add_css_class("toolbar");
    append_profile_buttons(*toolbar, wizard_);
    append(*toolbar);
}

// Both callbacks capture this, so neither may fire once the page is gone.
OutputPage::~OutputPage() {
    start_.cancel();
    timer_.disconnect();
}

// Only arms the delayed start; the job itself begins in start(). The page counts as Completed from
// here on, before anything has run.
void OutputPage::initialize() {
    summary_->set_markup(summary_text(0, 0, 0, 0));
    start_.arm();
    state_ = PageState::Completed;
}

void OutputPage::closing() {
    // Closed within the delay: nothing starts. A running job was cancelled by the wizard.
    start_.cancel();
    timer_.disconnect();
}

// When the page was never initialized, this does the preparation of initialize() itself, but
// without arming the delay.
void OutputPage::start_now() {
    if (!get_is_initialized()) {
        summary_->set_markup(summary_text(0, 0, 0, 0));
        state_ = PageState::Completed;
    }
    start_.now();
}

void OutputPage::start() {
    auto job = wizard_.get_transformer();
    if (!job) {
        finish(_("This kind of transformation cannot run yet."));
        return;
    }
    // Checked before set_running(), so a run that cannot begin never marks the wizard as running.
    if (!job->get_server_source() || !job->get_server_target()) {
        finish(_("The run needs an open source and target connection."));
        return;
    }
    wizard_.set_cursor("wait");
    wizard_.set_running();
    // Must come before the spawn, so that the job has its progress object from its first step.
    job->set_progress(progress_);
    // The thread keeps the job, and the job its connections, for the whole run.
    Threads::spawn("Transformer", [job] { job->handle(); }, wizard_.get_token());
    timer_ = Glib::signal_timeout().connect([this] { return tick(); }, tick_ms);
}

bool OutputPage::tick() {
    std::deque<std::string> lines;
    bool finished = false;
    std::uint64_t total = 0, processed = 0, errors = 0;
    std::int64_t elapsed = 0;
    {
        // The lines and the finished flag are read under one lock: when the flag is seen, the swap
        // has also taken every line queued before it. The swap leaves an empty queue behind and
        // keeps the lock short, as all drawing happens after it is released.
        std::lock_guard guard(progress_->mutex);
        total = progress_->total;
        processed = progress_->processed;
        errors = progress_->error;
        elapsed = progress_->elapsed;
        lines.swap(progress_->messages);
        finished = progress_->finished;
    }
    summary_->set_markup(summary_text(total, processed, errors, elapsed));
    bar_->pulse();
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    if (!text.empty()) add_text(text);
    if (!finished) return true;
    // Returning false below removes the timeout, so the handle to it is dropped here.
    timer_ = sigc::connection();
    std::string last;
    // Cancellation is tested first: a stopped job also reports finished, and its counters would
    // read like a normal end.
    if (wizard_.get_token().is_cancelled()) {
        last = _("The run was stopped.");
    } else {
        gchar* line = g_strdup_printf(_("The run ended: %" G_GUINT64_FORMAT " of %" G_GUINT64_FORMAT
                                        " steps done, %" G_GUINT64_FORMAT " failed."),
                                      static_cast<guint64>(processed), static_cast<guint64>(total),
                                      static_cast<guint64>(errors));
        last = line;
        g_free(line);
    }
    finish(last);
    return false;
}

void OutputPage::add_text(const std::string& text) {
    auto buffer = view_->get_buffer();
    buffer->insert(buffer->end(), text);
    // The mark is only needed as a scroll target. Deleting it keeps marks from piling up in the
    // buffer with each tick that brings text.
    auto end = buffer->create_mark(buffer->end());
    view_->scroll_to(end);
    buffer->delete_mark(end);
}

// Also called by start() when nothing could run, so done_ means that no more output will come, not
// that the job succeeded.
void OutputPage::finish(const std::string& line) {
    add_text(line + "\n");
    // A pulse left where it stopped looks like work still going on.
    bar_->set_fraction(wizard_.get_token().is_cancelled() ? 0.0 : 1.0);
    wizard_.set_cursor("default");
    done_ = true;
}

// Returns the label's source text, with its markup tags still in it.
std::string OutputPage::get_summary() const { return summary_->get_label(); }
std::string OutputPage::get_messages() const { return view_->get_buffer()->get_text(); }

} // namespace Tavrin::Assistants::Transform
