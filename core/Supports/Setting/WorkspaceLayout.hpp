#pragma once

#include "core/Supports/Setting/JsonFile.hpp"

#include <string>
#include <vector>

namespace Tavrin::Verdane::Supports::Setting {

// One worksheet of a saved layout. The kind says which members the record has in the file: every
// record has the six names; a file record adds `filename`; a text record adds `position`, `dirty`
// and `encoding` to that; a meta record adds `sql`, `page` and `line` to the six. A design record
// (a designer that keeps unsaved text: the SQL view designer) has the text record's members, its
// `content` the object and its `filename` the backup of the unsaved text.
struct LayoutView {
    enum class Kind { Work, File, Text, Meta, Design };
    Kind kind = Kind::Work;
    std::string view;     // the registered type name of the worksheet
    std::string icon;
    std::string title;
    std::string database;
    std::string schema;
    std::string content;  // the object, a search word, or the backup of unsaved text
    std::string filename; // File, Text, Design (its backup)
    int position = 0;     // Text, Design
    bool dirty = false;   // Text, Design
    std::string encoding; // Text, Design: the charset of the backup's bytes ("" for the editor's own)
    std::string sql;      // Meta
    int page = 0;         // Meta
    int line = 0;         // Meta

    // The record's type name in the file ("TavrinContractsSettingsTextView", …).
    static const char* meta_name(Kind kind);
    bool operator==(const LayoutView&) const = default;
};

// The worksheets of one connection's tab, as the file "layout.json" in the connection's folder
// keeps them: {"views": [{"meta": …, "view": …, …}, …]}. Reading appends to the list; writing
// replaces the file atomically. A file that cannot be read is kept aside at the next write.
// No GTK and no main loop: the workspace reads and writes it on a worker.
class WorkspaceLayout {
public:
    explicit WorkspaceLayout(std::string filename);

    const std::string& get_filename() const { return file_.filename(); }
    void set_filename(const std::string& filename) { file_.set_filename(filename); }
    std::vector<LayoutView>& get_views() { return views_; }
    const std::vector<LayoutView>& get_views() const { return views_; }

    // Appends the file's records; false (with a warning) when the file is missing or unusable.
    // Records of an unknown type are skipped with a warning; the others still load.
    bool load();
    // Writes every record; false (with a warning) when the file could not be written: the file
    // that was there stays as it was, and get_error() says why.
    bool save();
    const std::string& get_error() const { return file_.write_error(); }

private:
    JsonFile file_;
    std::vector<LayoutView> views_;
};

} // namespace Tavrin::Verdane::Supports::Setting
