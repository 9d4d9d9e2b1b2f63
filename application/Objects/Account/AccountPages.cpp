/*
 * Copies a role's or user's account data between an account object and the widgets of an editor
 * page: load() fills the widgets, save() writes them back. Signal handlers report changes to
 * edited(), which remembers the field by its address, so a later load leaves that field alone.
 * Changes the page makes itself run under a Quiet guard and count as no edit. The plugin list
 * arrives in the background, so the loaded plugin is remembered and selected once both list and
 * account are there. Callers ask problem() before save(), which does no checking of its own.
 */
#include "application/Objects/Account/AccountPages.hpp"

#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/Account/AccountText.hpp"
#include "core/Contracts/Database/DbMetaType.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaAccount.hpp"

#include <glib/gi18n-lib.h>
#include <giomm/menu.h>
#include <gtkmm/builder.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/spinbutton.h>

#include <adwaita.h>

#include <cstdlib>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaAccount;
using Verdane::MetaModel::MetaRole;
using Verdane::MetaModel::MetaUser;

namespace {

// A leading run of decimal digits with an optional sign; 0 without digits.
long long whole_number(const std::string& text) {
    // Base 10 is fixed, so "010" gives 10, not 8. A number too large for long long is clamped to
    // its limit instead of failing.
    return std::strtoll(text.c_str(), nullptr, 10);
}

bool is_whole_number(const std::string& text) {
    // For an empty string text[0] is the terminating null, so `at` stays 0 and the size test below
    // returns false. A lone "-" gives `at` 1, equal to the size, and is refused too; "-1" passes.
    std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (at >= text.size()) return false;
    for (; at < text.size(); ++at)
        if (text[at] < '0' || text[at] > '9') return false;
    return true;
}

// Null means the key is absent, which load() treats differently from a key stored with an empty
// value. The result points into the account's attribute map, so use it before that entry is
// removed or the map goes away.
const std::string* find_attribute(const MetaAccount& account, const char* key) {
    const auto& attributes = *account.get_attributes();
    const auto found = attributes.find(key);
    return found == attributes.end() ? nullptr : &found->second;
}

// Numbers are written with a point whatever the locale.
std::string number_text(double value) {
    // GLib's constant is large enough for any double. The return value points into this local
    // buffer and is copied into the returned string before the buffer goes. 0.5 is written "0.5"
    // even where the locale uses a comma.
    char buffer[G_ASCII_DTOSTR_BUF_SIZE];
    return g_ascii_dtostr(buffer, sizeof buffer, value);
}

// The popover is attached with set_parent() and not through a container, so whoever keeps it must
// unparent it before the parent entry is destroyed. The two page destructors do that.
Gtk::PopoverMenu* make_menu(const Glib::RefPtr<Gio::MenuModel>& model, Gtk::Widget& parent) {
    auto* menu = Gtk::make_managed<Gtk::PopoverMenu>(model);
    menu->set_has_arrow(false);
    menu->set_position(Gtk::PositionType::BOTTOM);
    menu->set_autohide(true);
    menu->set_parent(parent);
    return menu;
}

// Points `menu` at the right end of its entry and shows it.
void pop_at_end(Gtk::PopoverMenu& menu, Gtk::Entry& entry, bool end) {
    // With `end` false it points near the left edge instead. In an entry 200 pixels wide the x is
    // 188 or 12; y is the entry's height, so the menu opens from its bottom edge.
    const int width = entry.get_width();
    menu.set_pointing_to(Gdk::Rectangle(end ? width - 12 : 12, entry.get_height(), 0, 0));
    menu.popup();
}

} // namespace

AccountInformationPage::AccountInformationPage(const char* resource, const char* group) {
    auto builder = Gtk::Builder::create_from_resource(resource);
    // Kept beyond this constructor because the derived one takes its own widgets from the same
    // builder; each derived constructor then resets it.
    builder_ = builder;
    auto* root = builder->get_widget<Gtk::Widget>("page");
    root->set_hexpand(true);
    root->set_vexpand(true);
    page_ = root;
    append(*root);
    entry_login_user_ = builder->get_widget<Gtk::Entry>("entry_login_user");
    entry_login_host_ = builder->get_widget<Gtk::Entry>("entry_login_host");
    watch(*entry_login_user_);
    watch(*entry_login_host_);

    actions_ = Gio::SimpleActionGroup::create();
    for (const auto& [name, host] : {std::pair{"localhost", "localhost"}, std::pair{"everywhere", "%"},
                                     std::pair{"local-network-192168", "192.168.%"},
                                     std::pair{"local-network-10122", "10.122.%"}}) {
        // Each action owns a copy of its host pattern. Activating "local-network-10122" puts
        // "10.122.%" into the host entry, and since no Quiet is held this counts as the user's
        // edit.
        const std::string text = host;
        actions_->add_action(name, [this, text] { update_host(text); });
    }
    // `group` is the prefix by which menu items name these actions, for example
    // "user-mariadb.localhost". It has to agree with the names in the menu models.
    insert_action_group(group, actions_);

    hostname_model_ = std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object("menu_model_hostname"));
    // The icon takes no focus: the entry's own menu (Menu key, Shift+F10) offers the presets too.
    entry_login_host_->set_extra_menu(hostname_model_);
    entry_login_host_->signal_icon_press().connect([this](Gtk::Entry::IconPosition position) {
        if (position == Gtk::Entry::IconPosition::SECONDARY) show_host_presets();
    });
}

// A popover attached by hand is not released with its entry's other content, so it is detached
// here while the entry still exists. The pointer is null if the presets were never asked for.
AccountInformationPage::~AccountInformationPage() {
    if (popup_menu_hostname_) popup_menu_hostname_->unparent();
}

void AccountInformationPage::watch(Gtk::Entry& entry) {
    // The field's address is its key in edited_. Ask untouched() with the same pointer type: a
    // gtkmm widget seen through another base class may convert to a different void address.
    entry.signal_changed().connect([this, field = &entry] { edited(field); });
}

void AccountInformationPage::update_host(const std::string& host) { entry_login_host_->set_text(host); }

Gtk::PopoverMenu& AccountInformationPage::get_host_presets() const {
    if (!popup_menu_hostname_) popup_menu_hostname_ = make_menu(hostname_model_, *entry_login_host_);
    return *popup_menu_hostname_;
}

void AccountInformationPage::show_host_presets() { pop_at_end(get_host_presets(), *entry_login_host_, true); }

// ---- role

RoleInformationMariaDB::RoleInformationMariaDB()
    : AccountInformationPage("/app/ui/Objects/Role/information_mariadb.ui", "role-mariadb") {
    builder_.reset();
}

void RoleInformationMariaDB::load(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("load: object != NULL");
        return;
    }
    // set_text() emits the changed signal at once; without the guard the load would record itself
    // as a user edit and block later loads of this field.
    const Quiet quiet(*this);
    if (untouched(entry_login_user_)) entry_login_user_->set_text(meta->get_name());
    loaded();
}

void RoleInformationMariaDB::save(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("save: object != NULL");
        return;
    }
    meta->set_name(AccountText::trimmed(entry_login_user_->get_text().raw()));
    // Only the changed mark goes. edited_ keeps its fields, so a load after the save still spares
    // them until forget_edits() is called.
    dirty_ = false;
}

// ---- user

// The limits and TLS groups are a file of their own. They come with the page: joined a frame
// later, they cost that frame more than they took off the first.
UserInformationMariaDB::UserInformationMariaDB()
    : AccountInformationPage("/app/ui/Objects/User/information_mariadb.ui", "user-mariadb") {
    auto& builder = builder_;
    // The combos are held as C pointers for the GTK calls below, and that same C pointer is the
    // key for edited() and untouched().
    combo_login_plugin_ = builder->get_widget<Gtk::ComboBoxText>("combo_login_plugin")->gobj();
    auto* policy = builder->get_widget<Gtk::ComboBoxText>("combo_login_password_policy");
    combo_login_password_policy_ = policy->gobj();
    entry_login_password_ = builder->get_widget<Gtk::Entry>("entry_login_password");
    entry_login_password2_ = builder->get_widget<Gtk::Entry>("entry_login_password2");
    entry_login_password_lifetime_ = builder->get_widget<Gtk::SpinButton>("entry_login_password_lifetime");
    row_password2_ = builder->get_widget<Gtk::Widget>("action_row_password2");
    // A combo box's own button is nameless.
    Helpers::name_inner_buttons(GTK_WIDGET(combo_login_plugin_), _("Authentication plugins"));
    Helpers::name_inner_buttons(GTK_WIDGET(combo_login_password_policy_), _("Password expire policy"));

    builder->get_widget<Gtk::ComboBoxText>("combo_login_plugin")->signal_changed().connect([this] {
        edited(combo_login_plugin_);
    });
    policy->signal_changed().connect([this] {
        // Runs for quiet changes as well, so the lifetime field appears or hides when a load picks
        // the policy. Only edited() ignores quiet changes.
        policy_changed();
        edited(combo_login_password_policy_);
    });
    entry_login_password_lifetime_->signal_value_changed().connect(
        [this] { edited(entry_login_password_lifetime_); });
    entry_login_password_->signal_changed().connect([this] { edited(entry_login_password_); });
    entry_login_password2_->signal_changed().connect([this] {
        check_confirmation();
        edited(entry_login_password2_);
    });

    password_model_ = std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object("menu_model_password"));
    for (auto* entry : {entry_login_password_, entry_login_password2_}) {
        entry->signal_icon_press().connect([this, entry](Gtk::Entry::IconPosition position) {
            if (position == Gtk::Entry::IconPosition::SECONDARY) {
                toggle_visibility(*entry);
            } else {
                // The password menu's items stay off: no password is made up for the user.
                auto& menu = get_password_menu();
                // One popover serves both password entries. It must leave its present parent
                // before it can be given another, so it moves when the other entry's icon is
                // pressed.
                if (menu.get_parent() != entry) {
                    menu.unparent();
                    menu.set_parent(*entry);
                }
                pop_at_end(menu, *entry, false);
            }
        });
    }
    // A new account starts as the server's own would: no expiry of its own (and no TLS).
    {
        // Selecting the policy fires the handler above, which hides the lifetime field; the guard
        // keeps a fresh page from counting as edited.
        const Quiet quiet(*this);
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo_login_password_policy_), "DEFAULT");
    }

    // The icons take no focus: each password entry's own menu (Menu key, Shift+F10) shows or
    // hides its text too.
    for (auto* entry : {entry_login_password_, entry_login_password2_}) {
        // The actions carry no parameter, so each entry needs one of its own name. The
        // "user-mariadb." prefix below is the group name given to the base constructor.
        const std::string name = entry == entry_login_password_ ? "show-password" : "show-confirmation";
        actions_->add_action(name, [entry] { toggle_visibility(*entry); });
        auto menu = Gio::Menu::create();
        menu->append(_("Show or hide the password"), "user-mariadb." + name);
        entry->set_extra_menu(menu);
    }

    // The widgets outlive the builder because the page holding them was appended in the base
    // constructor. The limits use a builder of their own.
    builder_.reset();
    add_limits_and_security();
}

void UserInformationMariaDB::add_limits_and_security() {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/User/limits_security_mariadb.ui");
    // The order is a contract: limits_[n] is matched by position with the attribute keys in
    // load_limits_and_security() and save(). Index 4, the execution time, is the one read as a
    // fraction.
    const char* limits[] = {"entry_limit_query", "entry_limit_update", "entry_limit_connection",
                            "entry_limit_user_connections", "entry_limit_execution_time"};
    for (int n = 0; n < 5; ++n) {
        limits_[n] = builder->get_widget<Gtk::SpinButton>(limits[n]);
        auto* limit = limits_[n];
        limit->signal_value_changed().connect([this, limit] { edited(limit); });
        // Typing is an edit before the value is taken (Return, leaving the field, or a save).
        limit->signal_changed().connect([this, limit] { edited(limit); });
    }
    // Issuer, subject, cipher: the key arrays used for loading and saving follow this order.
    const char* x509[] = {"entry_connection_issuer", "entry_connection_subject", "entry_connection_cipher"};
    for (int n = 0; n < 3; ++n) {
        x509_[n] = builder->get_widget<Gtk::Entry>(x509[n]);
        watch(*x509_[n]);
    }
    auto* tls = builder->get_widget<Gtk::ComboBoxText>("combo_connection_type");
    combo_connection_type_ = tls->gobj();
    Helpers::name_inner_buttons(GTK_WIDGET(combo_connection_type_), _("TLS Support"));
    tls->signal_changed().connect([this] {
        tls_changed();
        edited(combo_connection_type_);
    });
    {
        // GTK emits no changed signal when the chosen item is already active, so tls_changed() is
        // also called directly to set the state of the three X509 entries.
        const Quiet quiet(*this);
        gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo_connection_type_), "NONE");
        tls_changed();
    }
    // The page takes the groups over, in this order, below those it already has. They stay alive
    // through it when the local builder ends.
    for (const char* group : {"group_limits", "group_security"})
        adw_preferences_page_add(ADW_PREFERENCES_PAGE(page_->gobj()),
                                 ADW_PREFERENCES_GROUP(builder->get_widget<Gtk::Widget>(group)->gobj()));
}

Gtk::PopoverMenu& UserInformationMariaDB::get_password_menu() const {
    // Starts out attached to the first password entry; the icon handler moves it when needed.
    if (!popup_menu_password_) popup_menu_password_ = make_menu(password_model_, *entry_login_password_);
    return *popup_menu_password_;
}

UserInformationMariaDB::~UserInformationMariaDB() {
    // A plugin query may still be running. Its completion holds a weak pointer to alive_, and once
    // that has expired it leaves the widgets alone and only calls the caller's callback.
    alive_.reset();
    if (popup_menu_password_) popup_menu_password_->unparent();
}

void UserInformationMariaDB::toggle_visibility(Gtk::Entry& entry) {
    const bool visible = !entry.get_visibility();
    entry.set_visibility(visible);
    // The icon shows the present state: the open lock while the text is readable.
    entry.set_icon_from_icon_name(visible ? "changes-allow-symbolic" : "changes-prevent-symbolic",
                                  Gtk::Entry::IconPosition::SECONDARY);
}

void UserInformationMariaDB::initialize(const IConnectionPtr& connection, const std::string& database,
                                        const std::string& schema, Verdane::AsyncCallback callback) {
    // The base gets no callback, because completion is reported by `done` below, once the plugin
    // list has been dealt with.
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    const auto queries = choices(Verdane::Contracts::Database::DbMetaType::PluginAuth);
    std::weak_ptr<int> alive = alive_;
    const auto done = [this, alive, callback](const Verdane::AsyncResultPtr& result) {
        if (!alive.expired()) {
            // Goes in after the server's plugins but at the front, so "default" is item 0, which
            // apply_plugin() relies on. plugins_loaded_ must be set before apply_plugin() is
            // called, or that call returns without selecting anything.
            gtk_combo_box_text_prepend(combo_login_plugin_, "default", "default");
            plugins_loaded_ = true;
            apply_plugin();
            loaded();
            signal_filled().emit();
        }
        if (callback) callback(result);
    };
    if (queries.empty()) {
        // With no query to run, completion still goes through the main loop, with an empty result,
        // and is not called from inside initialize().
        Verdane::Async::post_to_main([done] { done(std::make_shared<Verdane::AsyncResult>(nullptr)); });
        return;
    }
    fill_combo_with_sql_async(combo_login_plugin_, queries.front(), 0, false, done);
}

void UserInformationMariaDB::apply_plugin() {
    // Both load() and the arrival of the list call this, in either order. If the account comes
    // first, its call stops here and the list's completion makes the choice from wanted_plugin_.
    if (!plugins_loaded_) return;
    const Quiet quiet(*this);
    // A new account (nothing loaded) starts with "default".
    const std::string plugin = wanted_plugin_ ? *wanted_plugin_ : std::string();
    // An account was loaded but has no PLUGIN attribute, so the combo stays without a choice.
    // Without this test it would be shown as "default", like a new account.
    if (loaded_ && !wanted_plugin_) return;
    if (!untouched(combo_login_plugin_)) return;
    // An empty plugin selects item 0, "default". A name missing from the list selects nothing, so
    // the combo does not show a plugin the account lacks; save() then stores "".
    if (plugin.empty())
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo_login_plugin_), 0);
    else if (!gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo_login_plugin_), plugin.c_str()))
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo_login_plugin_), -1);
}

// Fields the user changed while the account was read keep the user's text.
void UserInformationMariaDB::put_text(Gtk::Entry* entry, const std::string& text) {
    if (untouched(entry)) entry->set_text(text);
}

void UserInformationMariaDB::put_value(Gtk::SpinButton* spin, double value) {
    if (untouched(spin)) spin->set_value(value);
}

void UserInformationMariaDB::put_active(GtkComboBoxText* combo, const char* id, int fallback) {
    if (!untouched(combo)) return;
    if (!id || !gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), id))
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), fallback);
}

void UserInformationMariaDB::load(const MetaObjectPtr& meta) {
    auto user = std::dynamic_pointer_cast<MetaAccount>(meta);
    if (!user) {
        g_critical("load: object != NULL");
        return;
    }
    const Quiet quiet(*this);
    // Host names never hold "@"; user names may.
    const auto account = Verdane::Helpers::Sql::split_account(user->get_name());
    put_text(entry_login_user_, account.user);
    // A name without a host empties the host entry, so the host of an account loaded earlier does
    // not remain.
    put_text(entry_login_host_, account.has_host ? account.host : std::string());
    // The adapter keeps the stored hash out of the password: both entries start empty for an
    // account read from the server, and a save leaves its password alone while they stay so.
    put_text(entry_login_password_, user->get_password());
    // Both entries get the same text, so a load into untouched fields leaves no mismatch for
    // problem() to report.
    put_text(entry_login_password2_, user->get_password());

    // Must be set before apply_plugin() below, which uses it to tell a loaded account without a
    // plugin from a new one.
    loaded_ = true;
    const std::string* plugin = find_attribute(*user, "PLUGIN");
    wanted_plugin_ = plugin ? std::optional<std::string>(*plugin) : std::nullopt;
    if (!plugin) put_active(combo_login_plugin_, nullptr);
    apply_plugin();

    // The lifetime says the policy: none stored is the server's default, 0 never expires. The
    // expired-now choice is never picked, since every save restates the policy.
    const std::string* lifetime = find_attribute(*user, "PASSWORD_LIFETIME");
    // An absent attribute selects no policy at all. "90" selects INTERVAL with 90 days and "0"
    // NEVER. Anything else that is present, such as an empty text or "-1", which is whole but fits
    // neither test, ends at DEFAULT.
    if (!lifetime) {
        put_active(combo_login_password_policy_, nullptr);
        put_value(entry_login_password_lifetime_, 0);
    } else if (is_whole_number(*lifetime) && whole_number(*lifetime) >= 1) {
        put_active(combo_login_password_policy_, "INTERVAL");
        put_value(entry_login_password_lifetime_, static_cast<double>(whole_number(*lifetime)));
    } else if (is_whole_number(*lifetime) && whole_number(*lifetime) == 0) {
        put_active(combo_login_password_policy_, "NEVER");
    } else {
        put_active(combo_login_password_policy_, "DEFAULT");
    }

    load_limits_and_security(*user);
    loaded();
}

void UserInformationMariaDB::load_limits_and_security(const MetaAccount& user) {
    // quiet_ is a counter, so this guard nests within the one in load(), and its end does not
    // switch edits back on for the caller.
    const Quiet quiet(*this);
    const char* keys[] = {"MAX_QUERIES", "MAX_UPDATES", "MAX_CONNECTIONS", "USER_CONNECTIONS"};
    for (int n = 0; n < 4; ++n) {
        const auto* value = find_attribute(user, keys[n]);
        // An absent limit is shown as 0, which the server reads as no limit.
        put_value(limits_[n], value ? static_cast<double>(whole_number(*value)) : 0);
    }
    const auto* statement_time = find_attribute(user, "MAX_STATEMENT_TIME");
    // Statement time may have a fraction: "0.5" stays 0.5 here, while whole_number() would make it
    // 0. The reader expects a point in every locale, matching number_text() in save().
    put_value(limits_[4], statement_time ? g_ascii_strtod(statement_time->c_str(), nullptr) : 0);

    const std::string* ssl = find_attribute(user, "SSL_TYPE");
    if (!ssl) {
        put_active(combo_connection_type_, nullptr);
        for (auto* entry : x509_) put_text(entry, "");
    } else {
        // An empty type, or one the combo does not list, falls back to item 0 here, unlike an
        // absent attribute, which leaves the combo without a choice.
        put_active(combo_connection_type_, ssl->empty() ? nullptr : ssl->c_str(), 0);
        if (*ssl == "SPECIFIED") {
            const char* x509[] = {"X509_ISSUER", "X509_SUBJECT", "X509_CIPHER"};
            for (int n = 0; n < 3; ++n)
                if (const auto* value = find_attribute(user, x509[n])) put_text(x509_[n], *value);
        }
    }
}

void UserInformationMariaDB::save(const MetaObjectPtr& meta) {
    auto user = std::dynamic_pointer_cast<MetaAccount>(meta);
    if (!user) {
        g_critical("save: object != NULL");
        return;
    }
    // The "@" is written even when the host is empty: " bob " with "%" becomes "bob@%", and with
    // no host "bob@".
    user->set_name(AccountText::trimmed(entry_login_user_->get_text().raw()) + "@" + AccountText::trimmed(entry_login_host_->get_text().raw()));
    // A password is what was typed, spaces included.
    user->set_password(entry_login_password_->get_text());
    auto& a = *user->get_attributes();
    const auto active_id = [](GtkComboBoxText* combo) {
        // GTK returns null when no item is active, and a std::string must not be built from null,
        // so that case is stored as "".
        const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
        return std::string(id ? id : "");
    };
    a["PLUGIN"] = active_id(combo_login_plugin_);
    a["PASSWORD_POLICY"] = active_id(combo_login_password_policy_);
    a["PASSWORD_LIFETIME"] = entry_login_password_lifetime_->get_text();
    const char* keys[] = {"MAX_QUERIES", "MAX_UPDATES", "MAX_CONNECTIONS", "USER_CONNECTIONS", "MAX_STATEMENT_TIME"};
    // A value typed and not yet taken (no Return, no focus change) counts too.
    for (int n = 0; n < 5; ++n) {
        // update() parses the typed text into the spin button's value; get_value() alone would
        // still return the previous number.
        limits_[n]->update();
        a[keys[n]] = number_text(limits_[n]->get_value());
    }
    entry_login_password_lifetime_->update();
    a["SSL_TYPE"] = active_id(combo_connection_type_);
    const char* x509[] = {"X509_ISSUER", "X509_SUBJECT", "X509_CIPHER"};
    // Stored whatever the TLS type is, even while the entries are greyed out.
    // load_limits_and_security() reads them back only for "SPECIFIED".
    for (int n = 0; n < 3; ++n) a[x509[n]] = AccountText::trimmed(x509_[n]->get_text().raw());
    // Has to come last: the update() calls above can emit value_changed, whose handler marks the
    // page as changed again.
    dirty_ = false;
}

bool UserInformationMariaDB::get_mismatch() const {
    // An exact comparison, spaces included. Two empty entries agree, which is the usual case for
    // an account whose password is left alone.
    return entry_login_password_->get_text() != entry_login_password2_->get_text();
}

std::string UserInformationMariaDB::problem() const {
    // The first problem found is the one reported, so a mismatch hides an empty user name until it
    // is settled. An empty host is not reported.
    if (get_mismatch()) return _("The password and its confirmation differ: type the same password in both.");
    if (AccountText::trimmed(entry_login_user_->get_text().raw()).empty()) return _("The user name is empty: type one.");
    return {};
}

void UserInformationMariaDB::check_confirmation() {
    const bool differ = get_mismatch();
    for (auto* entry : {entry_login_password_, entry_login_password2_}) {
        // The opposite class is removed first, so an entry never carries both colours as the user
        // types.
        entry->remove_css_class(differ ? "success" : "error");
        entry->add_css_class(differ ? "error" : "success");
    }
    adw_action_row_set_subtitle(ADW_ACTION_ROW(row_password2_->gobj()),
                                differ ? _("The passwords differ.") : "");
}

void UserInformationMariaDB::policy_changed() {
    // Null when no policy is chosen, which counts as "not an interval". The combo shrinks from 240
    // to 102 pixels to make room for the lifetime field beside it; -1 leaves the height to GTK.
    const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo_login_password_policy_));
    const bool interval = id && std::string(id) == "INTERVAL";
    gtk_widget_set_size_request(GTK_WIDGET(combo_login_password_policy_), interval ? 102 : 240, -1);
    entry_login_password_lifetime_->set_visible(interval);
}

void UserInformationMariaDB::tls_changed() {
    const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo_connection_type_));
    const bool specified = id && std::string(id) == "SPECIFIED";
    // Greying the entries out does not clear them, so their text is back in use if the user
    // returns to "SPECIFIED".
    for (auto* entry : x509_) entry->set_sensitive(specified);
}

} // namespace Tavrin::Objects
