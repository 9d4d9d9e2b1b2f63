/*
 * Runs the import with what the earlier pages left in the wizard. begin checks the preview and the
 * table, waits for the session, then calls run directly or, for a replace, through ask_replace.
 * run gives the session and a copy of the table to the host and follows it to its end. Finished
 * runs and refusals both pass through finish, which logs the summary and stores it for the wizard.
 * Callbacks test a weak copy of alive_ before they touch the page, since the answer may come after
 * it is gone.
 */
#include "application/Assistants/Import/ImportAssistant.hpp"
#include "application/Assistants/Import/ImportPages.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaTable.hpp"
#include "services/Tools/ExportRunHost.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Assistants::Import {

namespace {

namespace Sql = Verdane::Helpers::Sql;

} // namespace

ProcessPage::ProcessPage(ImportAssistant& assistant)
    : RunPage(assistant, _("The import starts in a few seconds.")), wizard_(assistant) {}

ProcessPage::~ProcessPage() = default;

std::string ProcessPage::target_name() const {
    const auto& table = wizard_.get_table();
    if (!table) return {};
    // Without a schema the database qualifies the table: database "shop" and table "items" give
    // shop and items, while a schema "public" gives public and items.
    return Sql::quote_name(table->get_schema().empty() ? table->get_database() : table->get_schema(),
                           table->get_name());
}

// Builds an outcome that holds only the reason and the cancelled flag, so a refusal is logged and
// summarised as a run is.
void ProcessPage::refuse(std::string message, bool cancelled) {
    Tools::ImportOutcome outcome;
    outcome.message = std::move(message);
    outcome.cancelled = cancelled;
    finish(std::move(outcome));
}

void ProcessPage::begin() {
    if (!wizard_.get_model()) return refuse(_("the data preview did not load"));
    if (!wizard_.get_table() || !wizard_.get_table()->get_columns()) return refuse(_("the target table is not loaded"));
    wizard_.set_cursor("wait");
    std::weak_ptr<int> alive = alive_;
    wizard_.with_session([this, alive](const SessionAssistant::IConnectionPtr& session, const std::string& error) {
        if (alive.expired()) return;
        if (!session) return refuse(error);
        if (option(wizard_.get_options(), "ACTION") == "replace") ask_replace(session);
        else run();
    });
}

void ProcessPage::ask_replace(const SessionAssistant::IConnectionPtr& session) {
    // Replacing empties the table first: ask once, naming it and what it holds.
    std::weak_ptr<int> alive = alive_;
    // The name is already quoted, so it can be joined to the statement; the worker gets its own
    // copy and needs nothing from the page.
    const std::string name = target_name();
    Verdane::Async::run<std::uint64_t>(
        session,
        [session, name] {
            return static_cast<std::uint64_t>(
                std::stoull(session->execute_as_scalar("SELECT COUNT(*) FROM " + name)->to_string()));
        },
        [this, alive, name](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            if (result->failed()) return refuse(Tools::error_text(result->error()));
            // The cast matches %llu, because uint64_t may be a plain unsigned long. The C string
            // is copied into question and then freed.
            gchar* text = g_strdup_printf(_("Replace every row of %s? It holds %llu rows now."), name.c_str(),
                                          static_cast<unsigned long long>(result->value<std::uint64_t>()));
            const std::string question = text;
            g_free(text);
            Dialogs::MessageBox::ask_confirm(
                this, question, _("Its rows are deleted and the file's rows put in their place, in one transaction."),
                {_("Cancel"), _("Replace")}, [this, alive](const Verdane::AsyncResultPtr& answer) {
                    if (alive.expired()) return;
                    // Answers are indexes into the button list above: 0 is Cancel, 1 is Replace.
                    // Only 1 starts the run.
                    if (Dialogs::MessageBox::ask_confirm_finish(answer) == 1) run();
                    else refuse(_("the replace was cancelled"), true);
                });
        });
}

void ProcessPage::run() {
    Tools::ImportRunHost::Options options;
    options.options = wizard_.get_options();
    options.format = option(options.options, "FORMAT");
    // The run reads a copy: the page's table stays the window's.
    options.table = std::static_pointer_cast<Verdane::MetaModel::MetaTable>(wizard_.get_table()->clone());
    // The options are moved away here, so the format had to be read from them before. take_session
    // passes the wizard's session on to the run.
    host_ = Tools::ImportRunHost::create(std::move(options), wizard_.take_session(), get_progress());
    host_->start(get_token());
    // The polling lambda holds its own reference to the host, so the fraction can be read for as
    // long as it is followed.
    follow([host = host_] { return host->fraction(); }, [this] { finish(host_->outcome()); });
}

// The order matters: summary_text reads the stored outcome, and finished comes last so that the
// log line and SUMMARY are in place when the page reports its end.
void ProcessPage::finish(Tools::ImportOutcome outcome) {
    outcome_ = std::move(outcome);
    const std::string summary = Tools::ImportRunHost::summary_text(outcome_, target_name());
    append_log(summary);
    wizard_.get_options()["SUMMARY"] = summary;
    finished();
}

} // namespace Tavrin::Assistants::Import
