#pragma once

#include "services/IntelliSense/CodeUnit.hpp"

#include <adwaita.h>
#include <gtkmm/builder.h>
#include "application/Dialogs/SelfDeleting.hpp"

#include <gtkmm/window.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Widgets { class PlainTextView; }

namespace Tavrin::Contracts::Ide { class IApplication; }

namespace Tavrin::Dialogs {

// Edits one user snippet in place: its trigger word, database kind, category, description, code,
// and the placeholder ranges of the code. Everything, ranges included, is written into the snippet
// only on OK; Cancel, Escape and closing the window change nothing. Ranges follow their characters
// while the code is edited, and keep them when OK trims blank lines and spaces around the code.
// The window deletes itself once closed: callers create, initialize and present it and keep no
// pointer. Saving the snippet file is the snippet store's business.
class SnippetDialog : public Gtk::Window {
public:
    // Transient for the application's main window, with the editor preferences of its store; the
    // caller sets the title ("Append snippet", "Edit snippet").
    static SnippetDialog* create(const Contracts::Ide::IApplication& context);
    SnippetDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                  const Contracts::Ide::IApplication& context);
    ~SnippetDialog() override;

    // Loads the snippet into the widgets and remembers it; null is refused (critical log).
    void initialize(const Glib::RefPtr<IntelliSense::CodeUnit>& unit);

    // The selected code becomes a placeholder (nothing without a selection).
    void add_placeholder();
    // Forgets the placeholder that covers exactly the selection, if any, and unmarks the selection.
    void remove_placeholder();
    // The ranges as they stand now in the code (character offsets), in list order.
    std::vector<IntelliSense::CodeUnit::TextUnit> get_ranges() const;

    Editor::CodeView& get_code() const { return *editor_code_; }
    Widgets::PlainTextView& get_description() const { return *editor_desc_; }
    AdwEntryRow* get_trigger_row() const { return entry_trigger_; }
    AdwComboRow* get_database_row() const { return combo_database_; }
    AdwComboRow* get_category_row() const { return combo_category_; }

    // OK wrote the fields into the snippet (not emitted on Cancel).
    sigc::signal<void(const Glib::RefPtr<IntelliSense::CodeUnit>&)>& signal_applied() { return signal_applied_; }

    // The database kinds offered: "General" and the supported vendor.
    static const std::vector<std::string>& databases();

private:
    struct Range {
        GtkTextMark* start;
        GtkTextMark* end;
    };
    GtkTextBuffer* code_buffer() const;
    void add_range(const GtkTextIter* start, const GtkTextIter* end);
    void apply();
    void dismiss();

    Editor::CodeView* editor_code_ = nullptr;
    Widgets::PlainTextView* editor_desc_ = nullptr;
    AdwEntryRow* entry_trigger_ = nullptr;
    AdwComboRow* combo_database_ = nullptr;
    AdwComboRow* combo_category_ = nullptr;
    GtkTextTag* tag_ = nullptr;
    Glib::RefPtr<IntelliSense::CodeUnit> unit_;
    std::vector<Range> ranges_;
    std::vector<sigc::connection> connections_;
    SelfDeleting deleting_{*this};
    sigc::signal<void(const Glib::RefPtr<IntelliSense::CodeUnit>&)> signal_applied_;
};

} // namespace Tavrin::Dialogs
