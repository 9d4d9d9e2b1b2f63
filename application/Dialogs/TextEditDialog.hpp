#pragma once

#include <glibmm/objectbase.h>
#include <gtkmm/builder.h>
#include "application/Dialogs/SelfDeleting.hpp"

#include <gtkmm/window.h>
#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include <string>
#include <vector>

namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Widgets { class PlainTextView; }

namespace Tavrin::Dialogs {

// A modal window that edits the text of a one-line field in a large editor. The field is a
// Gtk::Editable (a text entry) or a Contracts::ITextEditable; the window reads it when it opens and
// writes the editor's text (without leading and trailing white space) into it only on OK; Cancel,
// Escape and closing the window write nothing. The owner learns of the new value through the
// field's own change notification. The window deletes itself once closed: callers create and
// present it and keep no pointer.
class TextEditDialog : public Gtk::Window {
public:
    ~TextEditDialog() override;

    // The field as passed; null once the field is gone.
    Glib::ObjectBase* get_editable() const { return editable_; }

protected:
    TextEditDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Glib::ObjectBase* editable,
                   const std::string& title);

    // The field's text; empty for a field of neither kind.
    std::string field_text() const;
    virtual std::string editor_text() const = 0;

private:
    void apply();
    // Hides the window and deletes it from the main loop.
    void dismiss();

    // Told when the field's C++ object goes, so the window never writes into a field that is gone.
    struct Watch : sigc::notifiable {
        TextEditDialog* dialog = nullptr;
    };
    static void editable_gone(sigc::notifiable* watch);

    Glib::ObjectBase* editable_ = nullptr;
    Watch watch_;
    std::vector<sigc::connection> connections_;
    SelfDeleting deleting_{*this};
};

// Edits plain text (comments, long texts).
class TextViewDialog : public TextEditDialog {
public:
    // Null, with a critical log, without a field.
    static TextViewDialog* create(Glib::ObjectBase* editable, const std::string& title);
    TextViewDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Glib::ObjectBase* editable,
                   const std::string& title);

    Widgets::PlainTextView& get_editor() const { return *editor_; }

protected:
    std::string editor_text() const override;

private:
    Widgets::PlainTextView* editor_ = nullptr;
};

// Edits code (check expressions, trigger bodies) in the SQL editor, starting from `template_text`
// when the field holds nothing but white space.
class CodeViewDialog : public TextEditDialog {
public:
    // Null, with a critical log, without a field.
    static CodeViewDialog* create(Glib::ObjectBase* editable, const std::string& title, const std::string& template_text);
    CodeViewDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Glib::ObjectBase* editable,
                   const std::string& title, const std::string& template_text);

    Editor::CodeView& get_editor() const { return *editor_; }

protected:
    std::string editor_text() const override;

private:
    Editor::CodeView* editor_ = nullptr;
};

} // namespace Tavrin::Dialogs
