#pragma once

#include "Providers/Contract/ServerSetting.hpp"

#include <gtkmm/builder.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <string>

typedef struct _AdwExpanderRow AdwExpanderRow;
namespace Gtk { class FileChooserNative; }

namespace Tavrin::Dialogs {

// One attached database of a saved SQLite connection, as the record's "databases" list holds it:
// "schema,file,key". The key is kept in its encrypted form (empty when the file has none).
struct AttachedDatabase {
    std::string schema;
    std::string file;
    std::string key;

    // The schema before the first comma, the key after the last one, the file in between (a
    // path may hold commas).
    static AttachedDatabase parse(const std::string& entry);
    std::string join() const { return schema + "," + file + "," + key; }
};

// Picks an SQLite database file, the schema name to attach it under and an optional key; "Attach"
// adds the entry to the record's attached databases and hands it on through signal_updated().
// Nothing is written to disk here. Modal; deletes itself when it closes.
class AttachDatabaseDialog : public Gtk::Window {
public:
    static AttachDatabaseDialog* create(Gtk::Window* parent);
    AttachDatabaseDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~AttachDatabaseDialog() override;

    // The record whose list is checked for a schema name in use and extended by "Attach".
    void initialize(const Providers::Contract::ServerSettingPtr& server);

    void button_attach_clicked();
    void button_cancel_clicked();
    // Warns when the stripped name is already attached; the check does not stop "Attach".
    void schema_changed();

    // "updated": the entry that "Attach" added.
    sigc::signal<void(const std::string&)>& signal_updated() { return signal_updated_; }

private:
    void choose_file();

    Providers::Contract::ServerSettingPtr server_;
    GtkWidget* entry_row_filename_ = nullptr;
    GtkWidget* entry_row_schema_ = nullptr;
    GtkWidget* entry_row_password_ = nullptr;
    AdwExpanderRow* expander_encrypted_ = nullptr;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    sigc::signal<void(const std::string&)> signal_updated_;
};

} // namespace Tavrin::Dialogs
