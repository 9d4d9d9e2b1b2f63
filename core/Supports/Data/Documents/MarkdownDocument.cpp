/*
 * Builds a Markdown report of a database: a heading block, an index table of its objects, then one
 * section per object with a table of its columns. Index and sections come from one list of
 * objects, and both call the same anchor function, which is what makes the index links land on
 * their sections. Text gathers in a single string that is handed to the file in pieces, the index
 * first and then section by section. The target is replaced only by the commit at the end, so an
 * exception before it leaves the pieces uncommitted.
 */
#include "core/Supports/Data/Documents/MarkdownDocument.hpp"

#include "core/Helpers/MarkupText.hpp"
#include "core/Helpers/ReplacingFile.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Supports/Data/Documents/DocumentObjects.hpp"

#ifndef GETTEXT_PACKAGE
#define GETTEXT_PACKAGE "tavrin"
#endif
#include <glib/gi18n-lib.h>

namespace Tavrin::Verdane::Supports::Data::Documents {

using Helpers::Markup::append_markdown;

// The page's parts, apart from the HTML document's of the same names.
namespace Markdown {
namespace {

// schema.name as a link's text: brackets escaped as well, so a name cannot end the link.
void append_full_name(std::string& out, const MetaModel::MetaObject& object) {
    // Brackets are handled in a second pass, after append_markdown. Escaping them first would
    // leave backslashes that append_markdown then escapes again, and the bracket would be bare
    // once more.
    std::string text;
    append_markdown(text, object.get_schema());
    text += '.';
    append_markdown(text, object.get_name());
    for (const char c : text) {
        if (c == '[' || c == ']') out += '\\';
        out += c;
    }
}

// The anchor of an object's section: "schema.name" with every byte but letters, digits and
// "-._~" percent-encoded, so the same text works as the link's target and the anchor's id.
std::string anchor(const MetaModel::MetaObject& object) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::string name = object.get_schema() + "." + object.get_name();
    std::string out;
    for (const char c : name) {
        // The byte is made unsigned before it is shifted: a negative char from UTF-8 text would
        // give a negative index into digits.
        const auto b = static_cast<unsigned char>(c);
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            // High half first, then low half: a space (0x20) becomes "%20", and a two-byte letter
            // such as C3 A9 becomes "%C3%A9".
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        }
    }
    return out;
}

void append_section(std::string& out, const DocumentObject& item) {
    const auto& object = *item.object;
    out += "\n\n## **";
    out += _("Table:");
    out += "** <a id='";
    out += anchor(object);
    out += "'>";
    append_full_name(out, object);
    out += "</a>\n**";
    out += _("Description:");
    out += "** ";
    append_markdown(out, object.get_comment());
    out += "<br/>\n**";
    out += _("Columns:");
    out += "**<br/>\n|";
    // N_ only marks the headings for translation; the lookup happens in the loop through _.
    // Headings, the alignment row below and the cells from column_cells must agree in number and
    // order.
    for (const char* heading : {N_("No"), N_("Name"), N_("Type"), N_(" Length "), N_("Scale"), N_("Null"),
                                N_("Primary key"), N_("Default"), N_("Description")}) {
        out += ' ';
        out += _(heading);
        out += " |";
    }
    out += "\n| :--: | :--- | :------: | :----: | :----: | :------: | :--: | :----: | :--: |\n";
    if (item.columns)
        for (const auto& column : *item.columns) {
            // A null entry leaves no row. An object without a column list still gets the table's
            // heading rows.
            if (!column) continue;
            out += '|';
            for (const auto& cell : column_cells(*column)) {
                out += ' ';
                append_markdown(out, cell);
                out += " |";
            }
            out += '\n';
        }
}

} // namespace
} // namespace Markdown

void MarkdownDocument::produce(const MetaModel::MetaDatabase& database, const std::string& filename,
                               const Contracts::Data::Configuration& cfg) {
    Helpers::ReplacingFile file(filename);
    std::string out = "# ";
    append_markdown(out, cfg.title);
    out += "\n\n**";
    out += _("Database name:");
    out += "** ";
    append_markdown(out, database.get_database());
    out += "<br/>\n**";
    out += _("Data version:");
    out += "** ";
    append_markdown(out, cfg.version);
    out += "<br/>\n**";
    out += _("Description:");
    out += "** ";
    append_markdown(out, cfg.description);
    out += "\n\n|";
    for (const char* heading : {N_("No"), N_("Table"), N_("Type"), N_("Description")}) {
        out += ' ';
        out += _(heading);
        out += " |";
    }
    out += "\n| :-----------: | :----------- | :----------- | :----------- |\n";
    // Fetched once and used by both loops, so each index row has its section, in the same order.
    const auto objects = document_objects(database);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto& object = *objects[i].object;
        out += "| ";
        out += std::to_string(i + 1);
        // For schema "shop" and name "my table" the link's target is "#shop.my%20table", the same
        // text append_section puts into the id.
        out += " | [";
        Markdown::append_full_name(out, object);
        out += "](#";
        out += Markdown::anchor(object);
        out += ") | ";
        out += object_kind(objects[i]);
        out += " | ";
        append_markdown(out, object.get_comment());
        out += " |\n";
    }
    // The index goes out before the string is reused; from here on it holds one section at a time.
    file.write(out);
    for (const auto& item : objects) {
        out.clear();
        Markdown::append_section(out, item);
        file.write(out);
    }
    file.commit();
}

} // namespace Tavrin::Verdane::Supports::Data::Documents
