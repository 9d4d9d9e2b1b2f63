/*
 * Converts between a list of worksheet records and a JSON object whose "views" array holds them.
 * The record's type name decides its kind, and the kind decides which further members are read or
 * written, so load() and save() apply the same has_file() and has_text() tests and must change
 * together. Reading is tolerant: a member that is absent or of the wrong type leaves the field's
 * default. A file whose root is not an object is marked to be kept before it is written over.
 */
#include "core/Supports/Setting/WorkspaceLayout.hpp"

#include "core/Supports/Log/Warning.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace Tavrin::Verdane::Supports::Setting {

using nlohmann::ordered_json;

namespace {

// load() searches this table to turn a type name back into a kind, so a new kind must be added
// here as well as in meta_name(); otherwise it is saved but skipped on loading.
constexpr LayoutView::Kind kinds[] = {LayoutView::Kind::Work, LayoutView::Kind::File, LayoutView::Kind::Text,
                                      LayoutView::Kind::Meta, LayoutView::Kind::Design};

bool has_text(LayoutView::Kind kind) { return kind == LayoutView::Kind::Text || kind == LayoutView::Kind::Design; }
// Text and Design count as file kinds too, so they carry a filename besides their own members.
bool has_file(LayoutView::Kind kind) { return kind == LayoutView::Kind::File || has_text(kind); }

// A member of the record's type: text, a 32-bit integer or a boolean; another type keeps the value.
void take(const ordered_json& record, const char* name, std::string& out) {
    auto it = record.find(name);
    if (it != record.end() && it->is_string()) out = it->get<std::string>();
}
void take(const ordered_json& record, const char* name, int& out) {
    auto it = record.find(name);
    if (it == record.end() || !it->is_number_integer()) return;
    // The value is read in the wider type first so that the range can be tested before narrowing:
    // 2147483648 is one too large for a 32-bit int and leaves the field as it was.
    const auto value = it->get<long long>();
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        out = static_cast<int>(value);
}
void take(const ordered_json& record, const char* name, bool& out) {
    auto it = record.find(name);
    if (it != record.end() && it->is_boolean()) out = it->get<bool>();
}

} // namespace

const char* LayoutView::meta_name(Kind kind) {
    switch (kind) {
    case Kind::File: return "TavrinContractsSettingsFileView";
    case Kind::Text: return "TavrinContractsSettingsTextView";
    case Kind::Meta: return "TavrinContractsSettingsMetaView";
    case Kind::Design: return "TavrinContractsSettingsDesignView";
    case Kind::Work: break;
    }
    // Work leaves the switch and ends here, which also gives the function a result for a value
    // outside the enum.
    return "TavrinContractsSettingsWorkView";
}

WorkspaceLayout::WorkspaceLayout(std::string filename) { file_.set_filename(filename); }

bool WorkspaceLayout::load() {
    ordered_json root;
    switch (file_.read(root)) {
    case JsonFile::Status::Missing:
    case JsonFile::Status::Unreadable:
        return false;
    case JsonFile::Status::Empty:
        // A null root is not an object, so an empty file takes the same path as one with the wrong
        // root: a warning, and the file is kept at the next write.
        root = nullptr;
        break;
    case JsonFile::Status::Read:
        break;
    }
    if (!root.is_object()) {
        TAVRIN_LOG_WARNING("Load and get root object failed.");
        file_.keep_on_next_write();
        return false;
    }
    if (root.empty()) {
        TAVRIN_LOG_WARNING("Root object is empty object");
        return false;
    }
    auto views = root.find("views");
    // An object without a usable "views" array counts as a layout with no worksheets, not as a
    // failure.
    if (views == root.end() || !views->is_array()) return true;
    for (const auto& record : *views) {
        std::string meta;
        if (record.is_object()) take(record, "meta", meta);
        // Points into the static kinds table, so it stays valid after the search; null means that
        // no type name matched. A record that is not an object, or has no "meta" text, ends up
        // here with an empty name and is skipped.
        const LayoutView::Kind* kind = nullptr;
        for (const auto& k : kinds)
            if (record.is_object() && meta == LayoutView::meta_name(k)) kind = &k;
        if (!kind) {
            TAVRIN_LOG_WARNING("Failed to new object: meta -> %s", meta.c_str());
            continue;
        }
        // A fresh view for each record, so members missing from one record cannot inherit values
        // from the one before.
        LayoutView view;
        view.kind = *kind;
        take(record, "view", view.view);
        take(record, "icon", view.icon);
        take(record, "title", view.title);
        take(record, "database", view.database);
        take(record, "schema", view.schema);
        take(record, "content", view.content);
        if (has_file(view.kind)) take(record, "filename", view.filename);
        if (has_text(view.kind)) {
            take(record, "position", view.position);
            take(record, "dirty", view.dirty);
            take(record, "encoding", view.encoding);
        }
        if (view.kind == LayoutView::Kind::Meta) {
            take(record, "sql", view.sql);
            take(record, "page", view.page);
            take(record, "line", view.line);
        }
        views_.push_back(std::move(view));
    }
    return true;
}

bool WorkspaceLayout::save() {
    // The file may be one this object never read: one that cannot be used is kept aside, never
    // replaced.
    ordered_json old;
    // The old content is read for this test alone and is not merged. A file holding [1] parses but
    // is no object, so it is marked to be kept; a readable object is simply replaced.
    if (file_.read(old) == JsonFile::Status::Read && !old.is_object()) file_.keep_on_next_write();
    ordered_json list = ordered_json::array();
    for (const auto& view : views_) {
        ordered_json record = ordered_json::object();
        record["meta"] = LayoutView::meta_name(view.kind);
        record["view"] = view.view;
        record["icon"] = view.icon;
        record["title"] = view.title;
        record["database"] = view.database;
        record["schema"] = view.schema;
        record["content"] = view.content;
        if (has_file(view.kind)) record["filename"] = view.filename;
        if (has_text(view.kind)) {
            record["position"] = view.position;
            record["dirty"] = view.dirty;
            // The member is left out when empty, and load() then leaves the field at its empty
            // default, so the view comes back equal.
            if (!view.encoding.empty()) record["encoding"] = view.encoding;
        }
        if (view.kind == LayoutView::Kind::Meta) {
            record["sql"] = view.sql;
            record["page"] = view.page;
            record["line"] = view.line;
        }
        list.push_back(std::move(record));
    }
    ordered_json root = ordered_json::object();
    root["views"] = std::move(list);
    return file_.write(root, 4);
}

} // namespace Tavrin::Verdane::Supports::Setting
