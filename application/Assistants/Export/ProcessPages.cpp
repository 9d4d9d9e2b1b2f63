/*
 * Carries out the export that the earlier pages describe. begin() gathers the objects, lets a
 * worker look for files that exist and asks once if there are some; run() then gets a session,
 * starts an ExportRunHost and follows it to its end. An empty list, a refusal, a missing session
 * and an ended run all lead to finish(), which stores the outcomes and the summary. The callbacks
 * of the file check, the question and the session request test alive_ first, since the page may be
 * gone by then.
 */
#include "application/Assistants/Export/ProcessPages.hpp"

#include "application/Assistants/Export/ExportAssistant.hpp"
#include "application/Assistants/Export/SelectionPages.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "core/Foundation/Async.hpp"
#include "services/Tools/ExecutorRunHost.hpp"

#include <glib/gi18n-lib.h>

#include <filesystem>

namespace Tavrin::Assistants::Export {

ProcessPage::ProcessPage(ExportAssistant& assistant)
    : RunPage(assistant, _("The export starts in a few seconds.")), wizard_(assistant) {}

ProcessPage::~ProcessPage() = default;

// Joins files and column mappings by object name. An object whose columns were not read on the
// columns page comes with an empty column list.
std::vector<Tools::ExportItem> ProcessPage::collect() const {
    std::vector<Tools::ExportItem> items;
    for (const auto& [name, file] : wizard_.get_tables_page().get_chosen())
        items.push_back({name, file, wizard_.get_columns_page().get_columns(name)});
    return items;
}

void ProcessPage::begin() {
    auto items = collect();
    if (items.empty()) {
        finish({});
        return;
    }
    wizard_.set_cursor("wait");
    std::vector<std::string> files;
    for (const auto& item : items) files.push_back(item.file);
    // Held weakly: a strong copy in the callbacks would itself keep the mark alive, and the test
    // for a destroyed page would not work.
    std::weak_ptr<int> alive = alive_;
    // Looking at the disk is no work for the main loop.
    Verdane::Async::run<std::vector<std::string>>(
        std::make_shared<int>(0),
        [files] {
            std::vector<std::string> existing;
            for (const auto& file : files) {
                // With an error code exists() does not throw, so one path that cannot be examined
                // does not end the check of the others.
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
                    // The answers count from 0, so 1 is Replace. Any other answer ends the whole
                    // run, also for objects whose file did not exist yet.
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
            // Each object gets an outcome with the session's error, so the summary still names
            // them all.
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
        // Moving out of the capture is why the lambda is mutable; items is not to be used after
        // this.
        options.objects = std::move(items);
        host_ = Tools::ExportRunHost::create(std::move(options), wizard_.take_session(), get_progress());
        host_->start(get_token());
        follow(
            [progress = get_progress()] {
                std::lock_guard guard(progress->mutex);
                // Read under the lock so both counters belong to the same moment. 3 of 12 gives
                // 0.25; a total of 0 gives 0.0 instead of a division by zero.
                return progress->total ? static_cast<double>(progress->processed) / static_cast<double>(progress->total)
                                       : 0.0;
            },
            [this] { finish(host_->outcomes()); });
    });
}

void ProcessPage::finish(std::vector<Tools::ExportOutcome> outcomes) {
    outcomes_ = std::move(outcomes);
    std::size_t done = 0;
    // Three outcomes with two done are logged as 2 of 3, an empty list as 0 of 0.
    for (const auto& o : outcomes_) done += o.done ? 1 : 0;
    gchar* line = g_strdup_printf(_("The export ended: %zu of %zu objects exported."), done, outcomes_.size());
    append_log(line);
    g_free(line);
    wizard_.get_options()["SUMMARY"] = Tools::ExportRunHost::summary_text(outcomes_);
    finished();
}

} // namespace Tavrin::Assistants::Export
