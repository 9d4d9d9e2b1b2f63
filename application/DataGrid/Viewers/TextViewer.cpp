/*
 * Shows a cell as text in a code view and writes typing back into the cell when it holds a string
 * value. An update turns the value into valid UTF-8, loads it with a guessed highlight language
 * and then sets whether the view may be edited. The buffer's "changed" signal leads typing to the
 * cell, and listening_ is lowered while the viewer itself loads text, so that loading is not taken
 * for typing. The first change after an update stores a clone of the value, and later changes
 * alter that clone. The C buffer is held separately because the view can be destroyed before this
 * object.
 */
#include "application/DataGrid/Viewers/TextViewer.hpp"

#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueFile.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "application/Editor/CodeView.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Contracts/Setting/EditorSetting.hpp"

#include <giomm/menu.h>
#include <glib/gi18n-lib.h>
#include <gtksourceview/gtksource.h>

namespace Tavrin::DataGrid {

using Providers::Contract::Bytes;
using Providers::Contract::ValueBinary;
using Providers::Contract::ValueString;

namespace {

// An unanchored search: the pattern may match anywhere in the text.
bool matches(const char* pattern, const std::string& text) {
    return g_regex_match_simple(pattern, text.c_str(), GRegexCompileFlags(0), GRegexMatchFlags(0));
}

// The first column is both the language id and the end of the action name "language-<id>"; the
// second is marked for translation here and translated when the menu is built.
const char* const languages[][2] = {
    {"text", N_("TEXT")}, {"json", N_("JSON")}, {"html", N_("HTML")}, {"xml", N_("XML")}, {"css", N_("CSS")}};

} // namespace

TextViewer::TextViewer() : CellViewerBase("text") {}

TextViewer::~TextViewer() {
    // The buffer is held here: the view may be gone already (with the children of the box).
    if (!buffer_) return;
    // The handler holds a raw pointer to this object, and others may keep the buffer alive, so it
    // is disconnected before the reference is dropped.
    g_signal_handlers_disconnect_by_data(buffer_, this);
    g_object_unref(buffer_);
}

// Tests run in a fixed order and the first match wins. For example, "body { margin: 0 }" gives
// "css"; { "id": 1 } has no name before its brace, so it passes the css test by and gives "json".
// Text that matches nothing, the empty text included, is "text".
std::string TextViewer::guess_language(const std::string& text) {
    const std::string stripped = Verdane::Helpers::StringHelper::strip(text);
    if (stripped.rfind("<?xml", 0) == 0) return "xml";
    if (matches("<!doctype html>|<html\\s+\\w+=\"\\w+\">", stripped)) return "html";
    if (matches("[\\w\\.\\-\\:]+[\\s]*{", stripped)) return "css";
    if (matches("{[\\r\\n\\s\\t]+\"[\\w]+\"\\s*:", stripped)) return "json";
    return "text";
}

std::string TextViewer::guess_language() const { return guess_language(get_text()); }

void TextViewer::set_editor_setting(std::shared_ptr<Verdane::Contracts::Setting::EditorSetting> editor) {
    editor_ = std::move(editor);
}

void TextViewer::initialize() {
    if (initialized_) return;
    view_ = Gtk::make_managed<Editor::CodeView>();
    // The preferences are read only here, so set_editor_setting() has to come before the first
    // initialize().
    if (editor_) view_->initialize(editor_);
    view_->set_hexpand(true);
    view_->set_vexpand(true);
    // Clears the pointer when the view is destroyed; the other methods and the menu actions test
    // it before use.
    view_->signal_destroy().connect([this] { view_ = nullptr; });
    // This extra reference is released in the destructor.
    buffer_ = GTK_TEXT_BUFFER(g_object_ref(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_->get_editor()))));
    g_signal_connect_swapped(buffer_, "changed",
                             G_CALLBACK(Helpers::guarded<[](TextViewer* self) { self->buffer_changed(); }>), this);

    actions_ = Gio::SimpleActionGroup::create();
    auto language = [this](const char* id) {
        // The id is copied into the inner lambda, which lives as long as its action.
        return [this, id = std::string(id)] {
            if (view_) view_->set_language(id);
        };
    };
    actions_->add_action("language-detect", [this] {
        if (view_) view_->set_language(guess_language());
    });
    for (const auto& l : languages) actions_->add_action(std::string("language-") + l[0], language(l[0]));
    // The group name is the prefix of the menu items' action names; if the two differ, the items
    // find no action.
    insert_action_group("TextViewer", actions_);

    // The view's context menu gets a "Language" submenu; its marks are those of the moment it is built.
    GtkTextView* editor = GTK_TEXT_VIEW(view_->get_editor());
    GMenuModel* extra = gtk_text_view_get_extra_menu(editor);
    // An existing menu is extended in place; a new one is made only when there is none that can be
    // appended to.
    GMenu* menu = extra && G_IS_MENU(extra) ? G_MENU(extra) : nullptr;
    if (!menu) {
        menu = g_menu_new();
        gtk_text_view_set_extra_menu(editor, G_MENU_MODEL(menu));
        // The text view holds its own reference, so the menu stays valid for the appends below.
        g_object_unref(menu);
    }
    std::string current = view_->get_language();
    // The ids in the table are lower case, and the comparison below is exact.
    for (auto& c : current) c = static_cast<char>(g_ascii_tolower(c));
    if (current.empty()) current = guess_language();
    GMenu* submenu = g_menu_new();
    GMenuItem* detect = g_menu_item_new(_("Auto detect"), "TextViewer.language-detect");
    g_menu_item_set_attribute(detect, "active", "b", TRUE);
    g_menu_append_item(submenu, detect);
    g_object_unref(detect);
    GMenu* list = g_menu_new();
    for (const auto& l : languages) {
        GMenuItem* item = g_menu_item_new(_(l[1]), (std::string("TextViewer.language-") + l[0]).c_str());
        g_menu_item_set_attribute(item, "active", "b", current == l[0]);
        g_menu_append_item(list, item);
        g_object_unref(item);
    }
    g_menu_append_section(submenu, nullptr, G_MENU_MODEL(list));
    g_object_unref(list);
    GMenu* section = g_menu_new();
    g_menu_append_submenu(section, _("Language"), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);

    append(*view_);
    install_drop_target();
    initialized_ = true;
    // Raised only once everything is built, so changes to the buffer during setup are ignored.
    listening_ = true;
    update_editable();
}

std::string TextViewer::get_text() const {
    if (!buffer_) return {};
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_, &start, &end);
    // TRUE includes text hidden by tags, so the cell gets the whole content.
    char* text = gtk_text_buffer_get_text(buffer_, &start, &end, TRUE);
    std::string out(text ? text : "");
    g_free(text);
    return out;
}

void TextViewer::set_text(const std::string& text) {
    if (!initialized_) initialize();
    if (!view_) return;
    // Replacing the text emits "changed"; with the flag down, buffer_changed() returns at once and
    // the cell keeps its value.
    listening_ = false;
    view_->set_text(text);
    view_->set_language(guess_language(text));
    listening_ = true;
}

void TextViewer::update_view_content() {
    if (!initialized_) initialize();
    // Dropped first, so that the next keystroke clones the value of the cell now bound instead of
    // writing into the previous cell's object.
    typed_.reset();
    const auto value = row_ ? row_->get_value_at(column_) : nullptr;
    // Set before the text is loaded, since update_editable() and buffer_changed() both rely on it.
    text_cell_ = std::dynamic_pointer_cast<ValueString>(value) != nullptr;
    std::string text;
    if (!row_ || !value) {
        text.clear();
    } else if (value->get_is_null()) {
        text = "(Null)";
    } else if (auto binary = std::dynamic_pointer_cast<ValueBinary>(value)) {
        // The text form of many bytes is no reading matter: its beginning is enough.
        const auto& bytes = binary->get_itsvalue();
        // With the limit of 256 * 1024, a value of 262144 bytes is shown whole and one of 262145
        // is cut, with an ellipsis added.
        if (bytes && bytes->size() > shown_bytes_limit)
            text = ValueBinary(bytes->data(), shown_bytes_limit).to_string() + "…";
        else
            text = value->to_string();
    } else {
        text = value->to_string();
    }
    // With an explicit length, a NUL byte also counts as invalid.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        // Bytes that are no UTF-8 cannot be edited as text without changing them.
        char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        text = valid;
        g_free(valid);
        // Makes the view read-only, so the replacement characters never reach the cell.
        text_cell_ = false;
    }
    set_text(text);
    update_editable();
}

void TextViewer::set_editable(bool editable) {
    CellViewerBase::set_editable(editable);
    update_editable();
}

void TextViewer::update_editable() {
    // Both must hold: the viewer is editable and the cell holds a string value.
    if (view_) gtk_text_view_set_editable(GTK_TEXT_VIEW(view_->get_editor()), editable_ && text_cell_);
}

// Typing "ab" into an empty text cell runs this twice: the first call stores a clone holding "a",
// the second sets the same object to "ab" and announces the change itself, without another
// store().
void TextViewer::buffer_changed() {
    if (!listening_ || !row_ || !text_cell_ || !editable_) return;
    const std::string text = get_text();
    typing_ = true;
    if (!typed_) {
        // The first keystroke of a binding puts a new value into the cell; later ones update it.
        const auto value = row_->get_value_at(column_);
        // The value is read anew from the row, so its type is checked again before the static cast
        // below.
        if (!std::dynamic_pointer_cast<ValueString>(value)) {
            typing_ = false;
            return;
        }
        // The clone leaves the object that was in the cell until now as it was.
        typed_ = value->clone();
        std::static_pointer_cast<ValueString>(typed_)->set_itsvalue(text);
        store(row_, column_, typed_);
    } else {
        std::static_pointer_cast<ValueString>(typed_)->set_itsvalue(text);
        dirty_ = true;
        signal_changed().emit(row_, column_);
    }
    typing_ = false;
}

void TextViewer::import_async(const std::string& filename, Verdane::AsyncCallback callback) {
    import_kind(filename, std::move(callback),
                [](const ValueObjectPtr& v) { return std::dynamic_pointer_cast<ValueString>(v) != nullptr; },
                [] { return std::make_shared<ValueString>(); });
}

} // namespace Tavrin::DataGrid
