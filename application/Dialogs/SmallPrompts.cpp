/*
 * Loads small modal prompts from UI resources and turns what the user typed into a signal for the
 * caller. Answers are emitted before close() is called, so a handler runs while its window still
 * exists; cancelling goes straight to close(). The close request is what leads to deletion,
 * through delete_on_close(), so a button handler does not delete the window itself. Row and column
 * text is checked by helpers that return an empty optional for bad input, and the cell prompt
 * stays open until they accept it.
 */
#include "application/Dialogs/SmallPrompts.hpp"

#include "application/Dialogs/DialogSupport.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <cstdio>

namespace Tavrin::Dialogs {

namespace {

// T needs a constructor taking the C object and the builder, which get_widget_derived calls. The
// caller gets a plain pointer to a window that is not yet presented.
template <class T>
T* build(const char* resource, const char* id, Gtk::Window* parent) {
    auto builder = Gtk::Builder::create_from_resource(resource);
    T* window = Gtk::Builder::get_widget_derived<T>(builder, id);
    if (window && parent) window->set_transient_for(*parent);
    return window;
}

// A whole number from 1 to `limit`, written in decimal.
std::optional<unsigned> ordinal(const std::string& text, unsigned limit) {
    const std::string t = stripped(text);
    // Ten digits are enough for any 32-bit limit (the largest is 4294967295). Leading zeros count
    // too, so "00000000012" is refused for its eleven characters.
    if (t.empty() || t.size() > 10) return std::nullopt;
    unsigned long value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    // With a limit of 0 no number passes, so a grid without rows or columns has no valid cell.
    if (value < 1 || value > limit) return std::nullopt;
    return static_cast<unsigned>(value);
}

} // namespace

InputDialog* InputDialog::create(Gtk::Window* parent) {
    return build<InputDialog>("/app/ui/Dialogs/input.ui", "input", parent);
}

InputDialog::InputDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder) : Gtk::Window(cobject) {
    delete_on_close(*this);
    label_ = builder->get_widget<Gtk::Label>("label_hint_text");
    entry_ = builder->get_widget<Gtk::Entry>("entry_user_text");
    auto* apply = builder->get_widget<Gtk::Button>("button_apply");
    apply->signal_clicked().connect([this] { button_apply_clicked(); });
    builder->get_widget<Gtk::Button>("button_cancel")->signal_clicked().connect([this] { button_cancel_clicked(); });
    set_default_widget(*apply);
}

// Nothing is emitted if this is skipped; the prompt then shows whatever label and entry text the
// template holds.
void InputDialog::initialize(const std::string& label, const std::string& placeholder,
                             const std::string& entry_default) {
    label_->set_text(label);
    entry_->set_text(entry_default);
    entry_->set_placeholder_text(placeholder);
}

// The text is copied out first, so handlers get a string that does not depend on the entry.
void InputDialog::button_apply_clicked() {
    const std::string text = entry_->get_text();
    signal_response_.emit(text);
    close();
}

void InputDialog::button_cancel_clicked() { close(); }

GotoCellDialog* GotoCellDialog::create(Gtk::Widget* table, const std::string& title, unsigned rows,
                                       unsigned columns) {
    if (!table) {
        g_critical("GotoCellDialog: table != NULL");
        return nullptr;
    }
    if (title.empty()) {
        g_critical("GotoCellDialog: title != NULL");
        return nullptr;
    }
    // The arguments after the id are passed on to the constructor, which therefore can rely on a
    // table that is not null.
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/gotocell.ui");
    auto* window = Gtk::Builder::get_widget_derived<GotoCellDialog>(builder, "gotocell", table, title, rows, columns);
    return window;
}

GotoCellDialog::GotoCellDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Widget* table,
                               const std::string& title, unsigned rows, unsigned columns)
    : Gtk::Window(cobject), rows_(rows), columns_(columns) {
    delete_on_close(*this);
    set_title(title + " - " + _("Tavrin"));
    // A table that sits in no window has no root; the cast then gives null and the prompt stays
    // without a parent.
    if (auto* root = dynamic_cast<Gtk::Window*>(table->get_root())) set_transient_for(*root);
    entry_ = builder->get_widget<Gtk::Entry>("goto_cell");
    // The longest text is 34 characters (13 for the fixed part and 21 for 4294967295:4294967295),
    // so it fits with its ending zero.
    char placeholder[64];
    std::snprintf(placeholder, sizeof placeholder, "[Max sample] %u:%u", rows, columns);
    entry_->set_placeholder_text(placeholder);
    // The error mark set by a refused cell goes away at the next edit, not only at the next "_Ok".
    entry_->signal_changed().connect([this] { entry_->remove_css_class("error"); });
    auto* apply = builder->get_widget<Gtk::Button>("button_apply");
    apply->signal_clicked().connect([this] { button_apply_clicked(); });
    builder->get_widget<Gtk::Button>("button_cancel")->signal_clicked().connect([this] { button_cancel_clicked(); });
    set_default_widget(*apply);
}

// In a grid of 10 rows and 5 columns "3:2" gives (2, 1) and "3" gives (2, -1). "3:", ":2" and "11"
// are refused, and so is "1:2:3", because its column part "2:3" holds a character that is no
// digit.
std::optional<std::pair<unsigned, int>> GotoCellDialog::parse_cell(const std::string& text, unsigned rows,
                                                                  unsigned columns) {
    const std::string t = stripped(text);
    const auto colon = t.find(':');
    // Without a colon, find() gives npos and substr() takes the whole text as the row.
    const auto row = ordinal(t.substr(0, colon), rows);
    if (!row) return std::nullopt;
    if (colon == std::string::npos) return std::make_pair(*row - 1, -1);
    const auto column = ordinal(t.substr(colon + 1), columns);
    if (!column) return std::nullopt;
    return std::make_pair(*row - 1, static_cast<int>(*column) - 1);
}

// Blank input returns without a mark; a cell that cannot be parsed is marked and gets the focus
// back for correction.
void GotoCellDialog::button_apply_clicked() {
    const std::string text = stripped(entry_->get_text());
    if (text.empty()) return;
    const auto cell = parse_cell(text, rows_, columns_);
    if (!cell) {
        entry_->add_css_class("error");
        entry_->grab_focus();
        return;
    }
    signal_goto_.emit(cell->first, cell->second);
    close();
}

void GotoCellDialog::button_cancel_clicked() { close(); }

ConfirmDialog* ConfirmDialog::create(Gtk::Window* parent) {
    return build<ConfirmDialog>("/app/ui/Dialogs/confirm.ui", "confirm", parent);
}

ConfirmDialog::ConfirmDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    delete_on_close(*this);
    // The label belongs to the window's widget tree, so this pointer must not be used once the
    // window is gone.
    label_hint_text = builder->get_widget<Gtk::Label>("label_hint_text");
}

} // namespace Tavrin::Dialogs
