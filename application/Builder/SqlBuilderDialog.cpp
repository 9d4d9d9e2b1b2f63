/*
 * Puts the SELECT builder in a modal window with buttons that show or hide the statement, cancel,
 * hand the statement over or have it run. OK and Execute both go through respond, which emits the
 * built statement with a flag and then dismisses the window. Cancel dismisses it directly. The
 * opener calls initialize to pass the connection on to the builder.
 */
#include "application/Builder/SqlBuilderDialog.hpp"

#include "application/Builder/BuilderView.hpp"
#include "application/Builder/ExpressionView.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Editor/CodeView.hpp"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/sizegroup.h>
#include <gtkmm/togglebutton.h>

namespace Tavrin::Builder {

// The raw pointer is not the caller's to delete, since the window's SelfDeleting member handles
// that on dismissal.
SqlBuilderDialog* SqlBuilderDialog::create(Gtk::Window* parent) {
    return new SqlBuilderDialog(parent);
}

SqlBuilderDialog::SqlBuilderDialog(Gtk::Window* parent) {
    set_title(_("SQL builder"));
    set_modal(true);
    set_resizable(true);
    set_default_size(800, 475);
    if (parent) set_transient_for(*parent);

    builder_ = Gtk::make_managed<Builder::BuilderView>();
    toggle_ = Gtk::make_managed<Gtk::ToggleButton>();
    toggle_->set_icon_name("go-last-symbolic");
    toggle_->set_tooltip_text(_("Show or hide statement view"));
    Builder::set_accessible_label(*toggle_, _("Show or hide statement view"));
    toggle_->set_active(true);
    // Collected with the button handlers so that the destructor can disconnect them all; their
    // lambdas capture `this`.
    connections_.push_back(
        toggle_->signal_toggled().connect([this] { builder_->get_statement().set_visible(toggle_->get_active()); }));

    cancel_ = Gtk::make_managed<Gtk::Button>(_("_Cancel"), true);
    ok_ = Gtk::make_managed<Gtk::Button>(_("_OK"), true);
    execute_ = Gtk::make_managed<Gtk::Button>(_("_Execute"), true);
    ok_->add_css_class("suggested-action");
    auto sizes = Gtk::SizeGroup::create(Gtk::SizeGroup::Mode::BOTH);
    for (auto* button : {cancel_, ok_, execute_}) {
        button->set_halign(Gtk::Align::END);
        sizes->add_widget(*button);
    }
    connections_.push_back(cancel_->signal_clicked().connect([this] { dismiss(); }));
    connections_.push_back(ok_->signal_clicked().connect([this] { respond(false); }));
    connections_.push_back(execute_->signal_clicked().connect([this] { respond(true); }));

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    box->set_margin(5);
    box->append(*builder_);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    auto* spacer = Gtk::make_managed<Gtk::Label>();
    spacer->set_hexpand(true);
    buttons->append(*toggle_);
    buttons->append(*spacer);
    buttons->append(*cancel_);
    buttons->append(*ok_);
    buttons->append(*execute_);
    box->append(*buttons);
    set_child(*box);
    // Pressing Enter in a widget that activates the default presses OK, so it inserts the
    // statement and does not run it.
    set_default_widget(*ok_);

}

SqlBuilderDialog::~SqlBuilderDialog() {
    for (auto& c : connections_) c.disconnect();
}

void SqlBuilderDialog::initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection) {
    // Refusing null here keeps the earlier connection, if there was one, and leaves the builder
    // untouched.
    if (!connection) {
        g_critical("%s: connection != NULL", G_STRFUNC);
        return;
    }
    connection_ = connection;
    builder_->initialize(connection);
}

void SqlBuilderDialog::respond(bool execute) {
    // The signal goes out before dismissal, while the builder still exists to build the text. Once
    // the window is dismissed, a further click emits nothing.
    if (!deleting_.dismissed()) signal_response_.emit(builder_->build_statements(), execute);
    dismiss();
}

void SqlBuilderDialog::dismiss() { deleting_.dismiss(); }

} // namespace Tavrin::Builder
