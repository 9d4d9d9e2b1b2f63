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

std::shared_ptr<BaseExtractor> dsv() { return DsvExtractor::create("csv"); }
std::shared_ptr<BaseExtractor> json() { return Verdane::Supports::Data::Extractors::JsonExtractor::create(); }
std::shared_ptr<BaseExtractor> xml() { return Verdane::Supports::Data::Extractors::XmlExtractor::create(); }
std::shared_ptr<BaseExtractor> sql() { return Verdane::Supports::Data::Extractors::SqlInsertExtractor::create(); }
std::shared_ptr<BaseExtractor> html() { return Verdane::Supports::Data::Extractors::HtmlExtractor::create(); }
std::shared_ptr<BaseExtractor> markdown() { return Verdane::Supports::Data::Extractors::MarkdownExtractor::create(); }

} // namespace

const std::vector<ExportFormat>& export_formats() {
    static const std::vector<ExportFormat> formats{
        {"csv", N_("Comma separated values"), "csv", &dsv},
        {"tsv", N_("Tab separated values"), "tsv", &dsv},
        {"txt", N_("Delimiter Separated Values"), "txt", &dsv},
        {"json", N_("JavaScript Object Notation"), "json", &json},
        {"xml", N_("W3C XML Format"), "xml", &xml},
        {"sql", N_("SQL Insert Statements"), "sql", &sql},
        {"html", N_("W3C HTML Format"), "html", &html},
        {"md", N_("Markdown Format"), "md", &markdown},
    };
    return formats;
}

const ExportFormat* find_export_format(const std::string& id) {
    for (const auto& format : export_formats())
        if (id == format.id) return &format;
    return nullptr;
}

} // namespace Tavrin::Tools
