#pragma once

#include "application/Contracts/IListActions.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <giomm/liststore.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _AdwToast AdwToast;
typedef struct _AdwToastOverlay AdwToastOverlay;
typedef struct _AdwExpanderRow AdwExpanderRow;
typedef struct _AdwComboRow AdwComboRow;
namespace Gtk {
class Button;
class FileChooserNative;
class FileFilter;
class MultiSelection;
class Stack;
class StringObject;
} // namespace Gtk

namespace Tavrin::Verdane::Contracts::Setting { class ILinkSetting; }

namespace Tavrin::Dialogs {

// The editor of one saved connection. It picks its form by the record's provider (a server, a
// local file or an ODBC source, with SSH and TLS for servers), fills it from the record, tests the
// connection and, on Save, writes the form into the record, encrypts its passwords, appends a new
// record to the saved connections and writes them to disk.
//
// Nothing leaves the form before the user saves: Test works on a copy of the record with its own
// identifier and a connection of its own that no tab shares, and Cancel leaves the record as it
// was. Save keeps the window open, with everything typed, when the form is not usable or the file
// could not be written. Secrets are shown masked and kept in the record only encrypted; the
// encryption password of a local database and the keys of attached databases too.
//
// The window is modal over the start page's window and deletes itself when it closes.
class ConnectionDialog : public Gtk::Window, public Contracts::IListActions {
public:
    using ServerSettingPtr = Providers::Contract::ServerSettingPtr;
    using LinksPtr = std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting>;

    // Null, with a critical message, without a start view or a record. A new record joins the
    // saved connections `links` when it is saved, which writes them. The caller presents it.
    static ConnectionDialog* create(Gtk::Widget* start_view, LinksPtr links, const ServerSettingPtr& server,
                                    bool is_new);
    ConnectionDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Widget* start_view,
                     LinksPtr links, ServerSettingPtr server, bool is_new);
    ~ConnectionDialog() override;

    // Copies the form into `target` and encrypts its passwords. The name field gets a made-up
    // title when it is empty.
    void save_setting_values(const ServerSettingPtr& target);
    // What keeps the form from being used, in words for the user; empty when nothing does. Files
    // the form names are checked separately, off the main loop.
    std::string check_form() const;

    // The buttons' handlers.
    void button_save_clicked();
    void button_test_clicked();
    void button_cancel_clicked();

    // The attached databases.
    Glib::RefPtr<Gtk::MultiSelection> get_model() const override;
    const ServerSettingPtr& get_server() const { return server_; }
    bool is_new() const { return is_new_; }
    // A test or a save is under way (the buttons wait for it).
    bool is_busy() const { return busy_; }
    // The last notice or problem shown.
    const std::string& get_notice() const { return notice_; }

    // A port as typed: decimal digits only, 1 to 65535.
    static std::optional<std::uint16_t> parse_port(const std::string& text);
    // The title made for an unnamed connection: "base@provider(port@host)", without the part in
    // parentheses when port and host are both "0" or the provider is "SQLite".
    static std::string make_title(const std::string& base, const std::string& provider, const std::string& port,
                                  const std::string& host);

private:
    void fill_form();
    void choose_provider_form();
    // Good news in a toast; problems in an alert.
    void show_notice(const std::string& text);
    void show_problem(const std::string& text, const std::string& body = {});
    // Runs `then` once the files the form names have been checked off the main loop; a missing
    // one is shown instead.
    void check_files(std::function<void()> then);
    void set_busy(bool busy);
    void finish_save(bool saved);
    void choose_into(GtkWidget* entry, const std::string& title, std::vector<Glib::RefPtr<Gtk::FileFilter>> filters,
                     bool append_with_comma = false);
    void choose_local_file(bool create);
    void create_local_file(const std::string& path);
    void append_database();
    std::vector<std::string> database_entries() const;

    LinksPtr links_;
    ServerSettingPtr server_;
    bool is_new_ = false;
    bool appended_ = false;
    bool busy_ = false;
    std::string notice_;

    GtkWidget* entry_row_name_ = nullptr;
    GtkWidget* action_row_drivers_ = nullptr;
    AdwToastOverlay* view_toast_ = nullptr;
    AdwToast* toast_ = nullptr;
    Gtk::Button* button_cancel_ = nullptr;
    GtkWidget* spinner_ = nullptr; // turns while a test or a save runs
    Gtk::Stack* stack_ = nullptr;
    Gtk::Widget* page_ssh_ = nullptr;
    Gtk::Widget* page_ssl_ = nullptr;
    GtkWidget *entry_server_host_ = nullptr, *entry_server_port_ = nullptr, *entry_server_database_ = nullptr,
              *entry_server_username_ = nullptr, *entry_server_password_ = nullptr;
    GtkWidget *entry_local_filename_ = nullptr, *entry_local_username_ = nullptr, *entry_local_password_ = nullptr,
              *entry_encrypt_password_ = nullptr, *entry_local_extension_ = nullptr;
    AdwExpanderRow *expander_authentication_ = nullptr, *expander_encrypted_ = nullptr,
                   *expander_databases_ = nullptr;
    GtkWidget *entry_odbc_dsn_ = nullptr, *entry_odbc_username_ = nullptr, *entry_odbc_password_ = nullptr;
    AdwExpanderRow* expander_odbc_ = nullptr;
    AdwExpanderRow* expander_ssh_ = nullptr;
    AdwComboRow *combo_ssh_process_ = nullptr, *combo_ssh_auth_ = nullptr, *combo_ssl_mode_ = nullptr;
    GtkWidget *entry_ssh_host_ = nullptr, *entry_ssh_port_ = nullptr, *entry_ssh_username_ = nullptr,
              *entry_ssh_key_file_ = nullptr, *entry_ssh_password_ = nullptr;
    GtkWidget *action_row_openssh_ = nullptr, *action_row_plink_ = nullptr;
    AdwExpanderRow* expander_ssl_ = nullptr;
    GtkWidget *entry_ssl_ca_file_ = nullptr, *entry_ssl_cert_file_ = nullptr, *entry_ssl_key_file_ = nullptr,
              *entry_ssl_password_ = nullptr;
    std::vector<Gtk::Button*> buttons_;

    Glib::RefPtr<Gio::ListStore<Gtk::StringObject>> model_databases_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    std::vector<Glib::RefPtr<Gtk::FileFilter>> certificate_filters_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    // Completions that outlive the window find it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Dialogs
