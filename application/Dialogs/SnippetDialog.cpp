/*
 * Edits a snippet through widgets and writes it back only when OK is pressed. The caller creates
 * the window, then calls initialize(), which fills the fields and turns the stored placeholder
 * offsets into pairs of text marks. GTK moves those marks as the code changes, so the ranges are
 * read from them when needed and no offsets are kept in between; the coloured tag only shows the
 * ranges. On OK, apply() copies the fields and shifted ranges into the snippet, the signal tells
 * listeners, and the window is dismissed. Cancel and Escape skip apply(), which leaves the snippet
 * as it was.
 */
#include "application/Dialogs/SnippetDialog.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "application/Editor/CodeView.hpp"
#include "services/Helpers/DataHelper.hpp"
#include "services/IntelliSense/SnippetSetting.hpp"
#include "application/Widgets/PlainTextView.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>

#include <algorithm>

namespace Tavrin::Dialogs {

using IntelliSense::CodeUnit;
using Verdane::Helpers::StringHelper;

namespace {

// The caller owns the returned reference. adw_combo_row_set_model takes its own, so the
// constructor drops this one right after setting the model.
GtkStringList* string_list(const std::vector<std::string>& items) {
    GtkStringList* list = gtk_string_list_new(nullptr);
    for (const auto& item : items) gtk_string_list_append(list, item.c_str());
    return list;
}

// Selects the first item that contains `text`; the first item for an empty or unknown text.
void select_containing(AdwComboRow* row, const std::vector<std::string>& items, const std::string& text) {
    const int found = text.empty() ? 0 : Helpers::DataHelper::find_string_list(items, text);
    // Without the lower bound, -1 would turn into the largest guint, which GTK reads as "nothing
    // selected".
    adw_combo_row_set_selected(row, static_cast<guint>(std::max(found, 0)));
}

// With nothing selected the index is the largest guint, fails the bound and gives an empty string.
std::string selected_text(AdwComboRow* row, const std::vector<std::string>& items) {
    const guint index = adw_combo_row_get_selected(row);
    return index < items.size() ? items[index] : std::string();
}

} // namespace

// The same list fills the combo row and turns the selected index back into text in apply(), so
// both uses must see the same order. Being static, it outlives the references handed out.
const std::vector<std::string>& SnippetDialog::databases() {
    static const std::vector<std::string> list{"General", "MariaDB"};
    return list;
}

SnippetDialog* SnippetDialog::create(const Contracts::Ide::IApplication& context) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/snippet.ui");
    return Gtk::Builder::get_widget_derived<SnippetDialog>(builder, "dialog", context);
}

SnippetDialog::SnippetDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                             const Contracts::Ide::IApplication& context)
    : Gtk::Window(cobject) {
    // Both the main window and its GTK window are tested, as the dialog can also be built without
    // a parent.
    if (auto* main = context.get_main_window(); main && main->get_window()) set_transient_for(*main->get_window());
    editor_code_ = Gtk::Builder::get_widget_derived<Editor::CodeView>(builder, "editor_code");
    editor_desc_ = Gtk::Builder::get_widget_derived<Widgets::PlainTextView>(builder, "editor_desc");
    entry_trigger_ = ADW_ENTRY_ROW(builder->get_object("entry_trigger")->gobj());
    combo_database_ = ADW_COMBO_ROW(builder->get_object("combo_database")->gobj());
    combo_category_ = ADW_COMBO_ROW(builder->get_object("combo_category")->gobj());

    GtkStringList* database_list = string_list(databases());
    adw_combo_row_set_model(combo_database_, G_LIST_MODEL(database_list));
    g_object_unref(database_list);
    GtkStringList* category_list = string_list(IntelliSense::SnippetSetting::categories());
    adw_combo_row_set_model(combo_category_, G_LIST_MODEL(category_list));
    g_object_unref(category_list);

    if (auto setting = context.get_setting()) editor_code_->initialize(setting->get_editor());
    editor_code_->set_show_line_numbers(false);
    if (GtkSourceMap* map = editor_code_->get_overview()) gtk_widget_set_visible(GTK_WIDGET(map), FALSE);
    // The buffer's tag table owns the tag. It must exist before initialize() or add_placeholder()
    // runs, because add_range() applies it, and its name must be unique within that table.
    tag_ = gtk_text_buffer_create_tag(code_buffer(), "placeholder", "foreground", "rgb(28,118,228)", "background",
                                      "rgba(135,135,135,0.085)", "underline", PANGO_UNDERLINE_SINGLE, nullptr);

    connections_.push_back(builder->get_widget<Gtk::Button>("button_append")->signal_clicked().connect(
        [this] { add_placeholder(); }));
    connections_.push_back(builder->get_widget<Gtk::Button>("button_remove")->signal_clicked().connect(
        [this] { remove_placeholder(); }));
    connections_.push_back(builder->get_widget<Gtk::Button>("button_cancel")->signal_clicked().connect(
        [this] { dismiss(); }));
    // The order matters: listeners must find the new values in the snippet, so apply() comes
    // before the signal. If no snippet was loaded, nothing is written or emitted and the window
    // just goes.
    connections_.push_back(builder->get_widget<Gtk::Button>("button_apply")->signal_clicked().connect([this] {
        apply();
        if (unit_) signal_applied_.emit(unit_);
        dismiss();
    }));
}

// The marks belong to the buffer and ranges_ only borrows them. They are deleted in the body,
// which runs before the Gtk::Window base is torn down, because the buffer is reached through the
// editor.
SnippetDialog::~SnippetDialog() {
    for (auto& c : connections_) c.disconnect();
    GtkTextBuffer* buffer = code_buffer();
    for (const Range& r : ranges_) {
        gtk_text_buffer_delete_mark(buffer, r.start);
        gtk_text_buffer_delete_mark(buffer, r.end);
    }
}

GtkTextBuffer* SnippetDialog::code_buffer() const { return GTK_TEXT_BUFFER(editor_code_->get_buffer()); }

void SnippetDialog::initialize(const Glib::RefPtr<CodeUnit>& unit) {
    if (!unit) {
        g_critical("initialize: code_unit != NULL");
        return;
    }
    unit_ = unit;
    gtk_editable_set_text(GTK_EDITABLE(entry_trigger_), unit->get_trigger().c_str());
    select_containing(combo_database_, databases(), unit->get_database());
    select_containing(combo_category_, IntelliSense::SnippetSetting::categories(), unit->get_category());
    editor_desc_->set_text(unit->get_description());
    editor_code_->set_text(unit->get_text());

    // The code has to be in the buffer before the marks are made: the offsets count its
    // characters, and replacing the text later would collapse the marks.
    GtkTextBuffer* buffer = code_buffer();
    const int length = gtk_text_buffer_get_char_count(buffer);
    for (const auto& placeholder : unit->get_placeholders()) {
        GtkTextIter start, end;
        // Stored offsets may lie past the text, so they are clamped: with 10 characters, a
        // placeholder 8 to 14 becomes 8 to 10.
        gtk_text_buffer_get_iter_at_offset(buffer, &start, std::clamp(placeholder.start, 0, length));
        gtk_text_buffer_get_iter_at_offset(buffer, &end, std::clamp(placeholder.end, 0, length));
        add_range(&start, &end);
    }
}

// The start mark moves right when text is inserted at it and the end mark stays. For a range 5 to
// 8, a character typed at 5 gives 6 to 9, and one then typed at 9 leaves it at 6 to 9.
void SnippetDialog::add_range(const GtkTextIter* start, const GtkTextIter* end) {
    GtkTextBuffer* buffer = code_buffer();
    // Text typed at either edge stays outside the range.
    ranges_.push_back({gtk_text_buffer_create_mark(buffer, nullptr, start, FALSE),
                       gtk_text_buffer_create_mark(buffer, nullptr, end, TRUE)});
    gtk_text_buffer_apply_tag(buffer, tag_, start, end);
}

void SnippetDialog::add_placeholder() {
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(code_buffer(), &start, &end)) return;
    add_range(&start, &end);
}

void SnippetDialog::remove_placeholder() {
    GtkTextBuffer* buffer = code_buffer();
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end)) return;
    const int from = gtk_text_iter_get_offset(&start), to = gtk_text_iter_get_offset(&end);
    for (auto it = ranges_.begin(); it != ranges_.end(); ++it) {
        GtkTextIter s, e;
        gtk_text_buffer_get_iter_at_mark(buffer, &s, it->start);
        gtk_text_buffer_get_iter_at_mark(buffer, &e, it->end);
        // Both ends must match exactly; a selection that merely overlaps a range does not take it
        // off the list.
        if (gtk_text_iter_get_offset(&s) == from && gtk_text_iter_get_offset(&e) == to) {
            gtk_text_buffer_delete_mark(buffer, it->start);
            gtk_text_buffer_delete_mark(buffer, it->end);
            ranges_.erase(it);
            // Erasing invalidates the iterator, so the loop has to stop here. If the same range
            // was added twice, one copy goes per call.
            break;
        }
    }
    gtk_text_buffer_remove_tag(buffer, tag_, &start, &end);
}

std::vector<CodeUnit::TextUnit> SnippetDialog::get_ranges() const {
    GtkTextBuffer* buffer = code_buffer();
    std::vector<CodeUnit::TextUnit> out;
    for (const Range& r : ranges_) {
        GtkTextIter s, e;
        gtk_text_buffer_get_iter_at_mark(buffer, &s, r.start);
        gtk_text_buffer_get_iter_at_mark(buffer, &e, r.end);
        const int start = gtk_text_iter_get_offset(&s);
        // Once a range's characters are deleted, both marks stand at one place and text typed
        // there pushes only the start on. With both at 5, two typed characters give start 7 and
        // end 5, which is reported as 7 to 7.
        out.push_back({start, std::max(start, gtk_text_iter_get_offset(&e))});
    }
    return out;
}

void SnippetDialog::apply() {
    if (!unit_) return;
    unit_->set_trigger(gtk_editable_get_text(GTK_EDITABLE(entry_trigger_)));
    // This stores the list's own item. A snippet whose database was empty or unknown was shown as
    // the first item, so OK stores "General" for it.
    unit_->set_database(selected_text(combo_database_, databases()));
    unit_->set_category(selected_text(combo_category_, IntelliSense::SnippetSetting::categories()));
    unit_->set_description(editor_desc_->get_text());

    // The code is stored without the blank lines and spaces around it: the ranges move back by
    // what the trim took from the front and stay within what is left.
    GtkTextIter begin, finish;
    gtk_text_buffer_get_bounds(code_buffer(), &begin, &finish);
    // The buffer hands over a newly allocated string, which is freed as soon as it has been
    // copied.
    char* raw = gtk_text_buffer_get_text(code_buffer(), &begin, &finish, FALSE);
    const std::string whole(raw);
    g_free(raw);
    const std::string code = StringHelper::strip(whole);
    // find() counts bytes while the marks count characters, so the bytes before the code are
    // converted. This relies on strip() returning one unbroken piece of the text.
    const int lead = code.empty() ? 0 : static_cast<int>(g_utf8_strlen(whole.c_str(), static_cast<gssize>(whole.find(code))));
    const int length = static_cast<int>(g_utf8_strlen(code.c_str(), -1));
    std::vector<CodeUnit::TextUnit> placeholders;
    // For a newline, two spaces, "SELECT é;" and a newline, lead is 3 and length is 9. The range
    // 10 to 11 around "é" becomes 7 to 8, and 11 to 13, which takes in the last newline, becomes 8
    // to 9. Empty code turns every range into 0 to 0.
    for (const auto& r : get_ranges())
        placeholders.push_back({std::clamp(r.start - lead, 0, length), std::clamp(r.end - lead, 0, length)});
    unit_->set_text(code);
    // The whole list is replaced, so placeholders removed in the dialog disappear from the snippet
    // too.
    unit_->get_placeholders() = std::move(placeholders);
}

// Can be called from a button's own handler, because the deletion waits for the main loop.
void SnippetDialog::dismiss() { deleting_.dismiss(); }

} // namespace Tavrin::Dialogs
