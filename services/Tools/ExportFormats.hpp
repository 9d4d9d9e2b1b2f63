#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Supports::Data::Extractors { class BaseExtractor; }

namespace Tavrin::Tools {

// One file format the export wizard offers: its key (the "FORMAT" option), its label (untranslated;
// the format page translates it), the extension of the files it writes, and the writer it makes.
// A format whose writer is not there yet has no factory: the page shows it insensitive.
struct ExportFormat {
    const char* id;
    const char* label;
    const char* extension;
    std::shared_ptr<Verdane::Supports::Data::Extractors::BaseExtractor> (*factory)();
};

// The eight formats in the order the format page lists them; the one table of them.
const std::vector<ExportFormat>& export_formats();
// The format of this key, or null.
const ExportFormat* find_export_format(const std::string& id);

} // namespace Tavrin::Tools
