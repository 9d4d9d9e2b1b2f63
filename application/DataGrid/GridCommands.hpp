#pragma once

#include <glib.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::DataGrid {

class DataGridView;

// The commands of the "datagrid" action group, in their fixed order: rows, copies of the selected
// rows, copies of the current cell to the primary selection, values set into the current cell and
// transforms of it. The main window's group runs them on the grid of the worksheet in front; a
// grid also carries them itself (for its context menu), run on that grid.
namespace GridCommands {

struct Command {
    const char* name;
    // `grid` is null when the worksheet in front is a data sheet without a grid: only the
    // commands that set a value still put their text on the clipboard then.
    std::function<void(DataGridView* grid)> run;
    // False for the commands whose target (encryption, SQL functions, geolocation) does not exist
    // yet: their actions stay greyed out.
    bool ready = true;
};

const std::vector<Command>& all();

// A cell text transformed: "upper", "lower", "proper", "md5", "sha1", "sha256", "sha384",
// "sha512", "base64_encode", "base64_decode", "url_encode", "url_decode". None when the text has
// no such form (a malformed percent escape, an escaped or decoded NUL byte, or bytes that are not
// UTF-8 text) or the kind is unknown.
std::optional<std::string> transform(std::string_view kind, const std::string& text);

// What a set-value command hands to the cell (none: SQL NULL) and puts on the clipboard (none:
// nothing), for "null", "empty", "year", "time", "date", "datetime", "timestamp", "guid" and
// "guid_raw", from a local time and a lower-case UUID.
struct Stamp {
    bool valid = false;
    std::optional<std::string> cell;
    std::optional<std::string> clipboard;
};
Stamp stamp(std::string_view kind, GDateTime* now, const std::string& uuid);

} // namespace GridCommands
} // namespace Tavrin::DataGrid
