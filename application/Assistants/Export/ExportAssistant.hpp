#pragma once

#include "application/Assistants/Assistant.hpp"
#include "core/Contracts/Database/IConnection.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Assistants::Export {

class FormatPage;
class TablesPage;
class ColumnsPage;
class ProcessPage;
class SummaryPage;

// "Data export": tables and views of one schema to files, one file per object, in one of the
// formats of Tools::export_formats(). The wizard works on a session of its own, opened in the
// background when it opens and closed with it (or by the run, which then holds it): the
// workspace's connection is never used for the export nor closed.
class ExportAssistant : public Assistant {
public:
    using IConnectionPtr = Verdane::Contracts::Database::IConnectionPtr;
    // `ready` gets the session, or null and the reason it could not be opened.
    using SessionReady = std::function<void(const IConnectionPtr& session, const std::string& error)>;

    static ExportAssistant* create(IConnectionPtr connection, const std::string& database, const std::string& schema,
                                   const std::string& table);
    ExportAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, IConnectionPtr connection,
                    const std::string& database, const std::string& schema, const std::string& table);
    ~ExportAssistant() override;

    const IConnectionPtr& get_connection() const { return connection_; }
    // Calls `ready` on the main loop once the session is open (at once when it is), unless the
    // wizard is gone by then.
    void with_session(SessionReady ready);
    // The run takes the session over: it closes it at its end.
    IConnectionPtr take_session();

    FormatPage& get_format_page() const { return *format_; }
    TablesPage& get_tables_page() const { return *tables_; }
    ColumnsPage& get_columns_page() const { return *columns_; }
    ProcessPage& get_process_page() const { return *process_; }
    SummaryPage& get_summary_page() const { return *summary_; }
    // The page at index 3 for csv, tsv, txt (delimited text) and xml; null for the others.
    BasePage* get_options_page() const { return options_page_; }

    // The format page's choice changed: the options page follows it.
    void format_changed(const std::string& format);

protected:
    void closing() override;

private:
    void session_opened(IConnectionPtr session, std::string error);

    IConnectionPtr connection_;
    IConnectionPtr session_;
    bool opening_ = false;
    bool session_taken_ = false;
    bool closed_ = false;
    std::string session_error_;
    std::vector<SessionReady> waiting_;
    FormatPage* format_ = nullptr;
    TablesPage* tables_ = nullptr;
    ColumnsPage* columns_ = nullptr;
    ProcessPage* process_ = nullptr;
    SummaryPage* summary_ = nullptr;
    BasePage* options_page_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Export
