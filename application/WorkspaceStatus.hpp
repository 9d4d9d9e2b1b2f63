#pragma once

#include <giomm/menu.h>
#include <gtkmm/builder.h>
#include <sigc++/connection.h>

#include <cstddef>
#include <string>
#include <vector>

typedef struct _GtkSourceView GtkSourceView;
typedef struct _GtkTextBuffer GtkTextBuffer;
typedef struct _GtkTextIter GtkTextIter;
namespace Gtk { class Box; class Entry; class Label; class Widget; }

namespace Tavrin {

namespace Objects { class Worksheet; }
namespace Editor { class CodeView; }

// The status bar of a workspace: the message of the worksheet in front and, while that one edits
// SQL, its editor's language, encoding, line ending, wrapping, indentation and cursor position.
//
// It is bound to one worksheet at a time (bind(), when the page in front changes) and follows what
// that worksheet and its editor signal: nothing is polled. The editor's settings menus and the wrap
// toggle act on that editor's own action group (`Editor::SettingActions`), inserted here under
// "editor" while it is bound, so tabs never share a state. The position label is redrawn once per
// turn of the main loop however many cursor moves came in between.
class WorkspaceStatus {
public:
    // Takes the status bar's widgets from the workspace's builder.
    explicit WorkspaceStatus(const Glib::RefPtr<Gtk::Builder>& builder);
    ~WorkspaceStatus();
    WorkspaceStatus(const WorkspaceStatus&) = delete;
    WorkspaceStatus& operator=(const WorkspaceStatus&) = delete;

    // Shows `sheet` (null: nothing) and follows it from now on; the same sheet again only redraws.
    void bind(Objects::Worksheet* sheet);
    Objects::Worksheet* get_bound() const { return sheet_; }
    // The editor whose settings are shown, or null.
    Editor::CodeView* get_editor() const { return editor_; }
    // Redraws every part from the bound worksheet now.
    void refresh();

    Gtk::Label* get_message_label() const { return message_; }
    // One of the editor's widgets by its id in workspace.ui ("editor_position", …), or null.
    Gtk::Widget* get_widget(const std::string& id) const;

    // "Indent: Off", "Spaces: 4", "Tabs: 8:4" (tab width, then the indent width when it differs).
    static std::string indent_label_of(GtkSourceView* view);
    // "Ln 3, Col 2, Pos 17", or with a selection "Ln 3, Col 2, Sel 4" (its length in UTF-8 bytes).
    static std::string position_label_of(const Editor::CodeView& editor);
    // The UTF-8 length of the text between two places of one buffer, counted without copying it.
    static std::size_t selection_bytes(const GtkTextIter& start, const GtkTextIter& end);

    // Counts the UTF-8 bytes between two places of a buffer, some lines at a time. It keeps line
    // numbers, not iterators, so the buffer may change between two calls (the count is then
    // wrong, and whoever follows the buffer starts a new one).
    struct ByteCount {
        GtkTextBuffer* buffer;
        int line, last, from, end_index;
        std::size_t bytes = 0;
        ByteCount(const GtkTextIter& start, const GtkTextIter& end);
        // Counts at most `lines` more lines; true once the count is complete.
        bool advance(int lines);
    };
    // The lines counted in one turn of the main loop (a few milliseconds' work).
    static constexpr int lines_per_step = 20000;

private:
    void unbind();
    void bind_editor(Editor::CodeView* editor);
    void release_editor();
    void show_settings();
    void show_position();
    void queue_position();
    void go_to_position();
    static Glib::RefPtr<Gio::Menu> build_encoding_menu();
    static Glib::RefPtr<Gio::Menu> build_language_menu();

    Gtk::Label* message_ = nullptr;
    Gtk::Box* status_end_ = nullptr;
    std::vector<Gtk::Widget*> editor_widgets_;
    Gtk::Label* language_label_ = nullptr;
    Gtk::Label* encoding_label_ = nullptr;
    Gtk::Label* line_ending_label_ = nullptr;
    Gtk::Label* indentation_label_ = nullptr;
    Gtk::Label* position_label_ = nullptr;
    Gtk::Entry* position_entry_ = nullptr;

    Objects::Worksheet* sheet_ = nullptr;
    Editor::CodeView* editor_ = nullptr;
    GtkTextBuffer* buffer_ = nullptr; // the bound editor's, held while bound
    std::vector<sigc::connection> sheet_connections_;
    std::vector<sigc::connection> editor_connections_;
    sigc::connection position_idle_;
    sigc::connection count_idle_;
};

} // namespace Tavrin
