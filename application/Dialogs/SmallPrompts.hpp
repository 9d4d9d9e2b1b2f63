#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <utility>

namespace Gtk { class Entry; class Label; }

namespace Tavrin::Dialogs {

// Asks for one line of text: a name for a new view, index, routine, trigger or table, or a new
// name for an object. "_Ok" hands the text on exactly as typed (possibly empty) through
// signal_response(); "_Cancel", Escape and closing hand on nothing. Modal; the caller presents it;
// it deletes itself when it closes.
class InputDialog : public Gtk::Window {
public:
    static InputDialog* create(Gtk::Window* parent = nullptr);
    InputDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);

    // The label above the entry, the entry's text and its placeholder.
    void initialize(const std::string& label, const std::string& placeholder, const std::string& entry_default);

    void button_apply_clicked();
    void button_cancel_clicked();

    sigc::signal<void(const std::string&)>& signal_response() { return signal_response_; }

private:
    Gtk::Label* label_ = nullptr;
    Gtk::Entry* entry_ = nullptr;
    sigc::signal<void(const std::string&)> signal_response_;
};

// Asks a data grid's user for a cell, as "Row[:Column]" counted from 1; the placeholder shows the
// grid's size as "[Max sample] rows:columns". "_Ok" with a cell inside the grid hands it on (from
// 0; no column: -1) through signal_goto() and closes; blank text or a cell outside the grid keeps
// the window open.
class GotoCellDialog : public Gtk::Window {
public:
    // Null, with a critical message, without a grid or a title.
    static GotoCellDialog* create(Gtk::Widget* table, const std::string& title, unsigned rows, unsigned columns);
    GotoCellDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Widget* table,
                   const std::string& title, unsigned rows, unsigned columns);

    void button_apply_clicked();
    void button_cancel_clicked();

    // The cell "Row[:Column]" names in a grid of that size, from 0 (column -1 when not given).
    static std::optional<std::pair<unsigned, int>> parse_cell(const std::string& text, unsigned rows,
                                                             unsigned columns);

    sigc::signal<void(unsigned, int)>& signal_goto() { return signal_goto_; }

private:
    Gtk::Entry* entry_ = nullptr;
    unsigned rows_ = 0;
    unsigned columns_ = 0;
    sigc::signal<void(unsigned, int)> signal_goto_;
};

// A question with "_Cancel", "_No" and "_Yes" over a bold, centred text. Declared for callers to
// come; nothing opens it.
class ConfirmDialog : public Gtk::Window {
public:
    static ConfirmDialog* create(Gtk::Window* parent = nullptr);
    ConfirmDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);

    Gtk::Label* label_hint_text = nullptr;
};

} // namespace Tavrin::Dialogs
