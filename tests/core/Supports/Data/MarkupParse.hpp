#pragma once

// Reads back what the HTML and Markdown writers made, as an independent reader would: the page
// through Python's HTML parser, the Markdown table split at its unescaped bars.

#include "tests/application/Tools/ClientRun.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

using Grid = std::vector<std::vector<std::string>>;

inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct HtmlText {
    std::vector<Grid> tables; // each table's rows of th and td texts
    std::vector<std::string> headings; // h2 and h3 texts
    std::string title;
};

inline HtmlText parse_html(const std::string& path, const TempDir& dir) {
    static const char* script = R"(
import html.parser, json, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.headings, self.title, self.text, self.into = [], [], '', None, None
    def handle_starttag(self, tag, attrs):
        if tag == 'table': self.tables.append([])
        elif tag == 'tr': self.tables[-1].append([])
        elif tag in ('th', 'td', 'h2', 'h3', 'title'): self.text = ''
    def handle_endtag(self, tag):
        if tag in ('th', 'td'): self.tables[-1][-1].append(self.text)
        elif tag in ('h2', 'h3'): self.headings.append(self.text)
        elif tag == 'title': self.title = self.text
        else: return
        self.text = None
    def handle_data(self, data):
        if self.text is not None: self.text += data
p = P()
p.feed(open(sys.argv[1], encoding='utf-8', newline='').read())
p.close()
json.dump({'tables': p.tables, 'headings': p.headings, 'title': p.title}, open(sys.argv[2], 'w'))
)";
    const std::string out = dir.file("parsed.json");
    EXPECT_EQ(run_client({"python3", "-c", script, path, out}, "", "", ""), 0);
    const auto json = nlohmann::json::parse(file_text(out));
    return {json["tables"].get<std::vector<Grid>>(), json["headings"].get<std::vector<std::string>>(),
            json["title"].get<std::string>()};
}

// The table lines of a Markdown text (those starting with "|") split at the bars no backslash
// escapes, each cell trimmed of one blank on either side and its escapes undone; alignment lines
// are dropped. Tables are separated by any other line.
inline std::vector<Grid> parse_markdown(const std::string& text) {
    using namespace std::literals;
    std::vector<Grid> tables;
    std::istringstream lines(text);
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        if (!line.starts_with('|')) {
            in_table = false;
            continue;
        }
        if (line.find('-') != std::string::npos && line.find_first_not_of("|-: ") == std::string::npos) continue;
        if (!in_table) tables.emplace_back();
        in_table = true;
        std::vector<std::string> cells;
        std::string cell;
        bool open = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                cell += line[++i];
                continue;
            }
            if (line[i] == '|') {
                if (open) cells.push_back(cell);
                cell.clear();
                open = true;
                continue;
            }
            cell += line[i];
        }
        for (auto& c : cells) {
            if (c.starts_with(' ')) c.erase(0, 1);
            if (c.ends_with(' ')) c.pop_back();
            for (const auto& [from, to] : {std::pair{"<br>"s, "\n"s}, {"&lt;"s, "<"s}, {"&amp;"s, "&"s}})
                for (std::size_t at = 0; (at = c.find(from, at)) != std::string::npos; at += to.size())
                    c.replace(at, from.size(), to);
        }
        tables.back().push_back(std::move(cells));
    }
    return tables;
}

} // namespace Tavrin::TestSupport
