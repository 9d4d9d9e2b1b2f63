#include "application/Assistants/Export/ProcessPages.hpp"

#include "application/Assistants/Export/ExportAssistant.hpp"
#include "application/Assistants/Export/SelectionPages.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Widgets/PlainTextView.hpp"
#include "core/Foundation/Async.hpp"
#include "services/Tools/ExecutorRunHost.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>

#include <filesystem>

namespace Tavrin::Assistants::Export {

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

ProcessPage::ProcessPage(ExportAssistant& assistant) : BasePage(assistant), wizard_(assistant) {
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
    progress_ = Verdane::Contracts::ThreadProgress::create();
}

ProcessPage::~ProcessPage() {
    delay_.disconnect();
    timer_.disconnect();
    // A page destroyed some other way than through the wizard's closing still stops its run.
    if (running_) token_.cancel();
}

void ProcessPage::initialize() {
    state_ = PageState::Initialized;
    append_log(_("The export starts in a few seconds."));
    delay_ = Glib::signal_timeout().connect(
        [this] {
            delay_ = sigc::connection();
            check_targets();
            return false;
        },
        start_delay_ms);
}

void ProcessPage::start_now() {
    if (started_) return;
    if (!get_is_initialized()) state_ = PageState::Initialized;
    delay_.disconnect();
    check_targets();
}

void ProcessPage::closing() {
    delay_.disconnect();
    timer_.disconnect();
    token_.cancel();
}

std::vector<Tools::ExportItem> ProcessPage::collect() const {
    std::vector<Tools::ExportItem> items;
    for (const auto& [name, file] : wizard_.get_tables_page().get_chosen())
        items.push_back({name, file, wizard_.get_columns_page().get_columns(name)});
    return items;
}

void ProcessPage::append_log(const std::string& line) {
    auto buffer = log_->get_buffer();
    buffer->insert(buffer->end(), Tools::message_line(line) + "\n");
    auto end = buffer->create_mark(buffer->end());
    log_->get_view().scroll_to(end);
    buffer->delete_mark(end);
}

std::string ProcessPage::get_log() const { return log_->get_buffer()->get_text(); }
double ProcessPage::get_fraction() const { return bar_->get_fraction(); }

void ProcessPage::check_targets() {
    if (started_) return;
    started_ = true;
    auto items = collect();
    if (items.empty()) {
        finish({});
        return;
    }
    wizard_.set_cursor("wait");
    std::vector<std::string> files;
    for (const auto& item : items) files.push_back(item.file);
    std::weak_ptr<int> alive = alive_;
    // Looking at the disk is no work for the main loop.
    Verdane::Async::run<std::vector<std::string>>(
        std::make_shared<int>(0),
        [files] {
            std::vector<std::string> existing;
            for (const auto& file : files) {
                std::error_code ec;
                if (std::filesystem::exists(file, ec)) existing.push_back(file);
            }
            return existing;
        },
        [this, alive, items](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            const auto existing = result->failed() ? std::vector<std::string>() : result->value<std::vector<std::string>>();
            if (existing.empty()) {
                run(items);
                return;
            }
            std::string files;
            for (const auto& file : existing) {
                if (!files.empty()) files += '\n';
                files += file;
            }
            Dialogs::MessageBox::ask_confirm(
                this, _("Replace the files that exist already?"), files, {_("Cancel"), _("Replace")}, [this, alive, items](const Verdane::AsyncResultPtr& answer) {
                    if (alive.expired()) return;
                    if (Dialogs::MessageBox::ask_confirm_finish(answer) == 1) {
                        run(items);
                        return;
                    }
                    std::vector<Tools::ExportOutcome> outcomes;
                    for (const auto& item : items)
                        outcomes.push_back({item.name, item.file, false, _("cancelled: the existing file was kept"), 0});
                    append_log(_("The export was cancelled."));
                    finish(outcomes);
                });
        });
}

void ProcessPage::run(std::vector<Tools::ExportItem> items) {
    std::weak_ptr<int> alive = alive_;
    wizard_.with_session([this, alive, items = std::move(items)](const ExportAssistant::IConnectionPtr& session,
                                                                   const std::string& error) mutable {
        if (alive.expired()) return;
        if (!session) {
            std::vector<Tools::ExportOutcome> outcomes;
            for (const auto& item : items) outcomes.push_back({item.name, item.file, false, error, 0});
            append_log(error);
            finish(outcomes);
            return;
        }
        Tools::ExportRunHost::Options options;
        const auto& wizard_options = wizard_.get_options();
        options.options = wizard_options;
        auto get = [&](const char* key) {
            auto it = wizard_options.find(key);
            return it == wizard_options.end() ? std::string() : it->second;
        };
        options.database = get("DATABASE");
        options.schema = get("SCHEMA");
        options.format = get("FORMAT");
        options.objects = std::move(items);
        host_ = Tools::ExportRunHost::create(std::move(options), wizard_.take_session(), progress_);
        running_ = true;
        host_->start(token_);
        timer_ = Glib::signal_timeout().connect([this] { return tick(); }, 100);
    });
}

bool ProcessPage::tick() {
    std::vector<std::string> lines;
    bool done = false;
    double fraction = 0;
    {
        std::lock_guard guard(progress_->mutex);
        lines.assign(progress_->messages.begin(), progress_->messages.end());
        progress_->messages.clear();
        done = progress_->finished;
        if (progress_->total) fraction = static_cast<double>(progress_->processed) / static_cast<double>(progress_->total);
    }
    auto buffer = log_->get_buffer();
    for (const auto& line : lines) buffer->insert(buffer->end(), line + "\n");
    if (!lines.empty()) {
        auto end = buffer->create_mark(buffer->end());
        log_->get_view().scroll_to(end);
        buffer->delete_mark(end);
    }
    bar_->set_fraction(fraction);
    if (!done) return true;
    timer_ = sigc::connection();
    running_ = false;
    finish(host_->outcomes());
    return false;
}

void ProcessPage::finish(std::vector<Tools::ExportOutcome> outcomes) {
    outcomes_ = std::move(outcomes);
    std::size_t done = 0;
    for (const auto& o : outcomes_) done += o.done ? 1 : 0;
    gchar* line = g_strdup_printf(_("The export ended: %zu of %zu objects exported."), done, outcomes_.size());
    append_log(line);
    g_free(line);
    wizard_.get_options()["SUMMARY"] = Tools::ExportRunHost::summary_text(outcomes_);
    bar_->set_fraction(1);
    wizard_.set_cursor("default");
    finished_ = true;
    state_ = PageState::Completed;
}

SummaryPage::SummaryPage(Assistant& assistant) : BasePage(assistant) {
    title_ = _("Process summary");
    label_ = Gtk::make_managed<Gtk::Label>();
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
    label_->set_text(text.empty() ? std::string(_("Nothing was exported.")) : text);
    state_ = PageState::Completed;
}

std::string SummaryPage::get_text() const { return label_->get_text(); }

} // namespace Tavrin::Assistants::Export
