#pragma once

#include "application/Assistants/SessionAssistant.hpp"

#include <memory>
#include <string>

namespace Tavrin::Providers::Contract { class TableModel; }
namespace Tavrin::Verdane::MetaModel { class MetaTable; }
namespace Tavrin::Verdane::Supports::Data::Extractors { class ImportingExtractor; }
namespace Tavrin::Assistants { class SummaryPage; }

namespace Tavrin::Assistants::Import {

class FormatPage;
class PreviewPage;
class ColumnsPage;
class ProcessPage;

// "Data import": rows of a csv, tsv, json or xml file into one table, all or nothing. The pages:
// Source file, the delimited-text options (csv and tsv), Data preview, Mapping columns, Process
// progress and Process summary. The lists, the table load and the run use the wizard's own
// session; file reads and previews run on workers.
class ImportAssistant : public SessionAssistant {
public:
    using TableModelPtr = std::shared_ptr<Providers::Contract::TableModel>;
    using TablePtr = std::shared_ptr<Verdane::MetaModel::MetaTable>;
    using ExtractorPtr = std::shared_ptr<Verdane::Supports::Data::Extractors::ImportingExtractor>;

    static ImportAssistant* create(IConnectionPtr connection, const std::string& database, const std::string& schema,
                                   const std::string& table);
    ImportAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, IConnectionPtr connection,
                    const std::string& database, const std::string& schema, const std::string& table);
    ~ImportAssistant() override;

    // The reader of the format chosen when "Source file" was last left forward (none before).
    const ExtractorPtr& get_extractor() const { return extractor_; }
    void build_extractor(const std::string& format);
    // The preview's rows (none until a preview loaded).
    const TableModelPtr& get_model() const { return model_; }
    void set_model(TableModelPtr model);
    // The target table, filled by the mapping page.
    const TablePtr& get_table() const { return table_; }
    void set_table(TablePtr table);

    FormatPage& get_format_page() const { return *format_; }
    PreviewPage& get_preview_page() const { return *preview_; }
    ColumnsPage& get_columns_page() const { return *columns_; }
    ProcessPage& get_process_page() const { return *process_; }
    SummaryPage& get_summary_page() const { return *summary_; }
    // The delimited-text options at index 1 for csv and tsv; null for the others.
    BasePage* get_options_page() const { return options_page_; }

    // The format changed: the options page follows it.
    void format_changed(const std::string& format);
    // Another file, format or encoding: the preview and the mapping load anew when next shown.
    void source_changed();

private:
    FormatPage* format_ = nullptr;
    PreviewPage* preview_ = nullptr;
    ColumnsPage* columns_ = nullptr;
    ProcessPage* process_ = nullptr;
    SummaryPage* summary_ = nullptr;
    BasePage* options_page_ = nullptr;
    ExtractorPtr extractor_;
    TableModelPtr model_;
    TablePtr table_;
};

} // namespace Tavrin::Assistants::Import
