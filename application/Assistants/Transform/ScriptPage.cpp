/*
 * Has the wizard's job generate its script on a worker, shows the statements in a view that can't
 * be edited, and hands the same statements back to the job. regenerate() starts a request and
 * finished() takes its result, on success as on failure. They share generation_, which reset() and
 * closing() raise as well, so a result whose number is no longer current is dropped. The page
 * becomes Completed in finished() alone, after the statements reached both the view and the job.
 */
#include "application/Assistants/Transform/ScriptPage.hpp"

#include "application/Assistants/Transform/ProfileButtons.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/spinner.h>
#include <gtkmm/textview.h>

namespace Tavrin::Assistants::Transform {

namespace {

// Null when the wizard has no transformer or has one that is not an ISynchronize, so every caller
// tests the result.
std::shared_ptr<Verdane::Transform::ISynchronize> synchronizer_of(TransformAssistant& wizard) {
    return std::dynamic_pointer_cast<Verdane::Transform::ISynchronize>(wizard.get_transformer());
}

} // namespace

std::string ScriptPage::script_text(const std::vector<std::string>& statements) {
    std::string text;
    for (const auto& statement : statements) {
        text += statement;
        text += '\n';
    }
    return text;
}

ScriptPage::ScriptPage(TransformAssistant& wizard) : BasePage(wizard), wizard_(wizard) {
    title_ = _("Deployment script");
    auto builder = Widgets::tool_builder("/app/ui/Assistants/Transform/script.ui");
    append(*builder->get_widget<Gtk::Box>("script_page"));
    view_ = Gtk::Builder::get_widget_derived<Editor::CodeView>(builder, "editor");
    if (const auto& setting = wizard_.get_setting(); setting && setting->get_editor())
        view_->initialize(setting->get_editor());
    // For review only: what runs is what was generated.
    view_->get_text_view().set_editable(false);
    Helpers::name_widget(GTK_WIDGET(view_->get_editor()), _("Deployment script"));
    spinner_ = builder->get_widget<Gtk::Spinner>("spinner");
    append_profile_buttons(*builder->get_widget<Gtk::Box>("toolbar"), wizard_);
    // A profile names other objects: the script follows once the page was reached.
    wizard_.signal_changed().connect([this] {
        if (!closed_ && get_is_initialized()) regenerate();
    });
}

// Expires the weak pointers held by callbacks still under way: they return before touching the
// page.
ScriptPage::~ScriptPage() { alive_.reset(); }

void ScriptPage::initialize() { state_ = PageState::Initialized; }

void ScriptPage::shown() { regenerate(); }

void ScriptPage::closing() {
    closed_ = true;
    ++generation_;
}

void ScriptPage::reset() {
    // A worker still running now fails the test in finished(), which returns before it stops the
    // spinner. That is why busy_ and the spinner are put back here.
    ++generation_;
    busy_ = false;
    spinner_->stop();
    spinner_->set_visible(false);
    statements_.clear();
    last_error_.clear();
    view_->set_text("");
    if (auto job = synchronizer_of(wizard_)) job->clear_script();
    state_ = PageState::Original;
}

void ScriptPage::regenerate() {
    auto job = synchronizer_of(wizard_);
    if (!job || closed_) return;
    // Two quick calls take, say, 1 and 2: the result of 1 is ignored whenever it arrives, and the
    // page stays busy until 2 is in.
    const unsigned generation = ++generation_;
    // Until the new script is shown, neither the old one nor Next stands.
    job->clear_script();
    // Only Completed is lowered; a page that is still Original stays so.
    if (state_ == PageState::Completed) state_ = PageState::Initialized;
    busy_ = true;
    spinner_->set_visible(true);
    spinner_->start();
    std::weak_ptr<int> alive = alive_;
    // The worker's lambda owns a share of the job, so the job lives until generate() returns, even
    // if the page goes first.
    Verdane::Async::run<std::vector<std::string>>(
        std::make_shared<int>(0), [job] { return job->generate(); },
        [this, alive, generation](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            try {
                const auto statements = result->value<std::vector<std::string>>();
                finished(generation, &statements, {});
            } catch (const std::exception& e) {
                finished(generation, nullptr, e.what());
            }
        },
        wizard_.get_token());
}

void ScriptPage::finished(unsigned generation, const std::vector<std::string>* statements, const std::string& error) {
    // Returns with busy_ untouched, because the spinner may by now belong to a newer request.
    if (generation != generation_ || closed_) return;
    busy_ = false;
    spinner_->stop();
    spinner_->set_visible(false);
    // Null means failure. An empty list is a success with an empty script.
    if (!statements) {
        last_error_ = error;
        Verdane::Foundation::LoggingService::error("", "%s", error);
        Dialogs::MessageBox::error(this, error);
        return;
    }
    last_error_.clear();
    statements_ = *statements;
    view_->set_text(script_text(statements_));
    if (auto job = synchronizer_of(wizard_)) job->set_script(statements_);
    state_ = PageState::Completed;
}

std::string ScriptPage::get_text() const { return text_of(*view_); }

std::string ScriptPage::text_of(const Editor::CodeView& view) {
    GtkTextIter start, end;
    auto* buffer = GTK_TEXT_BUFFER(view.get_buffer());
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // The buffer returns a newly allocated copy, so it is freed once the string has taken its
    // bytes. TRUE includes hidden text too.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out = text;
    g_free(text);
    return out;
}

} // namespace Tavrin::Assistants::Transform
