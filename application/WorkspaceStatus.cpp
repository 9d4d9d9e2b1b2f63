/*
 * Shows the state of one worksheet and its editor in the status bar. bind() connects to the
 * worksheet, and refresh() then asks it for its editor, which bind_editor() follows in turn.
 * Changed settings are redrawn at once, while cursor moves and typing pass through
 * queue_position() into one idle call to show_position(). A selection of very many lines is
 * counted by a second idle source in slices. Whatever ends the binding has to go through
 * release_editor(), since both idle sources and the buffer handlers point back to this object.
 */
#include "application/WorkspaceStatus.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Editor/SettingActions.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Objects/Worksheet.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <map>

namespace Tavrin {

using Objects::Worksheet;

namespace {

// Matches whole names without regard to case: "utf-16le" is raised to "UTF-16LE" and then
// compared. The names passed in must therefore be in upper case.
bool upper_in(const std::string& text, std::initializer_list<const char*> names) {
    const std::string up = Glib::ustring(text).uppercase();
    for (const char* n : names)
        if (up == n) return true;
    return false;
}

// The map's order makes the submenus sorted, by byte value and not by the rules of the user's
// language.
void add_sorted_groups(const Glib::RefPtr<Gio::Menu>& into, const std::map<std::string, Glib::RefPtr<Gio::Menu>>& groups) {
    for (const auto& [name, menu] : groups)
        if (menu->get_n_items() > 0) into->append_submenu(name, menu);
}

// "Ln 3, Col 2": the cursor's line from 1 and its visual column from 0.
std::string position_head(const Editor::CodeView& editor) {
    const std::string position = editor.get_position();
    // Without a colon the whole text is the line: "7" gives "Ln 7, Col 0".
    const auto colon = position.find(':');
    const std::string line = position.substr(0, colon);
    const std::string column = colon == std::string::npos ? "0" : position.substr(colon + 1);
    return "Ln " + line + ", Col " + column;
}

// GTK marks the item while the action's state equals `target`, so a menu built once goes on
// showing the current choice.
Glib::RefPtr<Gio::MenuItem> check_item(const std::string& label, const std::string& action, const std::string& target) {
    auto item = Gio::MenuItem::create(label, "");
    item->set_action_and_target(action, Glib::Variant<Glib::ustring>::create(target));
    return item;
}

} // namespace

WorkspaceStatus::WorkspaceStatus(const Glib::RefPtr<Gtk::Builder>& builder) {
    message_ = builder->get_widget<Gtk::Label>("client_message");
    status_end_ = builder->get_widget<Gtk::Box>("status_end");
    // refresh() shows and hides these together, and get_widget() finds only the ids listed here.
    for (const char* id : {"editor_language", "editor_encoding", "editor_line_ending", "editor_word_wrap",
                           "editor_indentation", "editor_position"})
        editor_widgets_.push_back(builder->get_widget<Gtk::Widget>(id));
    language_label_ = builder->get_widget<Gtk::Label>("editor_language_label");
    encoding_label_ = builder->get_widget<Gtk::Label>("editor_encoding_label");
    line_ending_label_ = builder->get_widget<Gtk::Label>("editor_line_ending_label");
    indentation_label_ = builder->get_widget<Gtk::Label>("editor_indentation_label");
    position_label_ = builder->get_widget<Gtk::Label>("editor_position_label");
    position_entry_ = builder->get_widget<Gtk::Entry>("editor_position_entry");
    // Made when first opened: reading every language definition would hold up each new tab.
    for (auto [id, build] : {std::pair{"editor_encoding", &WorkspaceStatus::build_encoding_menu},
                             std::pair{"editor_language", &WorkspaceStatus::build_language_menu}}) {
        auto* button = builder->get_widget<Gtk::MenuButton>(id);
        // GTK calls this at each opening; the test keeps the menu made the first time.
        button->set_create_popup_func([button, build] {
            if (!button->get_menu_model()) button->set_menu_model(build());
        });
    }
    // The cursor follows each keystroke.
    position_entry_->signal_changed().connect([this] { go_to_position(); });
    // The button applies the same text once more, which matters when the cursor has moved away
    // since it was typed.
    builder->get_widget<Gtk::Button>("editor_position_go")->signal_clicked().connect([this] { go_to_position(); });
}

// The widgets may be gone already (a box drops its children before its own destructor runs):
// only what holds on to the worksheet and its editor is let go.
WorkspaceStatus::~WorkspaceStatus() {
    // Calling unbind() here would reach bind_editor(), which takes the action group off
    // `status_end_`; release_editor() touches no widget.
    release_editor();
    for (auto& c : sheet_connections_) c.disconnect();
}

void WorkspaceStatus::bind(Worksheet* sheet) {
    if (sheet != sheet_) {
        // Comes before the assignment because unbind() sets `sheet_` to null.
        unbind();
        sheet_ = sheet;
        if (sheet) {
            sheet_connections_.push_back(sheet->signal_changed().connect([this] { refresh(); }));
            sheet_connections_.push_back(sheet->signal_property_notify().connect([this](const std::string& name) {
                if (name == "message") message_->set_text(sheet_->get_message());
            }));
            // A worksheet that goes takes its editor along.
            sheet_connections_.push_back(sheet->signal_destroy().connect([this] { unbind(); }));
        }
    }
    refresh();
}

// Drops the editor first, then the worksheet. Labels and visibility are left as they are until the
// next refresh(). It also runs from inside the worksheet's destroy signal, so it asks nothing of
// the worksheet.
void WorkspaceStatus::unbind() {
    bind_editor(nullptr);
    for (auto& c : sheet_connections_) c.disconnect();
    sheet_connections_.clear();
    sheet_ = nullptr;
}

void WorkspaceStatus::release_editor() {
    for (auto& c : editor_connections_) c.disconnect();
    editor_connections_.clear();
    // A pending count holds the buffer as a plain pointer, so both idle sources must stop before
    // the buffer's reference is given back.
    position_idle_.disconnect();
    count_idle_.disconnect();
    if (buffer_) {
        // Both handlers were connected with `this` as their data, so one call removes them. It
        // needs a live buffer and so precedes the unref.
        g_signal_handlers_disconnect_by_data(buffer_, this);
        g_object_unref(buffer_);
        buffer_ = nullptr;
    }
    editor_ = nullptr;
}

void WorkspaceStatus::bind_editor(Editor::CodeView* editor) {
    // Without this test each refresh() would tear down and remake every connection to the same
    // editor.
    if (editor == editor_) return;
    release_editor();
    editor_ = editor;
    // Menus and toggles below `status_end_` look their actions up here. Inserting replaces the
    // group of the previous editor, and null removes it.
    gtk_widget_insert_action_group(GTK_WIDGET(status_end_->gobj()), Editor::SettingActions::prefix,
                                   editor ? G_ACTION_GROUP(editor->get_setting_actions().group()->gobj()) : nullptr);
    if (!editor) return;
    editor_connections_.push_back(editor->get_setting_actions().signal_changed().connect([this] { show_settings(); }));
    editor_connections_.push_back(editor->signal_property_notify().connect([this](const std::string& name) {
        if (name == "position" || name == "text") queue_position();
    }));
    editor_connections_.push_back(editor->signal_destroy().connect([this] { bind_editor(nullptr); }));
    // The cursor and the selection move with marks; typing moves them too.
    buffer_ = GTK_TEXT_BUFFER(g_object_ref(editor->get_buffer()));
    // The swapped connection passes `this` first, followed by the signal's own arguments.
    g_signal_connect_swapped(buffer_, "mark-set",
                             G_CALLBACK(Helpers::guarded<([](WorkspaceStatus* self, GtkTextIter*, GtkTextMark* mark) {
                                 GtkTextBuffer* buffer = self->buffer_;
                                 // Other marks in the buffer move as well, and those leave the
                                 // label as it is.
                                 if (mark == gtk_text_buffer_get_insert(buffer) ||
                                     mark == gtk_text_buffer_get_selection_bound(buffer))
                                     self->queue_position();
                             })>),
                             this);
    g_signal_connect_swapped(buffer_, "changed",
                             G_CALLBACK(Helpers::guarded<[](WorkspaceStatus* self) { self->queue_position(); }>), this);
}

void WorkspaceStatus::refresh() {
    Editor::CodeView* editor = sheet_ ? sheet_->get_view_editor() : nullptr;
    // The worksheet may have a different editor than last time, or none, so the binding is renewed
    // before anything is read from it.
    bind_editor(editor);
    for (Gtk::Widget* w : editor_widgets_) w->set_visible(editor != nullptr);
    if (sheet_) message_->set_text(sheet_->get_message());
    if (!editor) return;
    show_settings();
    // The label is drawn right below, so a redraw still waiting would only repeat it.
    position_idle_.disconnect();
    show_position();
}

void WorkspaceStatus::show_settings() {
    if (!editor_) return;
    indentation_label_->set_text(indent_label_of(editor_->get_editor()));
    switch (editor_->get_line_ending()) {
    case GTK_SOURCE_NEWLINE_TYPE_LF: line_ending_label_->set_text("LF"); break;
    case GTK_SOURCE_NEWLINE_TYPE_CR: line_ending_label_->set_text("CR"); break;
    // The type has three values, so what is left is CRLF.
    default: line_ending_label_->set_text("CRLF"); break;
    }
    encoding_label_->set_text(gtk_source_encoding_get_charset(editor_->get_encoding()));
    language_label_->set_text(editor_->get_language());
}

void WorkspaceStatus::queue_position() {
    count_idle_.disconnect(); // its lines may have moved
    // A waiting redraw will read the newest position anyway, so one is enough.
    if (position_idle_.connected()) return;
    // Before the next frame is drawn.
    position_idle_ = Glib::signal_idle().connect(
        [this] {
            // Returning false removes the source; `position_idle_` then counts as disconnected and
            // the next move can queue again.
            show_position();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void WorkspaceStatus::show_position() {
    count_idle_.disconnect();
    if (!editor_) return;
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(editor_->get_buffer());
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end) ||
        gtk_text_iter_get_line(&end) - gtk_text_iter_get_line(&start) <= lines_per_step) {
        position_label_->set_text(position_label_of(*editor_));
        return;
    }
    // A selection of many lines is counted a slice per turn of the loop; the label says so meanwhile.
    const std::string head = position_head(*editor_) + ", Sel ";
    position_label_->set_text(head + "…");
    // Shared because the slot may be copied while the progress must stay one. It is freed together
    // with the slot.
    auto count = std::make_shared<ByteCount>(start, end);
    // After each frame, but before the text view's own layout of a large text, which would hold
    // the count back for seconds.
    count_idle_ = Glib::signal_idle().connect(
        [this, count, head] {
            // True keeps the source for another slice. A selection spanning 50000 lines takes
            // three turns: 20000, 20000 and the last 10000.
            if (!count->advance(lines_per_step)) return true;
            position_label_->set_text(head + std::to_string(count->bytes));
            return false;
        },
        GDK_PRIORITY_REDRAW + 2);
}

void WorkspaceStatus::go_to_position() {
    if (!editor_) {
        g_critical("go to position: the current page is no SQL editor");
        return;
    }
    std::string text = position_entry_->get_text();
    const auto first = text.find_first_not_of(" \t\r\n");
    // Trims blanks at both ends: in "  12:4 " the first other character is at 2 and the last at 5,
    // so four characters remain. Text of blanks alone becomes empty, as npos must not be used as a
    // start.
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // Called for each change of the entry, so half-typed text such as "12:" arrives here too.
    editor_->set_position(text);
}

Gtk::Widget* WorkspaceStatus::get_widget(const std::string& id) const {
    for (Gtk::Widget* w : editor_widgets_) {
        // A widget without an id gives null, which must not be compared with a std::string.
        const char* own = gtk_buildable_get_buildable_id(GTK_BUILDABLE(w->gobj()));
        if (own && id == own) return w;
    }
    return nullptr;
}

std::string WorkspaceStatus::indent_label_of(GtkSourceView* view) {
    const int tab = static_cast<int>(gtk_source_view_get_tab_width(view));
    int indent = gtk_source_view_get_indent_width(view);
    // GtkSourceView uses -1 for "same as the tab width". With a tab width of 8 and -1 the label is
    // "Tabs: 8"; with an indent width of 4 it is "Tabs: 8:4".
    if (indent <= 0) indent = tab;
    if (!gtk_source_view_get_indent_on_tab(view)) return _("Indent: Off");
    const std::string kind = gtk_source_view_get_insert_spaces_instead_of_tabs(view) ? _("Spaces") : _("Tabs");
    return indent == tab ? kind + ": " + std::to_string(tab)
                         : kind + ": " + std::to_string(tab) + ":" + std::to_string(indent);
}

// `from` and `end_index` are byte positions within the first and the last line. `start` must not
// lie behind `end`, as the differences are taken without a check.
WorkspaceStatus::ByteCount::ByteCount(const GtkTextIter& start, const GtkTextIter& end)
    : buffer(gtk_text_iter_get_buffer(&start)),
      line(gtk_text_iter_get_line(&start)),
      last(gtk_text_iter_get_line(&end)),
      from(gtk_text_iter_get_line_index(&start)),
      end_index(gtk_text_iter_get_line_index(&end)) {}

// Adds whole lines, line break included, until the last line or the quota is reached, then the
// part of the last line. For "abc", "de", "fgh" selected from index 1 of the first line to index 2
// of the third it adds 4 - 1 = 3, then 3, then 2, making 8 bytes.
bool WorkspaceStatus::ByteCount::advance(int lines) {
    // Line by line from the lines' byte counts: the buffer keeps no byte offsets, and a copy of a
    // selection of megabytes would cost far more.
    GtkTextIter at;
    // Looked up afresh on each call, since iterators do not survive a change of the buffer.
    gtk_text_buffer_get_iter_at_line(buffer, &at, line);
    for (; line < last && lines > 0; ++line, --lines) {
        bytes += static_cast<std::size_t>(gtk_text_iter_get_bytes_in_line(&at) - from);
        // Only the first line starts in its middle.
        from = 0;
        gtk_text_iter_forward_line(&at);
    }
    // The quota ran out; `line` and `from` hold the place for the next call.
    if (line < last) return false;
    // For a selection within one line the loop never ran and `from` is still the start, so indexes
    // 5 to 9 give 4 bytes.
    bytes += static_cast<std::size_t>(end_index - from);
    // A further call after the end then adds nothing.
    from = end_index;
    return true;
}

// The two numbers use different units: Pos counts characters from the start of the buffer, Sel
// counts bytes. An "é" adds one to the first and two to the second. With a selection the whole
// count is done in this call, which is why show_position() keeps long ones away from here.
std::string WorkspaceStatus::position_label_of(const Editor::CodeView& editor) {
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(editor.get_buffer());
    GtkTextIter start, end;
    if (gtk_text_buffer_get_selection_bounds(buffer, &start, &end))
        return position_head(editor) + ", Sel " + std::to_string(selection_bytes(start, end));
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    return position_head(editor) + ", Pos " + std::to_string(gtk_text_iter_get_offset(&cursor));
}

std::size_t WorkspaceStatus::selection_bytes(const GtkTextIter& start, const GtkTextIter& end) {
    ByteCount count(start, end);
    // Line numbers are ints, so this quota cannot run out and one call completes the count.
    count.advance(std::numeric_limits<int>::max());
    return count.bytes;
}

// All encodings GtkSourceView knows, sorted by name: UTF-8 first, the wide and Chinese ones next,
// every other one in a submenu of its family.
Glib::RefPtr<Gio::Menu> WorkspaceStatus::build_encoding_menu() {
    GSList* all = gtk_source_encoding_get_all();
    std::vector<const GtkSourceEncoding*> encodings;
    for (GSList* l = all; l; l = l->next) encodings.push_back(static_cast<const GtkSourceEncoding*>(l->data));
    // Frees only the list's nodes; the encodings belong to GtkSourceView, so the pointers copied
    // above stay valid.
    g_slist_free(all);
    std::sort(encodings.begin(), encodings.end(), [](auto* a, auto* b) {
        // One side is made a std::string so that the texts are compared and not their addresses.
        return std::string(gtk_source_encoding_get_name(a)) < gtk_source_encoding_get_name(b);
    });
    auto first = Gio::Menu::create(), second = Gio::Menu::create();
    std::map<std::string, Glib::RefPtr<Gio::Menu>> groups;
    for (const GtkSourceEncoding* e : encodings) {
        const std::string name = gtk_source_encoding_get_name(e), charset = gtk_source_encoding_get_charset(e);
        // The charset is the action's target, while the name is only shown.
        auto item = check_item(name + " (" + charset + ")", "editor.encoding", charset);
        if (g_ascii_strcasecmp(charset.c_str(), "UTF-8") == 0) first->append_item(item);
        else if (upper_in(charset, {"UTF-16BE", "UTF-16LE", "GB18030", "GBK", "GB2312"})) second->append_item(item);
        else {
            // Several charsets can share a name and then land in the same submenu. A new key
            // starts with a null menu, which is filled on first use.
            auto& group = groups[name];
            if (!group) group = Gio::Menu::create();
            group->append_item(item);
        }
    }
    auto more = Gio::Menu::create();
    add_sorted_groups(more, groups);
    auto menu = Gio::Menu::create();
    menu->append_section(_("Text encoding"), first);
    menu->append_section(second);
    auto last = Gio::Menu::create();
    last->append_submenu(_("More encoding"), more);
    menu->append_section(last);
    return menu;
}

// The languages GtkSourceView knows (hidden ones left out): SQL first, the document formats next,
// the others in a submenu of their section.
Glib::RefPtr<Gio::Menu> WorkspaceStatus::build_language_menu() {
    // The shared default manager belongs to the library, so it is not released here.
    GtkSourceLanguageManager* manager = gtk_source_language_manager_get_default();
    auto first = Gio::Menu::create(), second = Gio::Menu::create();
    std::map<std::string, Glib::RefPtr<Gio::Menu>> groups;
    // The array of ids ends with a null entry, and the array itself may be null.
    for (const char* const* id = gtk_source_language_manager_get_language_ids(manager); id && *id; ++id) {
        GtkSourceLanguage* language = gtk_source_language_manager_get_language(manager, *id);
        if (!language || gtk_source_language_get_hidden(language)) continue;
        // The target is the language's id; the label is its display name, which can be translated.
        auto item = check_item(gtk_source_language_get_name(language), "editor.language", *id);
        if (g_ascii_strcasecmp(*id, "sql") == 0) first->append_item(item);
        else if (upper_in(*id, {"XML", "HTML", "JSON", "YAML", "MARKDOWN"})) second->append_item(item);
        else {
            const char* section = gtk_source_language_get_section(language);
            // A std::string cannot be made from null, so languages without a section share one key
            // of their own.
            auto& group = groups[section ? section : ""];
            if (!group) group = Gio::Menu::create();
            group->append_item(item);
        }
    }
    auto more = Gio::Menu::create();
    add_sorted_groups(more, groups);
    auto menu = Gio::Menu::create();
    menu->append_section(_("Highlight language"), first);
    menu->append_section(second);
    auto last = Gio::Menu::create();
    last->append_submenu(_("More language"), more);
    menu->append_section(last);
    return menu;
}

} // namespace Tavrin
