/*
 * Writes a metadata tree as a single HTML page: a heading, an index of all objects, one section
 * per object with its columns, and an optional footer. The index and the sections walk the same
 * object list, and links work because both build the anchor with the same function. Text from the
 * database or the configuration is escaped with append_html before it joins the markup. Output
 * goes through a replacing file that is committed last.
 */
#include "core/Supports/Data/Documents/HtmlDocument.hpp"

#include "core/Helpers/MarkupText.hpp"
#include "core/Helpers/ReplacingFile.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Supports/Data/Documents/DocumentObjects.hpp"

#ifndef GETTEXT_PACKAGE
#define GETTEXT_PACKAGE "tavrin"
#endif
#include <glib/gi18n-lib.h>

namespace Tavrin::Verdane::Supports::Data::Documents {

using Helpers::Markup::append_html;

// The page's parts, apart from the Markdown document's of the same names.
namespace Html {
namespace {

// Embedded in the page, so the document needs no stylesheet file beside it.
constexpr std::string_view style = R"(<style type='text/css'>
        body {
            padding-bottom: 50px
        }

        body,
        td {
            font-family: verdana, fantasy;
            font-size: 12px;
            line-height: 150%
        }

        table {
            width: 100%;
            background-color: #ccc;
            margin: 5px 0
        }

        td {
            background-color: #fff;
            padding: 3px 3px 3px 10px
        }

        thead td {
            text-align: center;
            font-weight: bold;
            background-color: #eee
        }

        a:link,
        a:visited,
        a:active {
            color: #015fb6;
            text-decoration: none
        }

        a:hover {
            color: #e33e06
        }
    </style>)";

// schema.name, escaped: the anchor of an object's section and the text of its link.
void append_full_name(std::string& out, const MetaModel::MetaObject& object) {
    append_html(out, object.get_schema());
    out += '.';
    append_html(out, object.get_name());
}

// The object pointer must not be null, which document_objects ensures. Null columns are allowed
// and leave a table with only its heading row.
void append_section(std::string& out, const DocumentObject& item) {
    const auto& object = *item.object;
    out += "<br/><br/><div style='margin-top:30px;'><a id='";
    append_full_name(out, object);
    out += "'></a><a href='#index' style='float:right; margin-top:6px;'>";
    out += _("Content");
    out += "</a><h3>";
    out += _("Table: ");
    append_full_name(out, object);
    out += "</h3></div><div>";
    out += _("Description: ");
    append_html(out, object.get_comment());
    out += "</div><div>";
    out += _("Columns:");
    out += "</div><table cellspacing='1'><thead><tr><td style='width:40px;'>";
    out += _("No");
    // N_ only marks a text for translation; _() in the loop looks it up at run time. With "No"
    // before them these make nine headings, in the order of column_cells, so a change to one needs
    // the same change in the other. The spaces in " Length " are part of the key used to find its
    // translation.
    for (const char* heading : {N_("Name"), N_("Type"), N_(" Length "), N_("Scale"), N_("Null"), N_("Primary key"),
                                N_("Default"), N_("Description")}) {
        out += "</td><td>";
        out += _(heading);
    }
    out += "</td></tr></thead>";
    if (item.columns)
        for (const auto& column : *item.columns) {
            if (!column) continue;
            const auto cells = column_cells(*column);
            out += "<tr><td style='text-align:center;'>";
            // The first cell is opened with the row, centred. Each later one first closes the cell
            // before it, so the last is closed together with the row.
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (i) out += "</td><td>";
                append_html(out, cells[i]);
            }
            out += "</td></tr>";
        }
    out += "</table>";
}

} // namespace
} // namespace Html

void HtmlDocument::produce(const MetaModel::MetaDatabase& database, const std::string& filename,
                           const Contracts::Data::Configuration& cfg) {
    // An exception anywhere before commit leaves the function without committing, so a
    // half-written page does not replace an existing file.
    Helpers::ReplacingFile file(filename);
    std::string out = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                      "<meta content=\"IE=edge\" http-equiv=\"X-UA-Compatible\">\n<title>";
    append_html(out, cfg.title);
    out += "</title>";
    out += Html::style;
    out += "</head><body style='text-align:center;'>\n"
           "<div style='width:800px; margin:20px auto; text-align:left;'><a name='index'></a>\n"
           "<h2 style='text-align:center; line-height:50px;'>";
    append_html(out, cfg.title);
    out += "</h2><div><b>";
    out += _("Database: ");
    out += "</b>";
    append_html(out, database.get_database());
    out += "<br><b>";
    out += _("Data version: ");
    out += "</b>";
    append_html(out, cfg.version);
    out += "<br/><b>";
    out += _("Description: ");
    out += "</b>";
    append_html(out, cfg.description);
    out += "</div>\n<table cellspacing='1'><thead><tr><td style='width:40px;'>";
    out += _("No");
    for (const char* heading : {N_("Name"), N_("Type"), N_("Description")}) {
        out += "</td><td>";
        out += _(heading);
    }
    out += "</td></tr></thead>";
    // The items point into database, so the tree must stay alive and unchanged until the last
    // section is written.
    const auto objects = document_objects(database);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto& object = *objects[i].object;
        out += "<tr><td style='text-align:center;'>";
        // Numbers start at 1 and run on across schemas; they do not restart for each one.
        out += std::to_string(i + 1);
        out += "</td><td><a href='#";
        Html::append_full_name(out, object);
        out += "'>";
        Html::append_full_name(out, object);
        out += "</a></td><td>";
        out += object_kind(objects[i]);
        out += "</td><td>";
        append_html(out, object.get_comment());
        out += "</td></tr>";
    }
    out += "</table>";
    // The heading and index go out first, then each section by itself through the same buffer.
    // Memory thus holds one section at a time, however many objects there are, and clear() usually
    // lets the buffer's storage be used again.
    file.write(out);
    for (const auto& item : objects) {
        out.clear();
        Html::append_section(out, item);
        file.write(out);
    }
    // Closes the 800px wide block opened before the index; the footer stands outside it.
    out = "</div>";
    if (!cfg.organization.empty()) {
        // Only a web address becomes a link: a "javascript:" one would run in the reader's browser.
        const bool link = g_ascii_strncasecmp(cfg.website.c_str(), "https://", 8) == 0 ||
                          g_ascii_strncasecmp(cfg.website.c_str(), "http://", 7) == 0;
        out += "<footer><div>";
        if (link) {
            out += "<a href=\"";
            append_html(out, cfg.website);
            out += "\">";
        }
        append_html(out, cfg.organization);
        // Tests the same flag as the opening tag, so the two are written together or not at all.
        if (link) out += "</a>";
        out += "</div></footer>";
    }
    out += "</body></html>";
    file.write(out);
    // Has to follow the last write, as it is what completes the replacement.
    file.commit();
}

} // namespace Tavrin::Verdane::Supports::Data::Documents
