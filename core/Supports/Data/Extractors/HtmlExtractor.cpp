/*
 * Renders exported rows as text appended to the caller's string, either as a whole HTML page or as
 * a pipe table. The start call writes the header from the column names, each row call adds one
 * line, and only HTML needs the end call, to close its tags. These methods store nothing between
 * calls, so valid output depends on start, rows and end coming in that order.
 */
#include "core/Supports/Data/Extractors/HtmlExtractor.hpp"

#include "core/Helpers/MarkupText.hpp"

namespace Tavrin::Verdane::Supports::Data::Extractors {

namespace Markup = Helpers::Markup;

void HtmlExtractor::write_start(std::string& out, const std::vector<ExportColumn>& columns) {
    out += "<!DOCTYPE html>\n<html>\n\t<head>\n\t\t<meta charset=\"UTF-8\">\n"
           "\t\t<style>table { border-collapse: collapse; width: 100%; } th, td { text-align: left; padding: 8px; } "
           "tr:nth-child(even) { background-color: rgba(0, 0, 0, 0.05); } th { background-color: #7799AA; color: "
           "white; }</style>\n\t</head>\n\t<body>\n\t\t<table>\n\t\t\t<tr>";
    for (const auto& column : columns) {
        out += "<th>";
        Markup::append_html(out, column.name);
        out += "</th>";
    }
    out += "</tr>\n";
}

void HtmlExtractor::write_row(std::string& out, const ExportCells& cells) {
    out += "\t\t\t<tr>";
    for (const auto& cell : cells) {
        out += "<td>";
        if (cell) Markup::append_html(out, *cell);
        out += "</td>";
    }
    out += "</tr>\n";
}

void HtmlExtractor::write_end(std::string& out, std::int64_t) { out += "\t\t</table>\n\t</body>\n</html>"; }

void MarkdownExtractor::write_start(std::string& out, const std::vector<ExportColumn>& columns) {
    std::string rule = "|";
    for (const auto& column : columns) {
        const std::string cell = Markup::markdown(column.name);
        out += "| ";
        out += cell;
        out += ' ';
        // One dash per byte of the escaped name plus its two blanks, so a column named id gets
        // four dashes.
        rule.append(cell.size() + 2, '-');
        rule += '|';
    }
    out += "|\n";
    out += rule;
    out += '\n';
}

void MarkdownExtractor::write_row(std::string& out, const ExportCells& cells) {
    for (const auto& cell : cells) {
        out += "| ";
        // NULL leaves the bar and one blank; the next bar closes the cell.
        if (!cell) continue;
        Markup::append_markdown(out, *cell);
        out += ' ';
    }
    out += "|\n";
}

} // namespace Tavrin::Verdane::Supports::Data::Extractors
