/*
 * Lets the user pick a database file, a schema name and an optional key, and turns them into one
 * comma-separated entry of the connection record. Picking a file fills both the file and the
 * schema rows, and any change of the schema row is checked against the entries already in the
 * record. Attaching encrypts the key, extends the record's list, emits the entry and closes, in
 * that order. Without a record the check and the list are skipped, but the entry is still emitted.
 */
#include "application/Dialogs/AttachDatabaseDialog.hpp"

#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Dialogs/FileChooser.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Helpers/PasswordHelper.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>

namespace Tavrin::Dialogs {

// Commas are sought from both ends. In "a,/x/b,c.db,K" the first is at 1 and the last at 11, so
// the file is the 9 characters from 2, "/x/b,c.db", and the key is "K". With no comma the whole
// entry is the schema; with one, the rest is the file and the key stays empty. join() writes both
// commas even for an empty key, so a path with commas is still read back whole.
AttachedDatabase AttachedDatabase::parse(const std::string& entry) {
    AttachedDatabase out;
    const auto first = entry.find(',');
    if (first == std::string::npos) {
        out.schema = entry;
        return out;
    }
    out.schema = entry.substr(0, first);
    const auto last = entry.rfind(',');
    if (last == first) {
        out.file = entry.substr(first + 1);
        return out;
    }
    out.file = entry.substr(first + 1, last - first - 1);
    out.key = entry.substr(last + 1);
    return out;
}

// The caller does not delete the result, as the window does so itself on closing.
AttachDatabaseDialog* AttachDatabaseDialog::create(Gtk::Window* parent) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/attach.ui");
    auto* dialog = Gtk::Builder::get_widget_derived<AttachDatabaseDialog>(builder, "attach");
    if (dialog && parent) dialog->set_transient_for(*parent);
    return dialog;
}

AttachDatabaseDialog::AttachDatabaseDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    delete_on_close(*this);
    // These pointers are borrowed: the rows belong to the window, and the ids must match those in
    // the UI resource.
    entry_row_filename_ = GTK_WIDGET(builder->get_object("entry_row_filename")->gobj());
    entry_row_schema_ = GTK_WIDGET(builder->get_object("entry_row_schema")->gobj());
    entry_row_password_ = GTK_WIDGET(builder->get_object("entry_row_password")->gobj());
    expander_encrypted_ = ADW_EXPANDER_ROW(builder->get_object("expander_encrypted")->gobj());
    builder->get_widget<Gtk::Button>("button_filename")->signal_clicked().connect([this] { choose_file(); });
    builder->get_widget<Gtk::Button>("button_attach")->signal_clicked().connect([this] { button_attach_clicked(); });
    builder->get_widget<Gtk::Button>("button_cancel")->signal_clicked().connect([this] { button_cancel_clicked(); });
    // Connected before initialize() has given a record, which is why schema_changed() first tests
    // for one.
    g_signal_connect_swapped(entry_row_schema_, "changed",
                             G_CALLBACK(Helpers::guarded<([](AttachDatabaseDialog* self) { self->schema_changed(); })>), this);
}

AttachDatabaseDialog::~AttachDatabaseDialog() {
    // The handler carries a raw pointer to this window, so it must not outlive it.
    g_signal_handlers_disconnect_by_data(entry_row_schema_, this);
    // A chooser still open would otherwise stay on screen, with a callback that writes into this
    // window's rows.
    if (chooser_) chooser_->hide();
}

void AttachDatabaseDialog::initialize(const Providers::Contract::ServerSettingPtr& server) {
    if (!server) {
        g_critical("AttachDatabaseDialog: server != NULL");
        return;
    }
    server_ = server;
}

void AttachDatabaseDialog::schema_changed() {
    if (!server_) return;
    const std::string name = stripped(editable_text(entry_row_schema_));
    for (const auto& entry : server_->get_databases()) {
        // Only the schema part of each entry is compared; one match is enough for a single
        // message.
        if (AttachedDatabase::parse(entry).schema != name) continue;
        MessageBox::error(this, format_text(_("Schema %s exist in the database"), name));
        return;
    }
}

void AttachDatabaseDialog::choose_file() {
    auto sqlite = Gtk::FileFilter::create();
    sqlite->set_name(_("SQLite database"));
    sqlite->add_pattern("*.db");
    sqlite->add_pattern("*.sqlite");
    Dialogs::choose_file(*this, false, _("Attach SQLite database"), _("_Open"), {}, chooser_,
                       [this](const std::string& path) {
                           set_editable_text(entry_row_filename_, path);
                           // The name keeps its extension: "/data/shop.db" gives "shop.db".
                           // Setting it fires "changed" and so runs the check for a name in use,
                           // by which time the file row is already filled.
                           set_editable_text(entry_row_schema_, Glib::path_get_basename(path));
                       },
                       {sqlite});
}

void AttachDatabaseDialog::button_attach_clicked() {
    AttachedDatabase entry;
    entry.schema = editable_text(entry_row_schema_);
    entry.file = editable_text(entry_row_filename_);
    const std::string key = editable_text(entry_row_password_);
    // The key is kept as the other secrets of a saved connection are: encrypted.
    if (adw_expander_row_get_enable_expansion(expander_encrypted_) && !key.empty()) {
        try {
            entry.key = Verdane::Helpers::PasswordHelper::protect(key);
        } catch (const Tavrin::Error& e) {
            Verdane::Helpers::PasswordHelper::log_failure("encrypt", e);
            MessageBox::error(this, _("The key could not be encrypted; the database was not attached."));
            // Leaves before the record or the signal is touched, so a failed encryption changes
            // nothing and the window stays open for another try.
            return;
        }
    }
    const std::string text = entry.join();
    if (server_) {
        // Works on a copy of the list and hands it back whole through the setter.
        auto databases = server_->get_databases();
        databases.push_back(text);
        server_->set_databases(databases);
    }
    // Emitted after the record is extended, so listeners find the entry in it already.
    signal_updated_.emit(text);
    // Comes last because closing leads to the deletion of this object.
    close();
}

void AttachDatabaseDialog::button_cancel_clicked() { close(); }

} // namespace Tavrin::Dialogs
