#pragma once

#include "application/Objects/WorkPage.hpp"

#include <giomm/menumodel.h>
#include <giomm/simpleactiongroup.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _GtkComboBoxText GtkComboBoxText;
namespace Tavrin::Verdane::MetaModel { class MetaAccount; }
namespace Gtk {
class Entry;
class PopoverMenu;
class SpinButton;
class Widget;
} // namespace Gtk

namespace Tavrin::Objects {

// The first tab of the role and user editors: the account's name (and for a user its host,
// plugin, password, expiry, limits and TLS) copied between the widgets and the account object.
// The host entry's icon offers four presets (the page's action group "<kind>-mariadb").
// A field the user changed keeps its text through a later load (a read finishing after the
// edit), until forget_edits().
class AccountInformationPage : public WorkPage {
public:
    ~AccountInformationPage() override;
    // Puts `host` into the host entry (which marks the page changed).
    void update_host(const std::string& host);
    Gtk::Entry& get_user_entry() const { return *entry_login_user_; }
    Gtk::Entry& get_host_entry() const { return *entry_login_host_; }
    // Pops the host presets up under the host entry.
    void show_host_presets();
    // Made when first popped up (or asked for): an editor opened rarely shows its menus.
    Gtk::PopoverMenu& get_host_presets() const;
    // Loads show the loaded account in every field again.
    void forget_edits() { edited_.clear(); }
    bool get_edited() const { return !edited_.empty(); }

protected:
    // Makes the objects of `resource`, whose "page" is the page's.
    AccountInformationPage(const char* resource, const char* group);
    Glib::RefPtr<Gtk::Builder> builder_;
    Gtk::Widget* page_ = nullptr; // the AdwPreferencesPage
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::Entry* entry_login_user_ = nullptr;
    Gtk::Entry* entry_login_host_ = nullptr;
    mutable Gtk::PopoverMenu* popup_menu_hostname_ = nullptr;
    Glib::RefPtr<Gio::MenuModel> hostname_model_;
    // Connects `entry`'s changes to edited().
    void watch(Gtk::Entry& entry);
    // An edit by the user in `field`: marks the page and tells the editor. What the page itself
    // puts into its widgets (a load, the plugin list coming in) is no edit.
    void edited(const void* field) {
        if (quiet_ > 0) return;
        edited_.insert(field);
        make_dirty_and_event();
    }
    // A load may write into `field`: the user has not changed it.
    bool untouched(const void* field) const { return edited_.count(field) == 0; }
    // Ends a load: still modified while a field keeps the user's edit.
    void loaded() { dirty_ = get_edited(); }
    struct Quiet {
        explicit Quiet(AccountInformationPage& page) : page_(page) { ++page_.quiet_; }
        ~Quiet() { --page_.quiet_; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
        AccountInformationPage& page_;
    };
    int quiet_ = 0;
    std::set<const void*> edited_; // the fields the user changed
};

class RoleInformationMariaDB : public AccountInformationPage {
public:
    RoleInformationMariaDB();
    // The whole name, trimmed on save (an "@" in it stays: it is no host).
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;
};

class UserInformationMariaDB : public AccountInformationPage {
public:
    UserInformationMariaDB();
    ~UserInformationMariaDB() override;

    // Fills the plugin list ("default" first, then the server's active ones) in the background.
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    // The two password entries differ.
    bool get_mismatch() const;
    // Why the page cannot be saved (the passwords differ, no user name), else "".
    std::string problem() const;

    GtkComboBoxText* get_plugin_combo() const { return combo_login_plugin_; }
    GtkComboBoxText* get_policy_combo() const { return combo_login_password_policy_; }
    GtkComboBoxText* get_tls_combo() const { return combo_connection_type_; }
    Gtk::Entry& get_password_entry() const { return *entry_login_password_; }
    Gtk::Entry& get_confirm_entry() const { return *entry_login_password2_; }
    Gtk::SpinButton& get_lifetime() const { return *entry_login_password_lifetime_; }
    Gtk::SpinButton& get_limit(int n) const { return *limits_[n]; }
    Gtk::Entry& get_x509(int n) const { return *x509_[n]; }
    // Made when first popped up (or asked for).
    Gtk::PopoverMenu& get_password_menu() const;
    bool get_plugins_loaded() const { return plugins_loaded_; }

private:
    // Makes the limits and TLS groups (below the first group).
    void add_limits_and_security();
    void load_limits_and_security(const Verdane::MetaModel::MetaAccount& user);
    void put_text(Gtk::Entry* entry, const std::string& text);
    void put_value(Gtk::SpinButton* spin, double value);
    // Without `id` (or one the combo lacks) the item at `fallback` (-1: none).
    void put_active(GtkComboBoxText* combo, const char* id, int fallback = -1);
    void check_confirmation();
    void apply_plugin();
    void policy_changed();
    void tls_changed();
    static void toggle_visibility(Gtk::Entry& entry);

    GtkComboBoxText* combo_login_plugin_ = nullptr;
    GtkComboBoxText* combo_login_password_policy_ = nullptr;
    GtkComboBoxText* combo_connection_type_ = nullptr;
    Gtk::Entry* entry_login_password_ = nullptr;
    Gtk::Entry* entry_login_password2_ = nullptr;
    Gtk::SpinButton* entry_login_password_lifetime_ = nullptr;
    Gtk::SpinButton* limits_[5] = {};
    Gtk::Entry* x509_[3] = {};
    mutable Gtk::PopoverMenu* popup_menu_password_ = nullptr;
    Glib::RefPtr<Gio::MenuModel> password_model_;
    Gtk::Widget* row_password2_ = nullptr;
    bool plugins_loaded_ = false;
    bool loaded_ = false;
    std::optional<std::string> wanted_plugin_; // the loaded plugin, chosen once the list is in
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects
