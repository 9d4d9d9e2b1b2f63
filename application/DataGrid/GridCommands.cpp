/*
 * Builds the table of named grid commands and the text work behind them. Small factories
 * (copy_cell, transform_cell, set_cell, on_grid, nothing) each wrap one kind of behaviour in a
 * Command, and all() lists the results once for the whole program. Copies and cell transforms read
 * the current cell and pass string values through transform(); set commands ask stamp() for a cell
 * text and a clipboard text. Both functions pick their work by a kind name and reach no grid or
 * clipboard, so the commands alone have side effects. A kind that neither function knows leaves
 * the cell and clipboard untouched.
 */
#include "application/DataGrid/GridCommands.hpp"

#include "Providers/Contract/ValueString.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <gdk/gdk.h>

#include <cstring>
#include <memory>

namespace Tavrin::DataGrid::GridCommands {

using Providers::Contract::ValueObjectPtr;
using Providers::Contract::ValueString;

namespace {

// Takes ownership of a string allocated by GLib: it is copied and then released with g_free, so
// the caller must not use or free it again. A null pointer becomes an empty string, which g_free
// accepts as well.
std::string take(char* text) {
    std::string out(text ? text : "");
    g_free(text);
    return out;
}

// Hashes the bytes by pointer and length, so a NUL inside the text counts too. The result is
// lower-case hexadecimal: 32 characters for MD5, 64 for SHA-256.
std::optional<std::string> checksum(GChecksumType type, const std::string& text) {
    return take(g_compute_checksum_for_data(type, reinterpret_cast<const guchar*>(text.data()), text.size()));
}

// Text for a string cell: UTF-8 only, so that nothing the cell cannot hold is stored or copied.
std::optional<std::string> as_text(std::string text) {
    // Given an explicit length, the check also refuses a NUL byte within the text, so what passes
    // can go through C string calls without being shortened.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
    return text;
}

// The clipboard may be null, as both getters below return when there is no default display; the
// text is then dropped quietly.
void put_text(GdkClipboard* clipboard, const std::string& text) {
    if (clipboard) gdk_clipboard_set_text(clipboard, text.c_str());
}

GdkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

// The selection pasted with the middle button, apart from the clipboard above: cell copies go
// here, while set commands use the ordinary clipboard.
GdkClipboard* primary() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_primary_clipboard(display) : nullptr;
}

// A null pointer is no string either, since the cast of null yields null.
bool is_string(const ValueObjectPtr& value) { return dynamic_cast<const ValueString*>(value.get()) != nullptr; }

// A copy of the current cell to the primary selection; string values are transformed first.
Command copy_cell(const char* name, const char* kind) {
    // Only the pointer `kind` is captured, not its characters, so it must outlive the command; the
    // string literals passed in all() do.
    return {name, [kind](DataGridView* grid) {
                if (!grid) return;
                const auto value = grid->query_cell_value();
                if (!value) return;
                std::string text = value->get_is_null() ? "" : value->to_string();
                // Without a kind a null is copied as the word NULL; with one it stays the empty
                // text chosen above. Values that are not strings skip the transform and are copied
                // as they print.
                if (!kind) {
                    if (value->get_is_null()) text = "NULL";
                } else if (is_string(value)) {
                    auto changed = transform(kind, text);
                    // A text without such a form leaves the selection as it was, rather than
                    // replacing it with nothing.
                    if (!changed) return;
                    text = std::move(*changed);
                }
                put_text(primary(), text);
            }};
}

// A string cell replaced by its transform, as an edit of its row.
Command transform_cell(const char* name, const char* kind) {
    // Unlike copy_cell, this leaves cells of other types alone, because the result is written back
    // and a digest or an encoded text would not fit a number or a date.
    return {name, [kind](DataGridView* grid) {
                if (!grid) return;
                const auto value = grid->query_cell_value();
                if (!value || !is_string(value)) return;
                // The cell is written only when the transform succeeds: "%zz" under url_decode
                // gives none, and the row is not marked by an edit.
                if (auto changed = transform(kind, value->to_string())) grid->update_cell_value(*changed);
            }};
}

// Works in part without a grid: the stamp is made first, the cell is updated if there is a grid,
// and the clipboard text is set in either case.
Command set_cell(const char* name, const char* kind) {
    return {name, [kind](DataGridView* grid) {
                GDateTime* now = g_date_time_new_now_local();
                // One time and one UUID serve both texts, so the cell and the clipboard cannot
                // disagree. The stamp holds its own strings, which is why the time can be released
                // straight after.
                const Stamp s = stamp(kind, now, take(g_uuid_string_random()));
                g_date_time_unref(now);
                if (!s.valid) return;
                if (grid) grid->update_cell_value(s.cell);
                if (s.clipboard) put_text(clipboard(), *s.clipboard);
            }};
}

// The run function is empty rather than unset, so calling it does no harm even though ready is
// false.
Command nothing(const char* name) {
    return {name, [](DataGridView*) {}, false};
}

// A row or copy command: needs a grid.
Command on_grid(const char* name, std::function<void(DataGridView&)> fn) {
    // The null check lives here once, which lets the wrapped functions take a reference.
    return {name, [fn = std::move(fn)](DataGridView* grid) {
                if (grid) fn(*grid);
            }};
}

// Changes only a to z, whatever the locale, which is all the hexadecimal digits of a UUID need.
std::string ascii_upper(const std::string& text) { return take(g_ascii_strup(text.c_str(), -1)); }

} // namespace

std::optional<std::string> transform(std::string_view kind, const std::string& text) {
    // Full Unicode case mapping, so the length can change: "straße" becomes "STRASSE".
    if (kind == "upper") return take(g_utf8_strup(text.c_str(), static_cast<gssize>(text.size())));
    if (kind == "lower") return take(g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size())));
    if (kind == "proper") return Verdane::Helpers::StringHelper::proper_case(text);
    if (kind == "md5") return checksum(G_CHECKSUM_MD5, text);
    if (kind == "sha1") return checksum(G_CHECKSUM_SHA1, text);
    if (kind == "sha256") return checksum(G_CHECKSUM_SHA256, text);
    if (kind == "sha384") return checksum(G_CHECKSUM_SHA384, text);
    if (kind == "sha512") return checksum(G_CHECKSUM_SHA512, text);
    if (kind == "base64_encode") return take(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
    if (kind == "base64_decode") {
        // GLib reports the decoded size here, as the bytes need not end in a NUL. "SGk=" gives
        // length 2 and "Hi"; "/w==" gives the single byte FF, which as_text refuses.
        gsize length = 0;
        guchar* bytes = g_base64_decode(text.c_str(), &length);
        const auto* data = reinterpret_cast<const char*>(bytes);
        // The decoded bytes as text: up to the first NUL byte.
        std::string out(data, data ? strnlen(data, length) : 0);
        g_free(bytes);
        return as_text(std::move(out));
    }
    // Everything but unreserved characters is escaped, while valid UTF-8 stays readable: "a b/é"
    // becomes "a%20b%2Fé".
    if (kind == "url_encode") return take(g_uri_escape_string(text.c_str(), nullptr, TRUE));
    if (kind == "url_decode") {
        // GLib refuses a malformed escape and an escaped NUL (and stops at a real NUL: a C text).
        if (text.find('\0') != std::string::npos) return std::nullopt;
        char* decoded = g_uri_unescape_string(text.c_str(), nullptr);
        if (!decoded) return std::nullopt;
        // Unescaping does not check the encoding: "%FF" is a well-formed escape but decodes to a
        // byte that is no UTF-8, so as_text has the last word.
        return as_text(take(decoded));
    }
    return std::nullopt;
}

// Three outcomes must stay apart: an unknown kind is not valid, a valid stamp without a cell text
// means SQL NULL, and an empty cell text is an empty string.
Stamp stamp(std::string_view kind, GDateTime* now, const std::string& uuid) {
    const auto format = [now](const char* f) { return take(g_date_time_format(now, f)); };
    if (kind == "null") return {true, std::nullopt, std::nullopt};
    if (kind == "empty") return {true, std::string(), std::nullopt};
    if (kind == "year") return {true, std::to_string(g_date_time_get_year(now)), std::nullopt};
    if (kind == "time") return {true, format("%H:%M:%S"), std::nullopt};
    // The cell gets the year first and the clipboard the day first: 5 March 2024 is stored as
    // 2024-03-05 and copied as 05/03/2024.
    if (kind == "date") return {true, format("%Y-%m-%d"), format("%d/%m/%Y")};
    if (kind == "datetime") return {true, format("%Y-%m-%d %H:%M:%S"), take(g_date_time_format_iso8601(now))};
    if (kind == "timestamp")
        return {true, std::to_string(static_cast<long long>(g_date_time_to_unix(now))), format("%Y-%m-%d %H:%M:%S")};
    // The cell gets the upper-case form and the clipboard the UUID in the case it came in, both in
    // braces; guid_raw does the same without them.
    if (kind == "guid") return {true, "{" + ascii_upper(uuid) + "}", "{" + uuid + "}"};
    if (kind == "guid_raw") return {true, ascii_upper(uuid), uuid};
    return {};
}

const std::vector<Command>& all() {
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid. The second argument of the cell factories must match a kind in transform() or stamp()
    // letter for letter; the compiler does not check it.
    static const std::vector<Command> commands = {
        on_grid("insert_row", [](DataGridView& g) { if (g.get_content()) g.row_new_and_insert(g.first_selected_position()); }),
        on_grid("clone_row", [](DataGridView& g) { if (g.get_content()) g.row_new_and_clone(g.first_selected_position()); }),
        on_grid("delete_rows", [](DataGridView& g) { if (g.get_content()) g.rows_delete_clicked_handler(); }),
        on_grid("copy_rows", [](DataGridView& g) { g.rows_copy_as_text(); }),
        on_grid("paste_rows", [](DataGridView& g) { if (g.get_content()) g.rows_new_and_paste(); }),
        on_grid("select_all", [](DataGridView& g) { g.select_all(); }),
        on_grid("select_inverse", [](DataGridView& g) { g.select_inverse(); }),
        on_grid("goto_cell", [](DataGridView& g) { g.show_goto_cell(); }),
        on_grid("refresh", [](DataGridView& g) { g.page_refresh_clicked_handler(); }),
        on_grid("copy_column_short", [](DataGridView& g) { g.columns_copy_name(false); }),
        on_grid("copy_column_full", [](DataGridView& g) { g.columns_copy_name(true); }),
        on_grid("copy_sql_insert", [](DataGridView& g) { g.rows_copy_as_sql_insert(); }),
        on_grid("copy_sql_update", [](DataGridView& g) { g.rows_copy_as_sql_update(); }),
        on_grid("copy_sql_delete", [](DataGridView& g) { g.rows_copy_as_sql_delete(); }),
        on_grid("copy_tsv_column", [](DataGridView& g) { g.rows_copy_as_dsv("\t", DataAction::ColumnOnly); }),
        on_grid("copy_tsv_data", [](DataGridView& g) { g.rows_copy_as_dsv("\t", DataAction::DataOnly); }),
        on_grid("copy_tsv_all", [](DataGridView& g) { g.rows_copy_as_dsv("\t", DataAction::ColumnData); }),
        on_grid("copy_csv_column", [](DataGridView& g) { g.rows_copy_as_dsv(",", DataAction::ColumnOnly); }),
        on_grid("copy_csv_data", [](DataGridView& g) { g.rows_copy_as_dsv(",", DataAction::DataOnly); }),
        on_grid("copy_csv_all", [](DataGridView& g) { g.rows_copy_as_dsv(",", DataAction::ColumnData); }),
        on_grid("copy_as_json", [](DataGridView& g) { g.rows_copy_as_json(); }),
        on_grid("copy_as_array", [](DataGridView& g) { g.rows_copy_as_array(); }),
        on_grid("copy_as_table", [](DataGridView& g) { g.rows_copy_as_table(); }),
        copy_cell("copy_directly", nullptr),
        copy_cell("copy_upper", "upper"),
        copy_cell("copy_lower", "lower"),
        copy_cell("copy_proper", "proper"),
        copy_cell("copy_md5", "md5"),
        copy_cell("copy_sha1", "sha1"),
        copy_cell("copy_sha256", "sha256"),
        copy_cell("copy_sha384", "sha384"),
        copy_cell("copy_sha512", "sha512"),
        nothing("copy_encrypt"),
        nothing("copy_decrypt"),
        copy_cell("copy_base64_encode", "base64_encode"),
        copy_cell("copy_base64_decode", "base64_decode"),
        copy_cell("copy_url_encode", "url_encode"),
        copy_cell("copy_url_decode", "url_decode"),
        set_cell("value_null", "null"),
        set_cell("value_empty", "empty"),
        nothing("value_function"),
        set_cell("value_year", "year"),
        set_cell("value_time", "time"),
        set_cell("value_date", "date"),
        set_cell("value_datetime", "datetime"),
        set_cell("value_timestamp", "timestamp"),
        set_cell("value_guid", "guid"),
        set_cell("value_guid_raw", "guid_raw"),
        nothing("value_geolocation"),
        transform_cell("value_upper", "upper"),
        transform_cell("value_lower", "lower"),
        transform_cell("value_proper", "proper"),
        transform_cell("value_md5", "md5"),
        transform_cell("value_sha1", "sha1"),
        transform_cell("value_sha256", "sha256"),
        transform_cell("value_sha384", "sha384"),
        transform_cell("value_sha512", "sha512"),
        nothing("value_encrypt"),
        nothing("value_decrypt"),
        transform_cell("value_base64_encode", "base64_encode"),
        transform_cell("value_base64_decode", "base64_decode"),
        transform_cell("value_url_encode", "url_encode"),
        transform_cell("value_url_decode", "url_decode"),
    };
    return commands;
}

} // namespace Tavrin::DataGrid::GridCommands
