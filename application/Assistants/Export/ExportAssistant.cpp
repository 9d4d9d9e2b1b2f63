#include "application/Assistants/Export/ExportAssistant.hpp"

#include "application/Assistants/DsvOptionsPage.hpp"
#include "application/Assistants/Export/FormatPage.hpp"
#include "application/Assistants/Export/ProcessPages.hpp"
#include "application/Assistants/Export/SelectionPages.hpp"
#include "core/Foundation/Async.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Assistants::Export {

namespace {

// Closing a session waits for the server: not on the main loop.
void close_in_background(ExportAssistant::IConnectionPtr session) {
    if (!session) return;
    Threads::spawn("Export session", [session] {
        try {
            session->close();
        } catch (...) {
        }
    });
}

bool delimited(const std::string& format) { return format == "csv" || format == "tsv" || format == "txt"; }

} // namespace

ExportAssistant* ExportAssistant::create(IConnectionPtr connection, const std::string& database,
                                         const std::string& schema, const std::string& table) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Assistants/assistant.ui");
    return Gtk::Builder::get_widget_derived<ExportAssistant>(builder, "assistant", std::move(connection), database,
                                                             schema, table);
}

ExportAssistant::ExportAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                 IConnectionPtr connection, const std::string& database, const std::string& schema,
                                 const std::string& table)
    : Assistant(cobject, builder), connection_(std::move(connection)) {
    name_ = _("Data export");
    options_["DATABASE"] = database;
    options_["SCHEMA"] = schema;
    options_["TABLENAME"] = table;
    format_ = Gtk::make_managed<FormatPage>(*this);
    format_->signal_format_changed().connect([this](const std::string& format) { format_changed(format); });
    append_page(format_);
    tables_ = Gtk::make_managed<TablesPage>(*this);
    append_page(tables_);
    columns_ = Gtk::make_managed<ColumnsPage>(*this);
    append_page(columns_);
    options_page_ = Gtk::make_managed<DsvOptionsPage>(*this);
    append_page(options_page_);
    process_ = Gtk::make_managed<ProcessPage>(*this);
    append_page(process_);
    summary_ = Gtk::make_managed<SummaryPage>(*this);
    append_page(summary_);
    update_title(*format_);

    if (!connection_) {
        session_error_ = _("The workspace has no connection.");
        return;
    }
    // A session of the wizard's own, so the export never waits for the workspace's statements nor
    // they for it.
    opening_ = true;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<IConnectionPtr>(
        connection_, [connection = connection_] { return connection->open_sibling(); },
        [this, alive](const Verdane::AsyncResultPtr& result) {
            IConnectionPtr session;
            std::string error;
            try {
                session = result->value<IConnectionPtr>();
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = _("unknown error");
            }
            if (alive.expired()) {
                close_in_background(session);
                return;
            }
            session_opened(std::move(session), std::move(error));
        });
}

ExportAssistant::~ExportAssistant() {
    alive_.reset();
    if (!session_taken_) close_in_background(std::move(session_));
}

void ExportAssistant::session_opened(IConnectionPtr session, std::string error) {
    opening_ = false;
    if (closed_) {
        close_in_background(std::move(session));
        return;
    }
    session_ = std::move(session);
    session_error_ = session_ ? std::string() : error;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    std::weak_ptr<int> alive = alive_;
    for (auto& ready : waiting) {
        if (alive.expired()) return;
        ready(session_, session_error_);
    }
}

void ExportAssistant::with_session(SessionReady ready) {
    if (opening_) {
        waiting_.push_back(std::move(ready));
        return;
    }
    // Never inside the caller: the answer comes from the main loop as it would after opening.
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::post_to_main([this, alive, ready = std::move(ready)] {
        if (alive.expired() || closed_) return;
        if (session_taken_) ready(nullptr, _("The session is in use by the export."));
        else ready(session_, session_ ? std::string() : session_error_);
    });
}

ExportAssistant::IConnectionPtr ExportAssistant::take_session() {
    session_taken_ = true;
    return std::move(session_);
}

void ExportAssistant::closing() {
    closed_ = true;
    waiting_.clear();
    if (!session_taken_) close_in_background(std::move(session_));
    session_.reset();
    session_taken_ = true;
}

void ExportAssistant::format_changed(const std::string& format) {
    const bool dsv = delimited(format);
    const bool xml = format == "xml";
    if (dsv && dynamic_cast<DsvOptionsPage*>(options_page_)) return;
    if (xml && dynamic_cast<XmlOptionsPage*>(options_page_)) return;
    if (options_page_) remove_page(options_page_);
    options_page_ = nullptr;
    if (dsv) options_page_ = Gtk::make_managed<DsvOptionsPage>(*this);
    else if (xml) options_page_ = Gtk::make_managed<XmlOptionsPage>(*this);
    if (options_page_) insert_page(options_page_, 3);
}

} // namespace Tavrin::Assistants::Export
