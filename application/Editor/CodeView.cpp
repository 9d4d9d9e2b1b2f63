/*
 * Puts a source editor together with its search, go-to-line and message bars, applies the editor
 * preferences to it, and loads and saves files without blocking the main loop. build() wires the
 * widgets once; after that edits arrive through the buffer's changed signal, which raises the edit
 * counter and the dirty flag. A load runs from reload() through start_loader() to loaded(), with
 * the buffer detached from the view meanwhile. A save copies the text, writes it on a worker and
 * ends in saved(). Both carry a FileCall whose shared life pointer tells a late callback whether
 * the view still exists.
 */
#include "application/Editor/CodeView.hpp"

#include "Providers/Contract/Error.hpp"
#include "application/Editor/CodeUtils.hpp"
#include "application/Editor/FileDecoding.hpp"
#include "application/Editor/FileWriting.hpp"
#include "application/Editor/SearchReplace.hpp"
#include "application/Editor/SettingActions.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "core/Contracts/Setting/EditorSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <cstdio>

namespace Tavrin::Editor {

using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Helpers::StringHelper;

namespace {

// Shared by build() and apply_font(), so that changing the font keeps the provider at the same
// rank.
constexpr guint css_priority = 600;

// The domain travels as the name of its quark; load_failed() and saved() compare that name to tell
// the library's own errors from others.
Error to_error(const GError* error) {
    return Error(g_quark_to_string(error->domain), error->code, error->message);
}

// The parse name is UTF-8 and can be put into a message as it is.
std::string path_of(GFile* location) {
    char* name = g_file_get_parse_name(location);
    std::string path(name ? name : "");
    g_free(name);
    return path;
}

// Compares names without regard to case and not pointers, so two records of one charset count as
// equal.
bool same_charset(const GtkSourceEncoding* a, const GtkSourceEncoding* b) {
    return g_ascii_strcasecmp(gtk_source_encoding_get_charset(a), gtk_source_encoding_get_charset(b)) == 0;
}

// "line" or "line:column"; how many of the two were read.
int read_position(const std::string& text, int& line, int& column) {
    // "12:5" gives 2 and "12" gives 1 with the column untouched, so callers set their defaults
    // first. Text without a leading number gives 0.
    return std::sscanf(text.c_str(), "%d:%d", &line, &column);
}

// A UTF-16 file is read in the byte order its mark names (little-endian without one), so that
// the mark stays in the text and saving writes the same bytes back.
const GtkSourceEncoding* utf16_for(const char* head, gsize length) {
    // The length is tested first, so a null head with length 0 is not read. The casts matter where
    // char is signed: the byte 0xFE would otherwise compare as -2.
    const bool big = length >= 2 && static_cast<unsigned char>(head[0]) == 0xFE && static_cast<unsigned char>(head[1]) == 0xFF;
    return gtk_source_encoding_get_from_charset(big ? "UTF-16BE" : "UTF-16LE");
}

// The first map of a process loads a font configuration of its own (about 100 ms), so a map is
// made only once the preferences show it, beside the editor's scrolled window. A hidden map still
// lays out the whole text as a second view: it follows the editor only while shown.
void show_overview(GtkSourceMap*& overview, GtkSourceView* editor, bool show) {
    if (!overview) {
        // A map that was never wanted is never built; once built, it is kept and only hidden.
        if (!show) return;
        overview = GTK_SOURCE_MAP(gtk_source_map_new());
        GtkWidget* map = GTK_WIDGET(overview);
        gtk_widget_set_margin_start(map, 5);
        gtk_widget_set_margin_end(map, 5);
        gtk_widget_set_margin_top(map, 5);
        gtk_widget_set_margin_bottom(map, 5);
        gtk_widget_set_hexpand(map, FALSE);
        gtk_widget_add_css_class(map, "source-map");
        // Relies on the widget tree of the UI file: the editor's parent is the scrolled window,
        // and that one's parent is a box which takes the map as its last child.
        GtkWidget* scrolled = gtk_widget_get_parent(GTK_WIDGET(editor));
        gtk_box_append(GTK_BOX(gtk_widget_get_parent(scrolled)), map);
    }
    gtk_source_map_set_view(overview, show ? editor : nullptr);
    gtk_widget_set_visible(GTK_WIDGET(overview), show);
}

} // namespace

// One load or save under way. The view may be destroyed before it ends: `life` then holds null.
struct CodeView::FileCall {
    std::shared_ptr<CodeView*> life;
    AsyncCallback callback;
    std::string path;
    std::string charset;
    // Set by start_loader() and owned by the call, so the loader lives until the last holder of
    // the call is gone; it stays null for a save.
    GtkSourceFileLoader* loader = nullptr;

    ~FileCall() {
        if (loader) g_object_unref(loader);
    }
    // Null once the view is destroyed. Every completion handler tests this before it touches the
    // view, and in that case ends without running the callback.
    CodeView* view() const { return *life; }
    // Reports the end of the call, with success when no error is given. A missing callback is
    // allowed: set_encoding() reloads without one.
    void deliver(std::exception_ptr error = nullptr) const {
        if (!callback) return;
        auto result = std::make_shared<AsyncResult>(nullptr);
        if (error) result->set_error(error);
        callback(result);
    }
};

CodeView::CodeView() : Gtk::Box(Gtk::Orientation::VERTICAL), completion_(*this) { build(*this); }

CodeView::CodeView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::Box(cobject), completion_(*this) {
    // The box comes from a UI description here, so the orientation is set by hand to match the
    // other constructor.
    set_orientation(Gtk::Orientation::VERTICAL);
    build(*this);
}

// Runs once, from either constructor. The order matters: the buffer exists before the search
// context, the context before SearchReplace, and the setting actions come last because they
// receive the whole view.
void CodeView::build(Gtk::Box& into) {
    gtk_source_init();
    life_ = std::make_shared<CodeView*>(this);
    auto builder = Gtk::Builder::create_from_resource("/app/ui/code_view.ui");
    editor_ = GTK_SOURCE_VIEW(builder->get_object("editor")->gobj());
    // Wraps the same widget as editor_, so the C++ signal and controller calls and the C calls act
    // on one object.
    text_view_ = Glib::wrap(GTK_TEXT_VIEW(editor_));
    revealer_search_ = builder->get_widget<Gtk::Revealer>("revealer_search");
    revealer_goto_ = builder->get_widget<Gtk::Revealer>("revealer_goto");
    revealer_error_ = builder->get_widget<Gtk::Revealer>("revealer_error");
    label_error_ = builder->get_widget<Gtk::Label>("label_error");
    box_options_ = builder->get_widget<Gtk::Widget>("box_options");
    entry_search_ = builder->get_widget<Gtk::Entry>("entry_search");
    entry_replace_ = builder->get_widget<Gtk::Entry>("entry_replace");
    entry_goto_line_ = builder->get_widget<Gtk::Entry>("entry_goto_line");
    button_previous_ = builder->get_widget<Gtk::Button>("button_previous");
    button_next_ = builder->get_widget<Gtk::Button>("button_next");
    button_mode_ = builder->get_widget<Gtk::ToggleButton>("button_mode");
    button_regex_ = builder->get_widget<Gtk::CheckButton>("button_regex");
    button_case_ = builder->get_widget<Gtk::CheckButton>("button_case");
    button_word_ = builder->get_widget<Gtk::CheckButton>("button_word");
    button_around_ = builder->get_widget<Gtk::CheckButton>("button_around");
    button_replace_ = builder->get_widget<Gtk::Button>("button_replace");
    button_replace_all_ = builder->get_widget<Gtk::Button>("button_replace_all");
    // The builder is local and drops its references when build() returns. Appending the content
    // gives it an owner, which keeps the raw pointers to the widgets inside it usable.
    into.append(*builder->get_widget<Gtk::Box>("content"));

    auto* overlay = GTK_OVERLAY(builder->get_object("overlay")->gobj());
    // Overlay children do not normally count towards the size. Measuring the two bars keeps a very
    // small editor from being allotted less room than they need.
    gtk_overlay_set_measure_overlay(overlay, GTK_WIDGET(revealer_search_->gobj()), TRUE);
    gtk_overlay_set_measure_overlay(overlay, GTK_WIDGET(revealer_goto_->gobj()), TRUE);

    buffer_ = gtk_source_buffer_new(nullptr);
    auto* text_buffer = GTK_TEXT_BUFFER(buffer_);
    gtk_text_buffer_set_enable_undo(text_buffer, TRUE);
    gtk_text_buffer_set_max_undo_levels(text_buffer, 2147483647u);
    gtk_source_buffer_set_highlight_syntax(buffer_, TRUE);
    gtk_source_buffer_set_highlight_matching_brackets(buffer_, TRUE);
    // The lookup gives null when the language is not installed; the getters then return empty
    // strings and the text stays plain.
    language_ = gtk_source_language_manager_get_language(gtk_source_language_manager_get_default(), "sql");
    gtk_source_buffer_set_language(buffer_, language_);
    // A file without a line end at its end is saved without one.
    gtk_source_buffer_set_implicit_trailing_newline(buffer_, FALSE);
    // The handler's id is kept because reload() blocks it while a file streams in and the
    // destructor disconnects it.
    changed_handler_ = g_signal_connect_swapped(
        buffer_, "changed", G_CALLBACK(Helpers::guarded<[](CodeView* self) { self->on_buffer_changed(); }>), this);
    gtk_text_view_set_buffer(GTK_TEXT_VIEW(editor_), text_buffer);

    search_context_ = gtk_source_search_context_new(buffer_, nullptr);
    gtk_source_search_context_set_highlight(search_context_, TRUE);
    GtkSourceSearchSettings* settings = gtk_source_search_context_get_settings(search_context_);
    const auto bind = [settings](const char* name, Gtk::CheckButton* button) {
        // The setting is the source of the binding, so the check buttons first take the context's
        // values, whatever the UI file says; later changes go both ways.
        g_object_bind_property(settings, name, button->gobj(), "active",
                               static_cast<GBindingFlags>(G_BINDING_BIDIRECTIONAL | G_BINDING_SYNC_CREATE));
    };
    bind("wrap-around", button_around_);
    bind("regex-enabled", button_regex_);
    bind("case-sensitive", button_case_);
    bind("at-word-boundaries", button_word_);

    css_provider_ = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(editor_)),
                                   GTK_STYLE_PROVIDER(css_provider_), css_priority);
    encoding_ = gtk_source_encoding_get_utf8();

    // The search bar.
    search_ = std::make_unique<SearchReplace>(SearchReplace::Parts{
        editor_, search_context_, entry_search_, entry_replace_, button_previous_, button_next_, button_replace_,
        button_replace_all_});
    search_->update_replace_buttons(false);
    search_->update_arrows();
    // The replace widgets follow the mode button one way. Syncing at creation hides them from the
    // start while the button is off.
    for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(entry_replace_), static_cast<Gtk::Widget*>(button_replace_),
                           static_cast<Gtk::Widget*>(button_replace_all_)})
        g_object_bind_property(button_mode_->gobj(), "active", w->gobj(), "visible", G_BINDING_SYNC_CREATE);
    connections_.push_back(button_mode_->signal_toggled().connect([this] {
        // The icon shows the mode a click would lead to: while replace is on, it offers plain
        // search.
        button_mode_->set_icon_name(button_mode_->get_active() ? "edit-find-symbolic" : "edit-find-replace-symbolic");
    }));
    connections_.push_back(entry_search_->signal_icon_press().connect(
        [this](Gtk::Entry::IconPosition) { box_options_->set_visible(!box_options_->get_visible()); }));
    connections_.push_back(builder->get_widget<Gtk::Button>("button_close")->signal_clicked().connect([this] {
        gtk_source_search_context_set_highlight(search_context_, FALSE);
        revealer_search_->set_reveal_child(false);
        gtk_widget_grab_focus(GTK_WIDGET(editor_));
    }));

    // The go-to-line bar.
    connections_.push_back(entry_goto_line_->signal_activate().connect([this] { go_to_line(); }));
    connections_.push_back(builder->get_widget<Gtk::Button>("button_goto")->signal_clicked().connect(
        [this] { go_to_line(); }));
    auto goto_keys = Gtk::EventControllerKey::create();
    connections_.push_back(goto_keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            // Escape closes the bar and is consumed; any other key goes on to the entry.
            if (keyval != GDK_KEY_Escape) return false;
            revealer_goto_->set_reveal_child(false);
            gtk_widget_grab_focus(GTK_WIDGET(editor_));
            return true;
        },
        false));
    entry_goto_line_->add_controller(goto_keys);

    connections_.push_back(builder->get_widget<Gtk::Button>("button_error_close")->signal_clicked().connect(
        [this] { hide_message(); }));

    auto keys = Gtk::EventControllerKey::create();
    // Taken in the capture phase, so Ctrl+F, Ctrl+H and Ctrl+G reach on_editor_key() before the
    // text view applies key bindings of its own.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    connections_.push_back(keys->signal_key_pressed().connect(sigc::mem_fun(*this, &CodeView::on_editor_key), false));
    text_view_->add_controller(keys);
    setting_actions_ = std::make_unique<SettingActions>(*this);
}

// Clearing the shared life pointer comes first, so a load or save that ends later finds null. Next
// go the parts and handlers that refer to this view, and only then the references to the C objects
// they used.
CodeView::~CodeView() {
    *life_ = nullptr;
    setting_actions_.reset();
    // The pending idle call is not in connections_, so it is cancelled on its own; it would
    // otherwise run on a destroyed view.
    settings_idle_.disconnect();
    for (auto& c : connections_) c.disconnect();
    search_.reset();
    completion_.disable();
    // The text view may still hold the buffer after the reference here is dropped, so the handler
    // with its raw pointer to this view must be removed by hand.
    g_signal_handler_disconnect(buffer_, changed_handler_);
    g_object_unref(search_context_);
    g_object_unref(css_provider_);
    if (file_) g_object_unref(file_);
    if (stand_in_) g_object_unref(stand_in_);
    g_object_unref(buffer_);
}

// --- state ----------------------------------------------------------------------------------------

void CodeView::on_buffer_changed() {
    // A counter and not just the dirty flag: saved() has to tell whether something changed after
    // the save took its copy, and the flag is already set by then.
    ++edits_;
    set_dirty(true);
    signal_changed_.emit();
}

// Notifies only on a real change, so each keystroke after the first does not announce the flag
// again.
void CodeView::set_dirty(bool dirty) {
    if (dirty_ == dirty) return;
    dirty_ = dirty;
    signal_property_notify_.emit("dirty");
}

std::string CodeView::get_language() const { return language_ ? gtk_source_language_get_name(language_) : ""; }

std::string CodeView::get_language_id() const { return language_ ? gtk_source_language_get_id(language_) : ""; }

void CodeView::set_language(const std::string& id) {
    // Identifiers are looked up in lower case, so "SQL" finds "sql". An unknown one gives null,
    // which means plain text.
    char* lower = g_utf8_strdown(id.c_str(), -1);
    language_ = gtk_source_language_manager_get_language(gtk_source_language_manager_get_default(), lower);
    g_free(lower);
    fit_language();
    signal_property_notify_.emit("language");
}

// The buffer's language analyses the whole text in the background and keeps what it found for
// every piece of it: fed a file piece by piece it starts over on each one, and on a very large
// text it never ends. It is detached while a file loads and for a text too large.
void CodeView::fit_language() {
    // language_ keeps the chosen language even while the buffer has none, so the getters go on
    // reporting it and a later call can attach it again. The limit itself still counts as small
    // enough.
    const bool plain = loading_ > 0 || gtk_text_buffer_get_char_count(GTK_TEXT_BUFFER(buffer_)) > plain_text_chars;
    GtkSourceLanguage* wanted = plain ? nullptr : language_;
    if (gtk_source_buffer_get_language(buffer_) != wanted) gtk_source_buffer_set_language(buffer_, wanted);
}

// The view lays out every piece a loader inserts as it comes, and again once the next piece
// extends its last line: it shows an empty stand-in until the file is in.
void CodeView::show_buffer(bool show) {
    GtkTextView* view = GTK_TEXT_VIEW(editor_);
    if (show) {
        gtk_text_view_set_buffer(view, GTK_TEXT_BUFFER(buffer_));
        return;
    }
    // Made on the first load and reused by later ones.
    if (!stand_in_) stand_in_ = gtk_source_buffer_new(nullptr);
    // Takes over the colour scheme so that the editor does not change colours while a file loads.
    gtk_source_buffer_set_style_scheme(stand_in_, gtk_source_buffer_get_style_scheme(buffer_));
    gtk_text_view_set_buffer(view, GTK_TEXT_BUFFER(stand_in_));
}

// Asked before scrolling to a mark: the mark belongs to buffer_, and the view can scroll only to
// marks of the buffer it shows.
bool CodeView::shows_buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor_)) == GTK_TEXT_BUFFER(buffer_); }

// Records the line ending for the next save and leaves the buffer's text alone. The file would
// come out different, so a change counts as an edit. Listeners are notified even when the value
// stays the same.
void CodeView::set_line_ending(GtkSourceNewlineType line_ending) {
    if (line_ending != line_ending_) {
        line_ending_ = line_ending;
        ++edits_;
        set_dirty(true);
        signal_changed_.emit();
    }
    signal_property_notify_.emit("line-ending");
}

void CodeView::set_encoding(const GtkSourceEncoding* encoding) {
    g_return_if_fail(encoding != nullptr);
    // What follows depends on the state of the view. With unsaved edits the text stays and only
    // the next save uses the new encoding; a clean view with a file reads it again; a clean view
    // without a file becomes dirty.
    if (!same_charset(encoding, encoding_)) {
        // The library's own record of the charset, which lives as long as the process.
        const GtkSourceEncoding* known = gtk_source_encoding_get_from_charset(gtk_source_encoding_get_charset(encoding));
        encoding_ = known ? known : encoding;
        // Counted as an edit so that a save already running in the old encoding does not mark the
        // view clean when it ends.
        ++edits_;
        if (!dirty_) {
            // A clean view loses nothing: show the file as the new encoding reads it.
            if (file_ && gtk_source_file_get_location(file_)) {
                reload(nullptr);
            } else {
                set_dirty(true);
                signal_changed_.emit();
            }
        }
    }
    signal_property_notify_.emit("encoding");
}

// The line counts from 1 and the column from 0, and the column is the visual one, in which a tab
// is as wide as it looks. With a tab width of 4, a cursor after a single tab on the first line
// gives "1:4".
std::string CodeView::get_position() const {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    return std::to_string(gtk_text_iter_get_line(&at) + 1) + ":" +
           std::to_string(gtk_source_view_get_visual_column(editor_, &at));
}

int CodeView::get_cursor_offset() const {
    int offset = 0;
    g_object_get(buffer_, "cursor-position", &offset, nullptr);
    return offset;
}

void CodeView::set_cursor_offset(int offset) {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextIter at;
    // A negative offset is turned into 0 because GTK reads -1 as the end of the text. Offsets past
    // the end land on the end.
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset < 0 ? 0 : offset);
    gtk_text_buffer_place_cursor(buffer, &at);
}

// The line counts from 1 and the column from 0, in characters: "12:3" goes to line index 11,
// offset 3. "12" alone goes to the first character of that line that is not blank. Text without a
// number keeps the defaults and goes to the start; values past the end are clamped by GTK.
void CodeView::set_position(const std::string& position) {
    if (position.empty()) return;
    int line = 1, column = 0;
    const int read = read_position(position, line, column);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_line_offset(GTK_TEXT_BUFFER(buffer_), &at, std::max(line - 1, 0), std::max(column, 0));
    place_cursor(&at, read == 1);
    signal_property_notify_.emit("position");
}

void CodeView::place_cursor(GtkTextIter* at, bool skip_blanks) {
    // Stops at the line's end, so on a line of blanks the cursor stays on that line. For "
    // SELECT" it comes to rest at offset 4.
    if (skip_blanks)
        while (!gtk_text_iter_ends_line(at) && g_unichar_isspace(gtk_text_iter_get_char(at)) &&
               gtk_text_iter_forward_char(at)) {
        }
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    gtk_text_buffer_place_cursor(buffer, at);
    if (shows_buffer())
        gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(editor_), gtk_text_buffer_get_insert(buffer), 0.25, TRUE, 1.0, 0.5);
}

// Gives the text without the white space around it, so it can be shorter than the buffer.
// save_async() and get_bytes() read the buffer directly, since a file has to keep those
// characters.
std::string CodeView::get_text() const {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(GTK_TEXT_BUFFER(buffer_), &start, &end);
    char* text = gtk_text_buffer_get_text(GTK_TEXT_BUFFER(buffer_), &start, &end, TRUE);
    std::string stripped = StringHelper::strip(text);
    g_free(text);
    return stripped;
}

// Outside a load this counts as an edit: the delete and the insert go through the changed handler
// and leave the view dirty.
void CodeView::set_text(const std::string& text) {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextIter start, end;
    // Detached before the insert, so that a huge text is not analysed at all. The size in bytes is
    // never below the number of characters; when a text passes the limit only in bytes,
    // fit_language() below attaches the language again.
    if (text.size() > static_cast<std::size_t>(plain_text_chars)) gtk_source_buffer_set_language(buffer_, nullptr);
    // One user action, so a single undo brings the former text back.
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // The delete leaves start valid at the place of the removed text, so the insert can use it
    // without a new lookup.
    gtk_text_buffer_delete(buffer, &start, &end);
    gtk_text_buffer_insert(buffer, &start, text.data(), static_cast<int>(text.size()));
    gtk_text_buffer_end_user_action(buffer);
    fit_language();
    // The new text decides: one without any line end gives LF, even if the view held CR LF before.
    const GtkSourceNewlineType detected = CodeUtils::get_line_ending(buffer);
    if (detected != line_ending_) {
        line_ending_ = detected;
        signal_property_notify_.emit("line-ending");
    }
    signal_property_notify_.emit("text");
}

// A selection of nothing but white space gives the same empty string as no selection.
std::string CodeView::get_selection() const {
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(GTK_TEXT_BUFFER(buffer_), &start, &end)) return "";
    char* text = gtk_text_buffer_get_text(GTK_TEXT_BUFFER(buffer_), &start, &end, TRUE);
    std::string stripped = StringHelper::strip(text);
    g_free(text);
    return stripped;
}

bool CodeView::get_show_line_numbers() const { return gtk_source_view_get_show_line_numbers(editor_); }

void CodeView::set_show_line_numbers(bool show) {
    gtk_source_view_set_show_line_numbers(editor_, show);
    signal_property_notify_.emit("show-line-numbers");
}

// --- editing --------------------------------------------------------------------------------------

void CodeView::append(const std::string& text) {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, text.data(), static_cast<int>(text.size()));
    // One named mark serves all calls and is moved to the new end each time. Scrolling goes by a
    // mark because GTK can carry that out after the new lines are laid out. The cursor is not
    // moved on purpose here.
    GtkTextMark* mark = gtk_text_buffer_get_mark(buffer, "code-view-end");
    gtk_text_buffer_get_end_iter(buffer, &end);
    if (!mark) mark = gtk_text_buffer_create_mark(buffer, "code-view-end", &end, FALSE);
    else gtk_text_buffer_move_mark(buffer, mark, &end);
    if (shows_buffer()) gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(editor_), mark, 0.15, FALSE, 0.0, 0.0);
}

void CodeView::insert(const std::string& text) {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    // Kept as a number because the insert invalidates other iterators.
    const int offset = gtk_text_iter_get_offset(&at);
    gtk_text_buffer_insert(buffer, &at, text.data(), static_cast<int>(text.size()));
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(buffer, &start, offset);
    // The end is counted in characters, not bytes: inserting "né" at offset 10 selects 10 to 12,
    // although the text takes 3 bytes.
    gtk_text_buffer_get_iter_at_offset(buffer, &end,
                                       offset + static_cast<int>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size()))));
    gtk_text_buffer_select_range(buffer, &start, &end);
}

void CodeView::select_all() {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(GTK_TEXT_BUFFER(buffer_), &start, &end);
    gtk_text_buffer_select_range(GTK_TEXT_BUFFER(buffer_), &start, &end);
}

void CodeView::update_selection(const std::string& text) {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextIter start, end;
    // Without a selection the whole text is replaced.
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end)) gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete(buffer, &start, &end);
    gtk_text_buffer_insert(buffer, &start, text.data(), static_cast<int>(text.size()));
    gtk_text_buffer_end_user_action(buffer);
}

// --- bars -----------------------------------------------------------------------------------------

void CodeView::show_search_replace(const std::string& selected_text, bool replace) {
    entry_search_->set_text(selected_text);
    // Only ever turns replace on: with false, a bar already in replace mode stays in it.
    if (replace) button_mode_->set_active(true);
    if (!revealer_search_->get_reveal_child()) revealer_search_->set_reveal_child(true);
    entry_search_->grab_focus();
}

// Returning true consumes the key. Control is required, but other modifiers held with it are not
// looked at.
bool CodeView::on_editor_key(guint keyval, guint, Gdk::ModifierType state) {
    if ((state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType::CONTROL_MASK) return false;
    // With Shift or Caps Lock the key arrives as an upper-case letter, so it is lowered before
    // comparing.
    const guint key = gdk_keyval_to_lower(keyval);
    if (key != GDK_KEY_f && key != GDK_KEY_h && key != GDK_KEY_g) return false;
    if (key == GDK_KEY_g) {
        open_goto();
        return true;
    }
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextIter start, end;
    std::string selected;
    if (gtk_text_buffer_get_selection_bounds(buffer, &start, &end)) {
        // Taken as it stands, unlike get_selection(), so that blanks at the edges of the selection
        // are part of the search. With nothing selected, the search entry is emptied.
        char* text = gtk_text_buffer_get_slice(buffer, &start, &end, TRUE);
        selected = text;
        g_free(text);
    }
    if (key == GDK_KEY_h) {
        show_search_replace(selected, true);
    } else {
        entry_search_->set_text(selected);
        if (!revealer_search_->get_reveal_child()) revealer_search_->set_reveal_child(true);
        entry_search_->grab_focus();
    }
    return true;
}

void CodeView::open_goto() {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    entry_goto_line_->set_text(std::to_string(gtk_text_iter_get_line(&at) + 1) + ":" +
                               std::to_string(gtk_text_iter_get_chars_in_line(&at)));
    const int lines = gtk_text_buffer_get_line_count(buffer);
    int widest = 0;
    GtkTextIter line;
    gtk_text_buffer_get_start_iter(buffer, &line);
    // Visits every line of the text to find the longest, so opening the bar takes time in
    // proportion to the number of lines. The body runs before the first step, which covers a text
    // of one line.
    do {
        widest = std::max(widest, gtk_text_iter_get_chars_in_line(&line));
    } while (gtk_text_iter_forward_line(&line));
    entry_goto_line_->set_placeholder_text(
        Glib::ustring::compose(_("Max: %1:%2"), Glib::ustring::format(lines), Glib::ustring::format(widest)));
    revealer_goto_->set_reveal_child(true);
    entry_goto_line_->grab_focus();
}

// Both numbers count from 1: "12:3" goes to line index 11, offset 2. "12" alone goes to the first
// character of the line that is not blank. Text that cannot be read moves nothing, and the bar
// closes either way.
void CodeView::go_to_line() {
    const std::string text = StringHelper::strip(entry_goto_line_->get_text().raw());
    int line = 0, column = 0;
    const int read = text.empty() ? 0 : read_position(text, line, column);
    if (read >= 1) {
        // Both count from 1 here; 0 stands for the first.
        if (line > 0) --line;
        if (read == 2 && column > 0) --column;
        if (read == 1) column = 0;
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_line_offset(GTK_TEXT_BUFFER(buffer_), &at, std::max(line, 0), std::max(column, 0));
        place_cursor(&at, read == 1);
    }
    revealer_goto_->set_reveal_child(false);
    gtk_widget_grab_focus(GTK_WIDGET(editor_));
}

void CodeView::show_message(const std::string& text) {
    label_error_->set_text(text);
    revealer_error_->set_reveal_child(true);
}

void CodeView::hide_message() {
    revealer_error_->set_reveal_child(false);
    label_error_->set_text("");
}

// The label counts as a message only while its bar is open.
std::string CodeView::get_message() const { return revealer_error_->get_reveal_child() ? label_error_->get_text().raw() : ""; }

// --- preferences ----------------------------------------------------------------------------------

void CodeView::initialize(const EditorSettingPtr& setting) {
    g_return_if_fail(setting != nullptr);
    setting_ = setting;
    // The preferences window emits "changed" once after editing; a property written elsewhere is
    // applied too, once for a batch of changes.
    connections_.push_back(setting_->signal_changed().connect([this] { apply_settings(); }));
    connections_.push_back(setting_->signal_notify().connect([this](const std::string&) {
        // The connection doubles as the pending mark: while an idle call waits, further property
        // changes add nothing.
        if (!settings_idle_.connected())
            settings_idle_ = Glib::signal_idle().connect([this] {
                apply_settings();
                // Returning false removes the idle source, so connected() turns false and the next
                // change can schedule a new call.
                return false;
            });
    }));
    apply_settings();
}

void CodeView::apply_settings() {
    // Nothing to apply until initialize() has stored a setting.
    if (!setting_) return;
    const auto& s = *setting_;
    const std::string scheme_id = StringHelper::strip(s.get_style_scheme());
    // An unknown scheme name gives null and leaves the current scheme in place.
    if (GtkSourceStyleScheme* scheme = gtk_source_style_scheme_manager_get_scheme(
            gtk_source_style_scheme_manager_get_default(), scheme_id.c_str()))
        gtk_source_buffer_set_style_scheme(buffer_, scheme);
    gtk_source_buffer_set_highlight_syntax(buffer_, s.get_highlight_syntax());
    gtk_source_buffer_set_highlight_matching_brackets(buffer_, s.get_highlight_matching_brackets());
    // Compared first because the setter notifies on every call.
    if (get_show_line_numbers() != s.get_display_line_numbers()) set_show_line_numbers(s.get_display_line_numbers());
    gtk_source_view_set_highlight_current_line(editor_, s.get_highlight_current_line());
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(editor_), s.get_text_wrap() ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
    gtk_source_view_set_auto_indent(editor_, s.get_auto_indent());
    gtk_source_view_set_indent_on_tab(editor_, TRUE);
    // Zero or a negative width falls back to 4, here and for the tab width below.
    gtk_source_view_set_indent_width(editor_, s.get_indent_width() > 0 ? s.get_indent_width() : 4);
    gtk_source_view_set_insert_spaces_instead_of_tabs(editor_, s.get_insert_tab_as_spaces());
    gtk_source_view_set_tab_width(editor_, static_cast<guint>(s.get_tab_width() > 0 ? s.get_tab_width() : 4));
    // overview_ is passed by reference, so a map made on the first showing is stored in the view.
    show_overview(overview_, editor_, s.get_overview_map());
    apply_font(s.get_font_with_size());
    // Reached on each change of any preference, so enable() and disable() also run when completion
    // is already in that state.
    if (s.get_autocompletion()) completion_.enable();
    else completion_.disable();
}

void CodeView::apply_font(const std::string& font_with_size) {
    // Missing parts of the font take the editor's defaults: monospace, 12 pt.
    const std::string css = "textview { " + Helpers::StyleHelper::font_css(font_with_size, {"monospace", 12}) + " }";
    GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(editor_));
    // The provider is taken off while its style sheet is replaced and then added again; without
    // the second step the editor would lose its font.
    gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(css_provider_));
    gtk_css_provider_load_from_data(css_provider_, css.c_str(), -1);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(css_provider_), css_priority);
    gtk_widget_queue_draw(GTK_WIDGET(editor_));
}

// Gives the style sheet as GTK prints it back, which need not match the loaded string character
// for character.
std::string CodeView::get_css() const {
    char* css = gtk_css_provider_to_string(css_provider_);
    std::string text(css);
    g_free(css);
    return text;
}

void CodeView::intellisense(Tavrin::IntelliSense::DataHostManager* registry, const std::string& uuid_conn,
                            const std::string& provider) {
    completion_.initialize(registry, uuid_conn, provider);
}

// --- files ----------------------------------------------------------------------------------------

void CodeView::load_async(const std::string& filename, AsyncCallback callback) {
    if (!file_) file_ = gtk_source_file_new();
    GFile* location = g_file_new_for_path(filename.c_str());
    // Bound before loading starts, because reload() takes the path from file_. A failed load
    // leaves the binding, so choosing another encoding in a clean view reads the same file again.
    gtk_source_file_set_location(file_, location);
    g_object_unref(location);
    reload(std::move(callback));
}

void CodeView::load_finish(const AsyncResultPtr& result) { result->value<void>(); }

// Needs file_ to have a location. Each call must be matched by exactly one end_loading(), which
// loaded() runs first whatever the outcome.
void CodeView::reload(AsyncCallback callback) {
    auto call = std::make_shared<FileCall>();
    call->life = life_;
    call->callback = std::move(callback);
    GFile* location = gtk_source_file_get_location(file_);
    call->path = path_of(location);
    // From here on the loaded file's read-only state counts again in save_async().
    written_ = false;
    // The loader fills the buffer piece by piece from the main loop: typing meanwhile would mix
    // with the file, and the pieces are not edits of the user's.
    if (loading_++ == 0) {
        // Saved only by the first of overlapping loads. A second one would find the editor already
        // locked and would restore that state at the end.
        editable_before_load_ = gtk_text_view_get_editable(GTK_TEXT_VIEW(editor_));
        gtk_text_view_set_editable(GTK_TEXT_VIEW(editor_), FALSE);
        // Called after the counter has gone up, which is what makes it detach the language.
        fit_language();
        show_buffer(false);
    }
    // Blocking is counted by GObject, so each overlapping load blocks once and unblocks once.
    g_signal_handler_block(buffer_, changed_handler_);

    if (g_ascii_strcasecmp(gtk_source_encoding_get_charset(encoding_), "UTF-16") != 0) {
        start_loader(call, encoding_);
        return;
    }
    // UTF-16: the byte order comes from the file's first bytes.
    g_file_load_partial_contents_async(
        location, nullptr, Helpers::guarded<[](const char*, goffset, gpointer) -> gboolean { return FALSE; }>,
        Helpers::guarded<([](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the heap copy of the shared pointer, so it is freed on every way out.
            std::unique_ptr<std::shared_ptr<FileCall>> held(static_cast<std::shared_ptr<FileCall>*>(data));
            char* head = nullptr;
            gsize length = 0;
            // A failed read is not reported here. Length 0 selects little-endian, and the loader
            // then opens the file itself and reports what is wrong.
            if (!g_file_load_partial_contents_finish(G_FILE(source), result, &head, &length, nullptr, nullptr)) length = 0;
            const GtkSourceEncoding* encoding = utf16_for(head, length);
            g_free(head);
            if (CodeView* self = (*held)->view()) self->start_loader(*held, encoding);
        })>,
        new std::shared_ptr<FileCall>(call));
}

void CodeView::start_loader(const std::shared_ptr<FileCall>& call, const GtkSourceEncoding* encoding) {
    call->charset = gtk_source_encoding_get_charset(encoding);
    call->loader = gtk_source_file_loader_new(buffer_, file_);
    // A list of one candidate keeps the loader from guessing among several encodings. Only the
    // list is freed below; the encoding record is not owned here.
    GSList* candidates = g_slist_append(nullptr, const_cast<GtkSourceEncoding*>(encoding));
    gtk_source_file_loader_set_candidate_encodings(call->loader, candidates);
    g_slist_free(candidates);
    // Carries the encoding actually used to loaded(), since the view's own may be the general
    // UTF-16 or may have changed by then.
    struct Held {
        std::shared_ptr<FileCall> call;
        const GtkSourceEncoding* encoding;
    };
    gtk_source_file_loader_load_async(
        call->loader, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr, nullptr,
        Helpers::guarded<([](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Held> held(static_cast<Held*>(data));
            GError* error = nullptr;
            gtk_source_file_loader_load_finish(GTK_SOURCE_FILE_LOADER(source), result, &error);
            // Frees the error when the handler ends, so loaded() may use it only during the call
            // and copies what it needs later.
            std::unique_ptr<GError, void (*)(GError*)> owned(error, [](GError* e) { if (e) g_error_free(e); });
            if (CodeView* self = held->call->view()) self->loaded(held->call, error, held->encoding);
        })>,
        new Held{call, encoding});
}

// Undoes what reload() set up. The language and the view come back only with the last of
// overlapping loads, and the language is settled before the buffer is shown again.
void CodeView::end_loading() {
    g_signal_handler_unblock(buffer_, changed_handler_);
    if (--loading_ == 0) {
        gtk_text_view_set_editable(GTK_TEXT_VIEW(editor_), editable_before_load_);
        fit_language();
        show_buffer(true);
    }
}

void CodeView::loaded(const std::shared_ptr<FileCall>& call, GError* error, const GtkSourceEncoding* encoding) {
    // Comes first because success, failure and undecodable text all have to release the editor.
    end_loading();
    if (!error) {
        // With UTF-16 chosen and a file that starts with FE FF, encoding_ becomes UTF-16BE here.
        // It is assigned directly because set_encoding() would count an edit and load the file
        // once more.
        if (!same_charset(encoding, encoding_)) {
            encoding_ = encoding;
            signal_property_notify_.emit("encoding");
        }
        const GtkSourceNewlineType detected = CodeUtils::get_line_ending(GTK_TEXT_BUFFER(buffer_));
        if (detected != line_ending_) {
            line_ending_ = detected;
            signal_property_notify_.emit("line-ending");
        }
        hide_message();
        // The loaded text matches the file, so earlier edits no longer count.
        set_dirty(false);
        call->deliver();
        return;
    }
    // A conversion fallback means that the text was loaded but some bytes did not decode; only
    // that case is worth a search for the position.
    if (!g_error_matches(error, GTK_SOURCE_FILE_LOADER_ERROR, GTK_SOURCE_FILE_LOADER_ERROR_CONVERSION_FALLBACK)) {
        load_failed(call, std::make_exception_ptr(to_error(error)));
        return;
    }
    // Tell where the file stops being text of the encoding; the search reads the file, off the loop.
    const std::string domain = g_quark_to_string(error->domain);
    // Domain and code are copied because the GError is gone by the time the worker answers.
    const int code = error->code;
    Verdane::Async::run<std::optional<UndecodablePosition>>(
        nullptr, [path = call->path, charset = call->charset] { return find_undecodable(path, charset); },
        [call, domain, code](const AsyncResultPtr& result) {
            CodeView* self = call->view();
            if (!self) return;
            std::optional<UndecodablePosition> at;
            // A search that fails itself leaves the position empty, and the shorter message below
            // is used.
            try {
                at = result->value<std::optional<UndecodablePosition>>();
            } catch (const std::exception&) {
            }
            Glib::ustring text;
            if (at)
                text = Glib::ustring::compose(
                    _("“%1” is not %2 text: the first byte that does not decode is on line %3, column %4 (byte %5). "
                      "Choose the file's encoding and open it again."),
                    call->path, call->charset, Glib::ustring::format(at->line), Glib::ustring::format(at->column),
                    Glib::ustring::format(at->byte));
            else
                text = Glib::ustring::compose(
                    _("“%1” is not %2 text. Choose the file's encoding and open it again."), call->path, call->charset);
            // Keeps the loader's domain, by which load_failed() knows that the text is already a
            // complete message.
            self->load_failed(call, std::make_exception_ptr(Error(domain, code, text.raw())));
        });
}

void CodeView::load_failed(const std::shared_ptr<FileCall>& call, std::exception_ptr error) {
    // Rethrowing is the way to get at the typed error inside an exception_ptr.
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        // Messages in the loader's domain are shown as they are. Others, such as a missing file,
        // say only what went wrong, so the path is put in front.
        const bool described = e.domain() == g_quark_to_string(GTK_SOURCE_FILE_LOADER_ERROR);
        show_message(described ? e.message()
                               : Glib::ustring::compose(_("Could not open “%1”: %2"), call->path, e.message()).raw());
    }
    call->deliver(error);
}

void CodeView::save_async(const std::string& filename, AsyncCallback callback) {
    auto call = std::make_shared<FileCall>();
    call->life = life_;
    call->callback = std::move(callback);
    GFile* location = g_file_new_for_path(filename.c_str());
    call->path = path_of(location);
    if (!file_) file_ = gtk_source_file_new();
    GFile* bound = gtk_source_file_get_location(file_);
    // Compared before the location is replaced, since that releases the old one and bound would no
    // longer be valid.
    const bool same = bound && g_file_equal(bound, location);
    gtk_source_file_set_location(file_, location);
    g_object_unref(location);
    const auto fail = [&](Error error) {
        // Posted and not called directly, so the caller's callback does not run inside
        // save_async(). The edit count of 0 is not looked at when there is an error.
        Verdane::Async::post_to_main([call, error = std::make_exception_ptr(std::move(error))] {
            if (CodeView* self = call->view()) self->saved(call, 0, error);
        });
    };
    // Refuses only a save onto the file already bound, and only until this view has written
    // successfully; saving under another name is not stopped here.
    if (same && gtk_source_file_is_readonly(file_) && !written_) {
        fail(Error(g_quark_to_string(G_FILE_ERROR), G_FILE_ERROR_ROFS, _("file is read-only.")));
        return;
    }
    // Bytes that did not decode on load are shown escaped: written as text they would change the file.
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    GtkTextTag* invalid = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), "invalid-char-style");
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // Both tests are needed: the search for a toggle looks only beyond the iterator, so a tag that
    // starts with the very first character would be missed.
    if (invalid && (gtk_text_iter_has_tag(&start, invalid) || gtk_text_iter_forward_to_tag_toggle(&start, invalid))) {
        fail(Error(g_quark_to_string(GTK_SOURCE_FILE_SAVER_ERROR), GTK_SOURCE_FILE_SAVER_ERROR_INVALID_CHARS,
                   g_dgettext("gtksourceview-5", "The buffer contains invalid characters.")));
        return;
    }
    // Fetched again because the search has moved start, to the end of the text when nothing was
    // found; the copy below would then be empty.
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // The text in one call (about 100 ms for 50 MB on a busy machine); its line ends and encoding
    // are converted and written on a worker, one save of this view after the other.
    std::shared_ptr<char> text(gtk_text_buffer_get_text(buffer, &start, &end, TRUE), g_free);
    const char* line_end = line_ending_ == GTK_SOURCE_NEWLINE_TYPE_CR      ? "\r"
                           : line_ending_ == GTK_SOURCE_NEWLINE_TYPE_CR_LF ? "\r\n"
                                                                           : "\n";
    // The queue is made by the first save.
    if (!saves_) saves_ = Verdane::Async::SerialQueue::create("Save file");
    saves_->run<void>(
        nullptr,
        [path = filename, text, line_end = std::string(line_end),
         charset = std::string(gtk_source_encoding_get_charset(encoding_))] {
            write_text_file(path, text.get(), line_end, charset);
        },
        [call, edits = edits_](const AsyncResultPtr& result) {
            // The edit count was captured when the text was copied, so saved() can compare it with
            // the current one.
            if (CodeView* self = call->view()) self->saved(call, edits, result->error());
        });
}

void CodeView::save_finish(const AsyncResultPtr& result) { result->value<void>(); }

// Returns the text as bytes in the view's encoding, or in UTF-8 when that encoding cannot hold it,
// and names the one used in charset. Line ends are given as they stand in the buffer.
std::string CodeView::get_bytes(std::string& charset) const {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(buffer_);
    // The loader shows each byte it could not decode as "\XX" under this tag.
    GtkTextTag* invalid = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), "invalid-char-style");
    const std::string own = gtk_source_encoding_get_charset(encoding_);
    const bool utf8 = g_ascii_strcasecmp(own.c_str(), "UTF-8") == 0;
    // Runs of text and of undecoded bytes, in order.
    std::vector<std::pair<bool, std::string>> runs;
    GtkTextIter at, end;
    gtk_text_buffer_get_bounds(buffer, &at, &end);
    while (!gtk_text_iter_equal(&at, &end)) {
        GtkTextIter next = at;
        const bool bytes = invalid && gtk_text_iter_has_tag(&at, invalid);
        // Each run reaches to the next place where the tag starts or stops. Text "ab", the escape
        // "\FF" and "cd" give three runs, the middle one marked as bytes. Without the tag the
        // whole text is one run.
        if (!invalid || !gtk_text_iter_forward_to_tag_toggle(&next, invalid)) next = end;
        char* text = gtk_text_iter_get_slice(&at, &next);
        runs.emplace_back(bytes, text);
        g_free(text);
        at = next;
    }
    const auto convert = [&](const std::string& text, std::string& out) {
        // The buffer's text is UTF-8 already, so nothing is converted for that charset.
        if (utf8 || text.empty()) {
            out += text;
            return true;
        }
        gsize written = 0;
        char* converted = g_convert(text.data(), static_cast<gssize>(text.size()), own.c_str(), "UTF-8", nullptr,
                                    &written, nullptr);
        // Fails when a character has no form in the target charset, which makes the outer loop
        // start over in UTF-8.
        if (!converted) return false;
        // The length is passed on because encodings such as UTF-16 contain zero bytes, at which a
        // plain C string would end.
        out.append(converted, written);
        g_free(converted);
        return true;
    };
    // The first round tries the view's own charset and the second takes the text as UTF-8. Each
    // starts from an empty string, so a failed first round leaves nothing behind.
    for (const bool in_own : {true, false}) {
        std::string out;
        bool ok = true;
        for (const auto& [bytes, text] : runs) {
            if (!bytes) {
                if (in_own) ok = convert(text, out);
                else out += text;
                if (!ok) break;
                continue;
            }
            // Each escape takes three characters. "\FF" gives 15 * 16 + 15 = 255, the one byte
            // that stood in the file. These bytes are put back raw in both rounds, since they were
            // never text of the charset.
            for (std::size_t i = 0; i + 2 < text.size() && text[i] == '\\'; i += 3) {
                const int high = g_ascii_xdigit_value(text[i + 1]), low = g_ascii_xdigit_value(text[i + 2]);
                if (high < 0 || low < 0) break;
                out.push_back(static_cast<char>(high * 16 + low));
            }
        }
        if (!ok) continue;
        charset = in_own ? own : "UTF-8";
        return out;
    }
    charset = "UTF-8";
    return {};
}

// Ends every save, whether it was refused early or ran on the worker. The view's message is
// updated before the callback runs, so the caller finds the final state.
void CodeView::saved(const std::shared_ptr<FileCall>& call, std::uint64_t edits, std::exception_ptr error) {
    if (!error) {
        // From now on save_async() no longer goes by the read-only state of the file, until the
        // next load.
        written_ = true;
        hide_message();
        // What was typed while the save ran is not in the file.
        if (edits == edits_) set_dirty(false);
        call->deliver();
        return;
    }
    Glib::ustring text;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        // This pair is what save_async() raises when undecoded bytes are still in the text, so the
        // message can say what to do about them.
        if (e.domain() == g_quark_to_string(GTK_SOURCE_FILE_SAVER_ERROR) && e.code() == GTK_SOURCE_FILE_SAVER_ERROR_INVALID_CHARS)
            text = Glib::ustring::compose(
                _("Could not save “%1”: the text holds bytes that were not read as %2 text. Choose the file's encoding "
                  "and open it again, or remove those characters."),
                call->path, gtk_source_encoding_get_charset(encoding_));
        else
            text = Glib::ustring::compose(_("Could not save “%1”: %2"), call->path, e.message());
    } catch (const std::exception& e) {
        // Takes errors of other types that the worker threw. The more specific handler comes
        // first, as C++ tries them in order.
        text = Glib::ustring::compose(_("Could not save “%1”: %2"), call->path, e.what());
    }
    show_message(text.raw());
    call->deliver(error);
}

} // namespace Tavrin::Editor
