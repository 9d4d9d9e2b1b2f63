/*
 * Builds the export wizard on top of SessionAssistant: it puts the database, schema and table into
 * the shared options, then appends the pages in the order the user walks them. The format page
 * reports its choice through a signal, and format_changed swaps the options page to suit. The
 * other pages stay in place, so a format without options just makes the wizard one page shorter.
 */
#include "application/Assistants/Export/ExportAssistant.hpp"

#include "application/Assistants/DsvOptionsPage.hpp"
#include "application/Assistants/Export/FormatPage.hpp"
#include "application/Assistants/Export/ProcessPages.hpp"
#include "application/Assistants/Export/SelectionPages.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Assistants::Export {

namespace {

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
    : SessionAssistant(cobject, builder, std::move(connection)) {
    name_ = _("Data export");
    taken_text_ = _("The session is in use by the export.");
    options_["DATABASE"] = database;
    options_["SCHEMA"] = schema;
    options_["TABLENAME"] = table;
    format_ = Gtk::make_managed<FormatPage>(*this);
    // Connected before the page joins the carousel, so no change of format made from then on is
    // missed.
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
    summary_ = Gtk::make_managed<SummaryPage>(*this, _("Nothing was exported."));
    append_page(summary_);
    // Appending a page does not set the title, so the first one is set here; name_ must be filled
    // by now.
    update_title(*format_);
}

ExportAssistant::~ExportAssistant() = default;

void ExportAssistant::format_changed(const std::string& format) {
    const bool dsv = delimited(format);
    const bool xml = format == "xml";
    // Going from csv to txt keeps the same page and what was set on it.
    if (dsv && dynamic_cast<DsvOptionsPage*>(options_page_)) return;
    if (xml && dynamic_cast<XmlOptionsPage*>(options_page_)) return;
    if (options_page_) remove_page(options_page_);
    // remove_page destroyed the page, and the casts above would read it at the next change.
    options_page_ = nullptr;
    if (dsv) options_page_ = Gtk::make_managed<DsvOptionsPage>(*this);
    else if (xml) options_page_ = Gtk::make_managed<XmlOptionsPage>(*this);
    // Format, tables and columns take 0 to 2, so 3 puts the options just before the process page.
    if (options_page_) insert_page(options_page_, 3);
}

} // namespace Tavrin::Assistants::Export
