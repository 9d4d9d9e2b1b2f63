#pragma once

#include "application/Assistants/SessionAssistant.hpp"

#include <string>

namespace Tavrin::Assistants { class SummaryPage; }

namespace Tavrin::Assistants::Export {

class FormatPage;
class TablesPage;
class ColumnsPage;
class ProcessPage;

// "Data export": tables and views of one schema to files, one file per object, in one of the
// formats of Tools::export_formats(), on a session of the wizard's own.
class ExportAssistant : public SessionAssistant {
public:

    static ExportAssistant* create(IConnectionPtr connection, const std::string& database, const std::string& schema,
                                   const std::string& table);
    ExportAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, IConnectionPtr connection,
                    const std::string& database, const std::string& schema, const std::string& table);
    ~ExportAssistant() override;

    FormatPage& get_format_page() const { return *format_; }
    TablesPage& get_tables_page() const { return *tables_; }
    ColumnsPage& get_columns_page() const { return *columns_; }
    ProcessPage& get_process_page() const { return *process_; }
    SummaryPage& get_summary_page() const { return *summary_; }
    // The page at index 3 for csv, tsv, txt (delimited text) and xml; null for the others.
    BasePage* get_options_page() const { return options_page_; }

    // The format page's choice changed: the options page follows it.
    void format_changed(const std::string& format);

private:
    FormatPage* format_ = nullptr;
    TablesPage* tables_ = nullptr;
    ColumnsPage* columns_ = nullptr;
    ProcessPage* process_ = nullptr;
    SummaryPage* summary_ = nullptr;
    BasePage* options_page_ = nullptr;
};

} // namespace Tavrin::Assistants::Export
