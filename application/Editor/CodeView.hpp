#pragma once

#include "application/Editor/IntelliSense/Completion.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtksourceview/gtksource.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Gtk { class Button; class CheckButton; class Entry; class Label; class Revealer; class TextView; class ToggleButton; }
namespace Tavrin::Verdane::Contracts::Setting { class EditorSetting; }
namespace Tavrin::IntelliSense { class DataHostManager; }

namespace Tavrin::Editor {

class SearchReplace;
class SettingActions;

// The one editor widget: a GtkSourceView over a buffer of the "sql" language, an overview map
// beside it when the preferences show one, a search-and-replace bar and a go-to-line bar that slide down over its top right
// corner, and a message bar above it for a failed load or save. It follows the editor preferences
// once initialized, and loads files through GtkSourceView's loader and saves them on a worker of its
// own, in a chosen encoding and line ending.
//
// A loaded file keeps its encoding and line ending, and saving it without edits writes the same
// bytes back (a byte-order mark stays in the text as U+FEFF, no line end is added at the end).
// The view shows a failed load or save in its message bar itself; owners need not show it again.
//
// Stands in other .ui files as a GtkBox taken with Gtk::Builder::get_widget_derived<CodeView>.
class CodeView : public Gtk::Box {
public:
    using EditorSettingPtr = std::shared_ptr<Verdane::Contracts::Setting::EditorSetting>;

    CodeView();
    CodeView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~CodeView() override;
    CodeView(const CodeView&) = delete;
    CodeView& operator=(const CodeView&) = delete;

    // The source view (completion, call tip and search work on it) and its overview map (null until
    // the preferences show it: the first map costs a font set-up of its own). While a file loads the
    // view shows an empty stand-in buffer; shows_buffer() tells.
    GtkSourceView* get_editor() const { return editor_; }
    Gtk::TextView& get_text_view() const { return *text_view_; }
    GtkSourceMap* get_overview() const { return overview_; }
    // Lent; created with the view and never replaced.
    GtkSourceBuffer* get_buffer() const { return buffer_; }
    GtkSourceSearchContext* get_search_context() const { return search_context_; }
    bool shows_buffer() const;
    IntelliSense::Completion& get_completion() { return completion_; }

    // Follows the editor preferences from now on: applies them now and again whenever the section
    // emits "changed" or one of its properties changes.
    void initialize(const EditorSettingPtr& setting);
    // Binds completion to a connection's cache and snippets in `registry` (borrowed; null: none).
    void intellisense(Tavrin::IntelliSense::DataHostManager* registry, const std::string& uuid_conn,
                      const std::string& provider);

    // Loads the file into the buffer in the view's encoding; the view shows the text once it is all
    // in, and it cannot be edited meanwhile.
    // On success the view is clean and takes the file's line ending. A file that does not decode
    // fails with the encoding and the position of the first byte that does not (the buffer then
    // holds what could be read, which cannot be saved while it holds undecodable bytes). The
    // callback runs on the main loop, and not at all when the view was destroyed first.
    void load_async(const std::string& filename, Verdane::AsyncCallback callback);
    static void load_finish(const Verdane::AsyncResultPtr& result); // throws Tavrin::Error
    // Writes the buffer to the file in the view's encoding and line ending: the text is taken now,
    // converted and written on a worker (an existing file is replaced whole through a temporary
    // file beside it). Success leaves the view clean unless it was changed while the save ran; a
    // failure leaves it dirty. Saves of one view reach the disk and complete in the order made.
    void save_async(const std::string& filename, Verdane::AsyncCallback callback);
    static void save_finish(const Verdane::AsyncResultPtr& result); // throws Tavrin::Error
    // The text as the bytes a save would write, exactly: in the view's encoding (or UTF-8 when a
    // character has no form in it; `charset` says which), line ends as they are, and bytes that did
    // not decode when the file was loaded (shown escaped) put back as they were.
    std::string get_bytes(std::string& charset) const;

    // Inserts at the end and scrolls there.
    void append(const std::string& text);
    // Inserts at the cursor and selects what was inserted.
    void insert(const std::string& text);
    void select_all();
    // Replaces the selection, or the whole text when nothing is selected.
    void update_selection(const std::string& text);
    // Opens the search bar with `selected_text` to search for; `replace` also shows the replace row.
    void show_search_replace(const std::string& selected_text, bool replace);

    bool get_dirty() const { return dirty_; }
    // The display name of the view's language (empty without one).
    std::string get_language() const;
    // The id of the view's language ("sql"; empty without one).
    std::string get_language_id() const;
    // Sets the language of that id, in any case; an unknown id leaves the view without one.
    void set_language(const std::string& id);
    // A text of more characters than this is shown plain: the language's analysis of the whole text
    // would take far longer than reading it and several times its memory. It keeps its language,
    // which comes back for the next smaller text.
    static constexpr int plain_text_chars = 5 * 1024 * 1024;
    // Whether the buffer carries the view's language now (not while loading nor for a text too large).
    bool get_language_applied() const { return gtk_source_buffer_get_language(buffer_) != nullptr; }
    // The line ending written on save.
    GtkSourceNewlineType get_line_ending() const { return line_ending_; }
    // A different value marks the view dirty and emits "changed"; notifies "line-ending" always.
    void set_line_ending(GtkSourceNewlineType line_ending);
    // The encoding used to load and save (never null).
    const GtkSourceEncoding* get_encoding() const { return encoding_; }
    // A clean view with a file reloads it in the new encoding; a clean view without a file becomes
    // dirty; a dirty view only takes the encoding. Null is refused.
    void set_encoding(const GtkSourceEncoding* encoding);
    // "line:column": the line from 1, the visual column from 0 (tabs expanded).
    std::string get_position() const;
    // "line" or "line:column" (line from 1, column in characters from 0); a line alone goes to its
    // first non-blank character; an empty text does nothing; unreadable text goes to the start.
    void set_position(const std::string& position);
    // The cursor as a character offset; an offset past the end places it at the end.
    int get_cursor_offset() const;
    void set_cursor_offset(int offset);
    // The whole text without leading and trailing white space.
    std::string get_text() const;
    // Replaces the whole text and detects its line ending again.
    void set_text(const std::string& text);
    // The selected text without leading and trailing white space; empty without a selection.
    std::string get_selection() const;
    bool get_show_line_numbers() const;
    void set_show_line_numbers(bool show);

    // This view's settings as actions (indentation, wrapping, language, …); made with the view.
    SettingActions& get_setting_actions() const { return *setting_actions_; }

    // The message the message bar shows (empty while it is closed).
    std::string get_message() const;

    // Every change of the buffer, a new line ending, or an encoding change that marked the view dirty.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    // A property changed: "dirty", "language", "line-ending", "encoding", "position", "text",
    // "show-line-numbers".
    sigc::signal<void(const std::string&)>& signal_property_notify() { return signal_property_notify_; }

    // The bars' widgets, for tests and owners that place the focus.
    Gtk::Revealer& get_search_revealer() const { return *revealer_search_; }
    Gtk::Revealer& get_goto_revealer() const { return *revealer_goto_; }
    Gtk::Entry& get_search_entry() const { return *entry_search_; }
    Gtk::Entry& get_replace_entry() const { return *entry_replace_; }
    Gtk::Entry& get_goto_entry() const { return *entry_goto_line_; }
    Gtk::Widget& get_options_box() const { return *box_options_; }
    Gtk::ToggleButton& get_mode_button() const { return *button_mode_; }
    Gtk::CheckButton& get_case_button() const { return *button_case_; }
    SearchReplace& get_search() const { return *search_; }

    // Applies the editor preferences now (what initialize and every later change do).
    void apply_settings();
    // The style sheet the preferences gave the editor.
    std::string get_css() const;

private:
    struct FileCall;
    void build(Gtk::Box& into);
    void on_buffer_changed();
    void set_dirty(bool dirty);
    void reload(Verdane::AsyncCallback callback);
    void start_loader(const std::shared_ptr<FileCall>& call, const GtkSourceEncoding* encoding);
    void loaded(const std::shared_ptr<FileCall>& call, GError* error, const GtkSourceEncoding* encoding);
    void load_failed(const std::shared_ptr<FileCall>& call, std::exception_ptr error);
    void saved(const std::shared_ptr<FileCall>& call, std::uint64_t edits, std::exception_ptr error);
    void end_loading();
    void fit_language();
    void show_buffer(bool show);
    void show_message(const std::string& text);
    void hide_message();
    bool on_editor_key(guint keyval, guint keycode, Gdk::ModifierType state);
    void open_goto();
    void go_to_line();
    void place_cursor(GtkTextIter* at, bool skip_blanks);
    void apply_font(const std::string& font_with_size);

    GtkSourceView* editor_ = nullptr;
    Gtk::TextView* text_view_ = nullptr;
    GtkSourceMap* overview_ = nullptr;
    Gtk::Revealer* revealer_search_ = nullptr;
    Gtk::Revealer* revealer_goto_ = nullptr;
    Gtk::Revealer* revealer_error_ = nullptr;
    Gtk::Label* label_error_ = nullptr;
    Gtk::Widget* box_options_ = nullptr;
    Gtk::Entry* entry_search_ = nullptr;
    Gtk::Entry* entry_replace_ = nullptr;
    Gtk::Entry* entry_goto_line_ = nullptr;
    Gtk::Button* button_previous_ = nullptr;
    Gtk::Button* button_next_ = nullptr;
    Gtk::ToggleButton* button_mode_ = nullptr;
    Gtk::CheckButton* button_regex_ = nullptr;
    Gtk::CheckButton* button_case_ = nullptr;
    Gtk::CheckButton* button_word_ = nullptr;
    Gtk::CheckButton* button_around_ = nullptr;
    Gtk::Button* button_replace_ = nullptr;
    Gtk::Button* button_replace_all_ = nullptr;

    bool dirty_ = false;
    std::uint64_t edits_ = 0;    // changes that make the view dirty, counted; a save clears only its own
    bool written_ = false;       // saved since the last load: the file's read-only mark no longer holds
    std::shared_ptr<Verdane::Async::SerialQueue> saves_; // saves write in the order they were made
    GtkSourceBuffer* buffer_ = nullptr;
    GtkSourceFile* file_ = nullptr;
    GtkSourceLanguage* language_ = nullptr; // the manager's; lives as long as the process
    GtkSourceBuffer* stand_in_ = nullptr;   // what the view shows while a file loads
    const GtkSourceEncoding* encoding_ = nullptr;
    GtkSourceNewlineType line_ending_ = GTK_SOURCE_NEWLINE_TYPE_LF;
    IntelliSense::Completion completion_;
    GtkSourceSearchContext* search_context_ = nullptr;
    std::unique_ptr<SearchReplace> search_;
    std::unique_ptr<SettingActions> setting_actions_;
    EditorSettingPtr setting_;
    GtkCssProvider* css_provider_ = nullptr;

    gulong changed_handler_ = 0;
    int loading_ = 0;            // loads under way; the text is not editable meanwhile
    bool editable_before_load_ = true;
    std::shared_ptr<CodeView*> life_; // what pending loads and saves look at; null once destroyed
    std::vector<sigc::connection> connections_;
    sigc::connection settings_idle_;
    sigc::signal<void()> signal_changed_;
    sigc::signal<void(const std::string&)> signal_property_notify_;
};

} // namespace Tavrin::Editor
