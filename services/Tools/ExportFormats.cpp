/*
 * Holds the fixed table that ties a format key to its label, file extension and writer factory,
 * and looks entries up by key. An export run finds its entry here and calls the factory for a
 * fresh writer. The csv, tsv and txt entries share one factory, so the table itself tells them
 * apart only by key, label and extension.
 */
#include "services/Tools/ExportFormats.hpp"

#include "core/Supports/Data/Extractors/DsvExtractor.hpp"
#include "core/Supports/Data/Extractors/HtmlExtractor.hpp"
#include "core/Supports/Data/Extractors/JsonExtractor.hpp"
#include "core/Supports/Data/Extractors/SqlExtractors.hpp"
#include "core/Supports/Data/Extractors/XmlExtractor.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Tools {

namespace {

using Verdane::Supports::Data::Extractors::BaseExtractor;
using Verdane::Supports::Data::Extractors::DsvExtractor;

std::shared_ptr<BaseExtractor> dsv_writer() { return DsvExtractor::create("csv"); }
std::shared_ptr<BaseExtractor> json_writer() { return Verdane::Supports::Data::Extractors::JsonExtractor::create(); }
std::shared_ptr<BaseExtractor> xml_writer() { return Verdane::Supports::Data::Extractors::XmlExtractor::create(); }
std::shared_ptr<BaseExtractor> sql_writer() { return Verdane::Supports::Data::Extractors::SqlInsertExtractor::create(); }
std::shared_ptr<BaseExtractor> html_writer() { return Verdane::Supports::Data::Extractors::HtmlExtractor::create(); }
std::shared_ptr<BaseExtractor> markdown_writer() { return Verdane::Supports::Data::Extractors::MarkdownExtractor::create(); }

} // namespace

const std::vector<ExportFormat>& export_formats() {
    // Built once, on the first call. N_ only marks the labels for translation, so the table does
    // not freeze the language in use at that moment.
    static const std::vector<ExportFormat> formats{
        {"csv", N_("Comma separated values"), "csv", &dsv_writer},
        {"tsv", N_("Tab separated values"), "tsv", &dsv_writer},
        {"txt", N_("Delimiter Separated Values"), "txt", &dsv_writer},
        {"json", N_("JavaScript Object Notation"), "json", &json_writer},
        {"xml", N_("W3C XML Format"), "xml", &xml_writer},
        {"sql", N_("SQL Insert Statements"), "sql", &sql_writer},
        {"html", N_("W3C HTML Format"), "html", &html_writer},
        {"md", N_("Markdown Format"), "md", &markdown_writer},
    };
    return formats;
}

// The match is exact and case-sensitive: "csv" is found, "CSV" gives null. The pointer leads into
// the static table, so it stays valid after the call.
const ExportFormat* find_export_format(const std::string& id) {
    for (const auto& format : export_formats())
        if (id == format.id) return &format;
    return nullptr;
}

} // namespace Tavrin::Tools
