/*
 * Runs a wizard's long work from the main loop and then shows its result as text. initialize()
 * arms the delayed start, whose callback is begin(); a subclass starts its work there and hands
 * two callbacks to follow(), whose 100 ms timer moves messages from the progress record into the
 * log and the fraction into the bar. Once the record says finished, tick() stops the timer and
 * calls the stored done callback. The record's mutex guards what the page shares with the run.
 * SummaryPage reads the "SUMMARY" option when it is initialized, so the run must have stored it by
 * then.
 */
#include "application/Assistants/RunPages.hpp"

#include "application/Helpers/AccessibleNames.hpp"
#include "application/Widgets/PlainTextView.hpp"
#include "services/Tools/ExecutorRunHost.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>

namespace Tavrin::Assistants {

namespace {

// A heading above a block of the page.
Gtk::Box* block(Gtk::Box& page, const char* heading, Gtk::Widget& body) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    auto* label = Gtk::make_managed<Gtk::Label>(heading);
    label->set_halign(Gtk::Align::START);
    label->add_css_class("heading");
    box->append(*label);
    box->append(body);
    page.append(*box);
    return box;
}

} // namespace

RunPage::RunPage(Assistant& assistant, std::string waiting) : BasePage(assistant), waiting_(std::move(waiting)) {
    title_ = _("Process progress");
    set_margin_top(6);
    set_margin_bottom(6);
    set_spacing(12);
    bar_ = Gtk::make_managed<Gtk::ProgressBar>();
    bar_->set_fraction(0);
    bar_->set_show_text(true);
    Helpers::name_widget(GTK_WIDGET(bar_->gobj()), _("Data process progress"));
    block(*this, _("Data process progress"), *bar_);
    log_ = Gtk::make_managed<Widgets::PlainTextView>();
    log_->get_view().set_editable(false);
    log_->get_view().set_cursor_visible(false);
    Helpers::name_widget(GTK_WIDGET(log_->get_view().gobj()), _("Data process log"));
    log_->set_vexpand(true);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_has_frame(true);
    scroll->set_vexpand(true);
    scroll->set_child(*log_);
    block(*this, _("Data process log"), *scroll)->set_vexpand(true);
}

// The start and the timer both call back into this object, so they are stopped before its members
// go.
RunPage::~RunPage() {
    start_.cancel();
    timer_.disconnect();
    // A page destroyed some other way than through the wizard's closing still stops its run.
    if (running_) token_.cancel();
}

void RunPage::initialize() {
    state_ = PageState::Initialized;
    append_log(waiting_);
    start_.arm();
}

// A page started this way before its first show skips initialize(), so its log does not get the
// waiting line.
void RunPage::start_now() {
    if (!get_is_initialized()) state_ = PageState::Initialized;
    start_.now();
}

// Unlike the destructor, this cancels the token even when follow() was never called.
void RunPage::closing() {
    start_.cancel();
    timer_.disconnect();
    token_.cancel();
}

// Both callbacks must be callable: tick() invokes them without testing for empty.
void RunPage::follow(std::function<double()> fraction, std::function<void()> done) {
    fraction_ = std::move(fraction);
    done_ = std::move(done);
    running_ = true;
    timer_ = Glib::signal_timeout().connect([this] { return tick(); }, 100);
}

bool RunPage::tick() {
    std::vector<std::string> lines;
    bool done = false;
    {
        // Lines and flag are read under one lock, so a line added before the flag was set is
        // logged before done_() runs. The lock ends before the widgets are touched, so drawing
        // does not hold up the run.
        std::lock_guard guard(progress_->mutex);
        lines.assign(progress_->messages.begin(), progress_->messages.end());
        progress_->messages.clear();
        done = progress_->finished;
    }
    append_lines(lines);
    set_fraction(fraction_());
    if (!done) return true;
    // running_ is cleared first, so done_() already sees is_running() as false.
    timer_ = sigc::connection();
    running_ = false;
    done_();
    return false;
}

// tick() does not call this, so the subclass decides whether the end of a run completes the page.
void RunPage::finished() {
    set_fraction(1);
    assistant_.set_cursor("default");
    finished_ = true;
    state_ = PageState::Completed;
}

void RunPage::append_log(const std::string& line) { append_lines({Tools::message_line(line)}); }

void RunPage::append_lines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    auto buffer = log_->get_buffer();
    for (const auto& line : lines) buffer->insert(buffer->end(), line + "\n");
    // The mark is temporary; without the deletion each batch of lines would leave one in the
    // buffer.
    auto end = buffer->create_mark(buffer->end());
    log_->get_view().scroll_to(end);
    buffer->delete_mark(end);
}

std::string RunPage::get_log() const { return log_->get_buffer()->get_text(); }
double RunPage::get_fraction() const { return bar_->get_fraction(); }
void RunPage::set_fraction(double fraction) { bar_->set_fraction(fraction); }

SummaryPage::SummaryPage(Assistant& assistant, std::string empty) : BasePage(assistant), empty_(std::move(empty)) {
    title_ = _("Process summary");
    label_ = Gtk::make_managed<Gtk::Label>();
    // The summary may hold characters such as & that markup would not take literally.
    label_->set_use_markup(false);
    label_->set_selectable(true);
    label_->set_wrap(true);
    label_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label_->set_justify(Gtk::Justification::CENTER);
    label_->set_valign(Gtk::Align::CENTER);
    label_->set_vexpand(true);
    append(*label_);
}

void SummaryPage::initialize() {
    const auto& options = assistant_.get_options();
    const auto it = options.find("SUMMARY");
    const std::string text = it == options.end() ? std::string() : it->second;
    // A missing key and an empty value both show the fallback text.
    label_->set_text(text.empty() ? empty_ : text);
    state_ = PageState::Completed;
}

std::string SummaryPage::get_text() const { return label_->get_text(); }

} // namespace Tavrin::Assistants
