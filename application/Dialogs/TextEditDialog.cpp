/*
 * Copies a field's text into a larger editor and writes the edited text back when OK is clicked.
 * The base class looks after the field: it keeps a reference, notices when the field's C++ object
 * is destroyed, and reads or writes it through whichever of the two interfaces it has. The derived
 * classes add an editor widget, which their constructors fill from field_text(). On OK, apply()
 * asks for the edited text through the virtual editor_text() and then dismiss() closes the window.
 */
#include "application/Dialogs/TextEditDialog.hpp"

#include "application/Contracts/ITextEditable.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Widgets/PlainTextView.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/editable.h>
#include <gtkmm/eventcontrollerkey.h>

namespace Tavrin::Dialogs {

TextEditDialog::TextEditDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                               Glib::ObjectBase* editable, const std::string& title)
    : Gtk::Window(cobject), editable_(editable) {
    set_title(title);
    // The reference keeps the underlying GObject alive while the window is open. The C++ object
    // can still be deleted, which is why a destroy callback is registered as well.
    editable_->reference();
    // Set before the callback is registered, because editable_gone() reaches the dialog through
    // this pointer.
    watch_.dialog = this;
    editable_->add_destroy_notify_callback(&watch_, &TextEditDialog::editable_gone);

    // Over the window that holds the field, else over the main window.
    if (Gtk::Window* parent = window_for(dynamic_cast<Gtk::Widget*>(editable_))) set_transient_for(*parent);

    connections_.push_back(builder->get_widget<Gtk::Button>("button_cancel")->signal_clicked().connect([this] { dismiss(); }));
    connections_.push_back(builder->get_widget<Gtk::Button>("button_saveok")->signal_clicked().connect([this] {
        apply();
        dismiss();
    }));
}

void TextEditDialog::dismiss() { deleting_.dismiss(); }

TextEditDialog::~TextEditDialog() {
    // The click handlers capture this, so they are cut before the members go.
    for (auto& c : connections_) c.disconnect();
    // Null means the field went first; both calls below would then go through a dead pointer.
    if (editable_) {
        editable_->remove_destroy_notify_callback(&watch_);
        editable_->unreference();
    }
}

void TextEditDialog::editable_gone(sigc::notifiable* watch) { static_cast<Watch*>(watch)->dialog->editable_ = nullptr; }

std::string TextEditDialog::field_text() const {
    // On a null editable_ both casts give null, so a field that is gone reads as empty text.
    if (auto* entry = dynamic_cast<Gtk::Editable*>(editable_)) return entry->get_text().raw();
    if (auto* field = dynamic_cast<Contracts::ITextEditable*>(editable_)) return field->get_text();
    return "";
}

// Writes nothing when the field is gone or is of neither kind, since both casts then fail.
void TextEditDialog::apply() {
    if (auto* entry = dynamic_cast<Gtk::Editable*>(editable_)) entry->set_text(editor_text());
    else if (auto* field = dynamic_cast<Contracts::ITextEditable*>(editable_)) field->set_text(editor_text());
}

TextViewDialog* TextViewDialog::create(Glib::ObjectBase* editable, const std::string& title) {
    g_return_val_if_fail(editable != NULL, nullptr);
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/textview.ui");
    return Gtk::Builder::get_widget_derived<TextViewDialog>(builder, "dialog", editable, title);
}

TextViewDialog::TextViewDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                               Glib::ObjectBase* editable, const std::string& title)
    : TextEditDialog(cobject, builder, editable, title) {
    editor_ = Gtk::Builder::get_widget_derived<Widgets::PlainTextView>(builder, "editor");
    // Done here and not in the base constructor, because the editor does not exist until the
    // derived constructor has fetched it.
    editor_->set_text(field_text());
}

std::string TextViewDialog::editor_text() const { return editor_->get_text(); }

CodeViewDialog* CodeViewDialog::create(Glib::ObjectBase* editable, const std::string& title,
                                       const std::string& template_text) {
    g_return_val_if_fail(editable != NULL, nullptr);
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/codeview.ui");
    return Gtk::Builder::get_widget_derived<CodeViewDialog>(builder, "dialog", editable, title, template_text);
}

CodeViewDialog::CodeViewDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                               Glib::ObjectBase* editable, const std::string& title, const std::string& template_text)
    : TextEditDialog(cobject, builder, editable, title) {
    editor_ = Gtk::Builder::get_widget_derived<Editor::CodeView>(builder, "editor");
    editor_->set_text(field_text());
    // CodeView::get_text() strips white space, so a field holding only a line break counts as
    // empty here.
    if (editor_->get_text().empty() && !template_text.empty()) editor_->set_text(template_text);
}

std::string CodeViewDialog::editor_text() const { return editor_->get_text(); }

} // namespace Tavrin::Dialogs
