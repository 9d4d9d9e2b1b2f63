/*
 * Assembles the import wizard from its pages and holds what they pass to one another: the option
 * map, the reader, the previewed model and the target table. The format page's signal leads to
 * format_changed, which adds, keeps or removes the delimited-text page at index 1. A change of
 * format, file or encoding goes through source_changed, which drops the model and resets the pages
 * built on it.
 */
#include "application/Assistants/Import/ImportAssistant.hpp"

#include "application/Assistants/DsvOptionsPage.hpp"
#include "application/Assistants/Import/ImportPages.hpp"
#include "application/Assistants/RunPages.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Data/Extractors/ImportingExtractor.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Assistants::Import {

namespace {

bool delimited(const std::string& format) { return format == "csv" || format == "tsv"; }

} // namespace

ImportAssistant* ImportAssistant::create(IConnectionPtr connection, const std::string& database,
                                         const std::string& schema, const std::string& table) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Assistants/assistant.ui");
    // get_widget_derived supplies the C object and the builder, then forwards the remaining
    // arguments, so their order here must match the constructor's.
    return Gtk::Builder::get_widget_derived<ImportAssistant>(builder, "assistant", std::move(connection), database,
                                                             schema, table);
}

ImportAssistant::ImportAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                 IConnectionPtr connection, const std::string& database, const std::string& schema,
                                 const std::string& table)
    : SessionAssistant(cobject, builder, std::move(connection)) {
    name_ = _("Data import");
    taken_text_ = _("The session is in use by the import.");
    options_["DATABASE"] = database;
    options_["SCHEMA"] = schema;
    options_["TABLENAME"] = table;
    // ProcessPage::begin compares this value with "replace"; with the default the run starts
    // without a question.
    options_["ACTION"] = "append";
    options_["CONTINUE"] = "false";
    options_["INCONVERTIBLE"] = "default";
    table_ = std::make_shared<Verdane::MetaModel::MetaTable>(database, schema, table);
    format_ = Gtk::make_managed<FormatPage>(*this);
    // FormatPage selected its first entry before this connection, so no signal comes from that;
    // the options page below is added directly.
    format_->signal_format_changed().connect([this](const std::string& format) { format_changed(format); });
    append_page(format_);
    options_page_ = Gtk::make_managed<DsvOptionsPage>(*this);
    append_page(options_page_);
    preview_ = Gtk::make_managed<PreviewPage>(*this);
    append_page(preview_);
    columns_ = Gtk::make_managed<ColumnsPage>(*this);
    append_page(columns_);
    process_ = Gtk::make_managed<ProcessPage>(*this);
    append_page(process_);
    summary_ = Gtk::make_managed<SummaryPage>(*this, _("Nothing was imported."));
    append_page(summary_);
    update_title(*format_);
}

ImportAssistant::~ImportAssistant() = default;

void ImportAssistant::build_extractor(const std::string& format) {
    // An unknown format leaves the earlier reader in place.
    if (const auto* known = Tools::find_import_format(format)) extractor_ = known->factory();
}

void ImportAssistant::set_model(TableModelPtr model) { model_ = std::move(model); }
void ImportAssistant::set_table(TablePtr table) { table_ = std::move(table); }

// From csv to tsv the page stays and is marked Original; from csv to json it is removed; from json
// back to csv a new one goes in at index 1, right after the source page.
void ImportAssistant::format_changed(const std::string& format) {
    source_changed();
    if (delimited(format)) {
        if (options_page_) {
            // Its separator follows the format: the next show sets it again.
            options_page_->set_state(PageState::Original);
            return;
        }
        options_page_ = Gtk::make_managed<DsvOptionsPage>(*this);
        insert_page(options_page_, 1);
        return;
    }
    if (options_page_) remove_page(options_page_);
    // The null makes the next csv or tsv build a fresh page instead of touching the removed one.
    options_page_ = nullptr;
}

void ImportAssistant::source_changed() {
    // The wizard's reference goes first, so that the one PreviewPage::reset hands to a worker
    // thread can be the last.
    model_.reset();
    if (preview_) preview_->reset();
    if (columns_) columns_->reset();
}

} // namespace Tavrin::Assistants::Import
