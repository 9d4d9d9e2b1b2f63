/*
 * Edits one connection record through a form with pages for servers, local databases and ODBC
 * sources, plus SSH and SSL areas. Opening it picks the page for the record's provider, sets
 * defaults and then copies the record into the widgets. Test and Save share a path: check the
 * typed values, check the named files in the background, then write the form into a record, a
 * throwaway copy for a test and the real one for a save. A busy flag keeps these runs from
 * overlapping, and background callbacks hold a weak token that tells them whether the dialog still
 * exists.
 */
#include "application/Dialogs/ConnectionDialog.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "services/Business/ConnectionManager.hpp"
#include "application/Dialogs/AttachDatabaseDialog.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Dialogs/ConnectionStore.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "application/Dialogs/FileChooser.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/PasswordHelper.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/markup.h>
#include <glibmm/miscutils.h>
#include <glibmm/regex.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stack.h>
#include <gtkmm/stringobject.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace Tavrin::Dialogs {

using Providers::Contract::ServerSetting;
using Verdane::Helpers::PasswordHelper;

namespace {

// Each list follows the rows of its combo from top to bottom, since a row's position is the index
// used here. Moving an entry in one place and not in the other would store the wrong id.
constexpr std::array<const char*, 2> ssh_processes{"ssh", "plink"};
constexpr std::array<const char*, 2> ssh_auth_types{"password", "key_file"};
constexpr std::array<const char*, 3> ssl_modes{"require", "verify_ca", "verify_full"};
// Five minutes; a newer message takes the toast away sooner.
constexpr int toast_seconds = 300;

template <std::size_t N>
std::string combo_id(AdwComboRow* combo, const std::array<const char*, N>& ids) {
    // With nothing selected the position is the largest guint, which lies past the end of the
    // list, so the result is empty.
    const guint index = adw_combo_row_get_selected(combo);
    return index < N ? ids[index] : std::string();
}

template <std::size_t N>
void set_combo_id(AdwComboRow* combo, const std::array<const char*, N>& ids, const std::string& id) {
    for (std::size_t i = 0; i < N; ++i) {
        if (id == ids[i]) {
            adw_combo_row_set_selected(combo, static_cast<guint>(i));
            return;
        }
    }
    // An id that is not in the list clears the selection, and combo_id then reads it back as an
    // empty string and not as the first choice.
    adw_combo_row_set_selected(combo, GTK_INVALID_LIST_POSITION);
}

// The switch on the row says whether a feature is in use; whether the row is unfolded is a
// separate state.
bool switched_on(AdwExpanderRow* row) { return adw_expander_row_get_enable_expansion(row); }

Glib::RefPtr<Gtk::FileFilter> filter(const std::string& name, std::initializer_list<const char*> patterns) {
    auto f = Gtk::FileFilter::create();
    f->set_name(name);
    for (const char* p : patterns) f->add_pattern(p);
    return f;
}

Glib::RefPtr<Gtk::FileFilter> all_files() { return filter(_("All files"), {"*"}); }

// The stored form of a secret that is not one of the record's three password fields.
std::string protect_secret(const std::string& plain) {
    if (plain.empty()) return {};
    try {
        return PasswordHelper::protect(plain);
    } catch (const Tavrin::Error& e) {
        // A failed encryption is logged and gives an empty string, so the plain text does not end
        // up in the record.
        PasswordHelper::log_failure("encrypt", e);
        return {};
    }
}

// A secret read back; text that does not decrypt is taken as it stands (written before secrets
// were protected).
std::string unprotect_secret(const std::string& stored) {
    if (stored.empty()) return {};
    try {
        return PasswordHelper::unprotect(stored);
    } catch (const Tavrin::Error&) {
        return stored;
    }
}

// The options of a local database, split at ",", ";" and " ".
std::vector<std::string> option_pieces(const std::string& options) {
    // Runs of separators give no empty pieces: "A=1, B=2" yields "A=1" and "B=2". A value that
    // holds a separator would be split, so values kept in the options must not contain one.
    std::vector<std::string> out;
    std::string piece;
    for (char c : options) {
        if (c == ',' || c == ';' || c == ' ') {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}

} // namespace

ConnectionDialog* ConnectionDialog::create(Gtk::Widget* start_view, LinksPtr links, const ServerSettingPtr& server,
                                           bool is_new) {
    // A missing widget or record is logged and gives null. The list of links may be null; a save
    // then skips adding the record to it.
    if (!start_view) {
        g_critical("ConnectionDialog: start_view != NULL");
        return nullptr;
    }
    if (!server) {
        g_critical("ConnectionDialog: server != NULL");
        return nullptr;
    }
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/connection.ui");
    return Gtk::Builder::get_widget_derived<ConnectionDialog>(builder, "connection", start_view, std::move(links), server,
                                                                 is_new);
}

ConnectionDialog::ConnectionDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                   Gtk::Widget* start_view, LinksPtr links, ServerSettingPtr server, bool is_new)
    : Gtk::Window(cobject), links_(std::move(links)), server_(std::move(server)), is_new_(is_new) {
    if (auto* root = dynamic_cast<Gtk::Window*>(start_view->get_root())) set_transient_for(*root);
    delete_on_close(*this);

    // These helpers hold the builder by reference and are used within the constructor only. The
    // click handlers below capture the dialog instead, because they run long after the constructor
    // has returned.
    const auto widget = [&builder](const char* id) { return GTK_WIDGET(builder->get_object(id)->gobj()); };
    const auto expander = [&builder](const char* id) { return ADW_EXPANDER_ROW(builder->get_object(id)->gobj()); };
    const auto combo = [&builder](const char* id) { return ADW_COMBO_ROW(builder->get_object(id)->gobj()); };

    entry_row_name_ = widget("entry_row_name");
    action_row_drivers_ = widget("action_row_drivers");
    view_toast_ = ADW_TOAST_OVERLAY(builder->get_object("view_toast")->gobj());
    Helpers::name_row_controls(GTK_WIDGET(gobj()));
    stack_ = builder->get_widget<Gtk::Stack>("stack");
    // The pages are kept so that choose_provider_form can hide a whole area. The checks later read
    // their visible flag, which stays set while another page is in front, so an area hidden for
    // the provider is ignored and one merely out of view is not.
    page_ssh_ = builder->get_widget<Gtk::Widget>("area_ssh")->get_parent();
    page_ssl_ = builder->get_widget<Gtk::Widget>("area_ssl")->get_parent();
    // The notebook page is the scrolled window around each area.
    while (page_ssh_ && !GTK_IS_SCROLLED_WINDOW(page_ssh_->gobj())) page_ssh_ = page_ssh_->get_parent();
    while (page_ssl_ && !GTK_IS_SCROLLED_WINDOW(page_ssl_->gobj())) page_ssl_ = page_ssl_->get_parent();

    entry_server_host_ = widget("entry_server_host");
    entry_server_port_ = widget("entry_server_port");
    entry_server_database_ = widget("entry_server_database");
    entry_server_username_ = widget("entry_server_username");
    entry_server_password_ = widget("entry_server_password");
    entry_local_filename_ = widget("entry_local_filename");
    expander_authentication_ = expander("expander_authentication");
    entry_local_username_ = widget("entry_local_username");
    entry_local_password_ = widget("entry_local_password");
    expander_encrypted_ = expander("expander_encrypted");
    entry_encrypt_password_ = widget("entry_encrypt_password");
    entry_local_extension_ = widget("entry_local_extension");
    expander_databases_ = expander("expander_databases");
    entry_odbc_dsn_ = widget("entry_odbc_dsn");
    expander_odbc_ = expander("expander_odbc");
    entry_odbc_username_ = widget("entry_odbc_username");
    entry_odbc_password_ = widget("entry_odbc_password");
    expander_ssh_ = expander("expander_ssh");
    combo_ssh_process_ = combo("combo_ssh_process");
    entry_ssh_host_ = widget("entry_ssh_host");
    entry_ssh_port_ = widget("entry_ssh_port");
    entry_ssh_username_ = widget("entry_ssh_username");
    combo_ssh_auth_ = combo("combo_ssh_auth");
    entry_ssh_key_file_ = widget("entry_ssh_key_file");
    entry_ssh_password_ = widget("entry_ssh_password");
    action_row_openssh_ = widget("action_row_openssh");
    action_row_plink_ = widget("action_row_plink");
    expander_ssl_ = expander("expander_ssl");
    entry_ssl_ca_file_ = widget("entry_ssl_ca_file");
    entry_ssl_cert_file_ = widget("entry_ssl_cert_file");
    entry_ssl_key_file_ = widget("entry_ssl_key_file");
    combo_ssl_mode_ = combo("combo_ssl_mode");
    entry_ssl_password_ = widget("entry_ssl_password");

    certificate_filters_ = {filter(_("Privacy Enhanced Mail certificates"), {"*.pem"}),
                            filter(_("Certificate Signing Request"), {"*.csr"}), filter(_("Certificates"), {"*.crt"}),
                            all_files()};

    // The attached databases.
    model_databases_ = Gio::ListStore<Gtk::StringObject>::create();
    selection_ = Gtk::MultiSelection::create(model_databases_);
    auto* view = builder->get_widget<Gtk::ColumnView>("view_databases");
    view->set_model(selection_);
    // Each column is an id and a function that picks its text. A key is shown only as yes or no.
    const std::pair<const char*, std::function<std::string(const AttachedDatabase&)>> columns[] = {
        {"column_databases_name", [](const AttachedDatabase& d) { return d.schema; }},
        {"column_databases_filename", [](const AttachedDatabase& d) { return d.file; }},
        {"column_databases_encrypted", [](const AttachedDatabase& d) { return d.key.empty() ? _("No") : _("Yes"); }},
    };
    for (const auto& [id, text] : columns) {
        auto factory = Gtk::SignalListItemFactory::create();
        const bool with_icon = std::string(id) == "column_databases_name";
        factory->signal_setup().connect([with_icon](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
            if (with_icon) {
                // By icon name: Gtk::Image's string constructor reads a file.
                auto* image = Gtk::make_managed<Gtk::Image>();
                image->set_from_icon_name("tavrin-object-schema");
                box->append(*image);
            }
            auto* label = Gtk::make_managed<Gtk::Label>();
            label->set_xalign(0);
            box->append(*label);
            item->set_child(*box);
        });
        factory->signal_bind().connect([text = text](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto entry = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
            auto* box = item->get_child();
            // The label is the last child with or without an icon before it, so one bind handler
            // serves all three columns. Binding only sets text and connects nothing, which is why
            // there is no unbind handler.
            auto* label = box ? dynamic_cast<Gtk::Label*>(box->get_last_child()) : nullptr;
            if (entry && label) label->set_text(text(AttachedDatabase::parse(entry->get_string())));
        });
        std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(builder->get_object(id))->set_factory(factory);
    }

    const auto on_click = [this, &builder](const char* id, std::function<void()> handler) {
        auto* button = builder->get_widget<Gtk::Button>(id);
        button->signal_clicked().connect(std::move(handler));
        buttons_.push_back(button);
    };
    on_click("button_save", [this] { button_save_clicked(); });
    on_click("button_test", [this] { button_test_clicked(); });
    on_click("button_cancel", [this] { button_cancel_clicked(); });
    // Takes the button registered just before, so this line has to follow the one for
    // button_cancel. set_busy greys out the registered buttons and spares this one.
    button_cancel_ = buttons_.back();
    spinner_ = GTK_WIDGET(builder->get_object("spinner_test")->gobj());
    on_click("button_file_choose", [this] { choose_local_file(false); });
    on_click("button_file_create", [this] { choose_local_file(true); });
    on_click("button_extension_choose", [this] {
        choose_into(entry_local_extension_, _("Select SQLite extensions"),
                    {filter(_("SQLite extensions"), {"*.so", "*.dll"}), all_files()}, true);
    });
    on_click("button_dsn_choose", [this] {
        choose_into(entry_odbc_dsn_, _("Select data source"), {filter(_("File Data Source"), {"*.dsn"}), all_files()});
    });
    on_click("button_ssh_key_file", [this] {
        choose_into(entry_ssh_key_file_, _("Select private key file"),
                    {filter(_("Private key file"), {"*.ppk", "id_*", "*.pem", "*.key"}), all_files()});
    });
    on_click("button_ssl_ca_file", [this] { choose_into(entry_ssl_ca_file_, _("Select CA file"), certificate_filters_); });
    on_click("button_ssl_cert_file", [this] {
        choose_into(entry_ssl_cert_file_, _("Select client certificate file"), certificate_filters_);
    });
    on_click("button_ssl_key_file", [this] {
        choose_into(entry_ssl_key_file_, _("Select client key file"), certificate_filters_);
    });
    on_click("button_databases_append", [this] { append_database(); });
    on_click("button_databases_delete", [this] { rows_delete(); });
    on_click("button_databases_moveup", [this] { rows_move_up(); });
    on_click("button_databases_movedown", [this] { rows_move_down(); });

    // The toolbar of the attached databases works while its row is open.
    auto* toolbar = builder->get_widget<Gtk::Widget>("toolbar_databases");
    constexpr auto follow = Helpers::guarded<([](GObject* row, GParamSpec*, gpointer data) {
        gtk_widget_set_sensitive(GTK_WIDGET(data), adw_expander_row_get_expanded(ADW_EXPANDER_ROW(row)));
    })>;
    g_signal_connect_object(expander_databases_, "notify::expanded", G_CALLBACK(follow), toolbar->gobj(),
                            GConnectFlags(0));
    // Changes of the expander drive the toolbar, but connecting the handler does not run it, so
    // the starting state is set by hand.
    toolbar->set_sensitive(false);

    g_signal_connect_swapped(combo_ssh_process_, "notify::selected", G_CALLBACK(Helpers::guarded<([](ConnectionDialog* self) {
                                 // Shows the row for the chosen tunnel program and hides the
                                 // other; with nothing chosen both are hidden.
                                 const std::string id = combo_id(self->combo_ssh_process_, ssh_processes);
                                 gtk_widget_set_visible(self->action_row_openssh_, id == "ssh");
                                 gtk_widget_set_visible(self->action_row_plink_, id == "plink");
                             })>),
                             this);
    // A field the user corrects stops being marked.
    for (GtkWidget* entry : {entry_server_host_, entry_server_port_, entry_ssh_host_, entry_ssh_port_,
                             entry_ssh_key_file_, entry_ssl_ca_file_, entry_ssl_cert_file_, entry_ssl_key_file_})
        g_signal_connect(entry, "changed", G_CALLBACK(Helpers::guarded<([](GtkWidget* w, gpointer) {
                             // The loop covers each field that check_form or check_files can mark.
                             // A newly marked field has to join it, or its mark would stay after a
                             // correction.
                             gtk_widget_remove_css_class(w, "error");
                         })>),
                         nullptr);

    // The defaults come first because fill_form then overwrites them with the record's values,
    // except for a new record without a host and port.
    choose_provider_form();
    fill_form();
}

ConnectionDialog::~ConnectionDialog() {
    // The handler was connected with a bare pointer to this dialog, so it is cut before the combo
    // can signal again.
    g_signal_handlers_disconnect_by_data(combo_ssh_process_, this);
    if (chooser_) chooser_->hide();
}

Glib::RefPtr<Gtk::MultiSelection> ConnectionDialog::get_model() const { return selection_; }

// Picks the page by provider. A server gets host and port defaults, with 5432 for PostgreSQL and
// 3306 for the rest. The local page hides both SSH and SSL, as does the page for Access and Excel,
// while other sources leave SSH alone and show the driver row. An area hidden here is skipped by
// the checks.
void ConnectionDialog::choose_provider_form() {
    const std::string& provider = server_->get_provider();
    namespace Provider = Providers::Contract::Provider;
    if (Provider::is_server_kind(provider)) {
        stack_->set_visible_child("server");
        set_editable_text(entry_server_host_, "127.0.0.1");
        set_editable_text(entry_server_port_, Provider::is(provider, Provider::postgresql) ? "5432" : "3306");
    } else if (Provider::is(provider, Provider::sqlite)) {
        stack_->set_visible_child("local");
        gtk_widget_set_visible(action_row_drivers_, FALSE);
        page_ssh_->set_visible(false);
        page_ssl_->set_visible(false);
    } else if (Provider::is(provider, Provider::access) || Provider::is(provider, Provider::excel)) {
        stack_->set_visible_child("odbc");
        page_ssh_->set_visible(false);
        page_ssl_->set_visible(false);
    } else {
        stack_->set_visible_child("odbc");
        gtk_widget_set_visible(action_row_drivers_, TRUE);
        page_ssl_->set_visible(false);
    }
}

void ConnectionDialog::fill_form() {
    // The passwords are shown from a decrypted copy; the record keeps its stored form.
    auto plain = server_->clone(false);
    PasswordHelper::decrypt_password(plain);
    // All pages are filled from the same record, so the user name and password land in three pairs
    // of entries. save_setting_values later reads the pair on the visible page.
    const auto& s = *server_;
    set_editable_text(entry_row_name_, s.get_title());
    // A new connection keeps the prepared host and port until the user changes them.
    const bool prepared = is_new_ && s.get_host().empty() && s.get_port() == 0;
    if (!prepared) {
        set_editable_text(entry_server_host_, s.get_host());
        set_editable_text(entry_server_port_, std::to_string(s.get_port()));
    }
    set_editable_text(entry_server_database_, s.get_initial());
    set_editable_text(entry_server_username_, s.get_username());
    set_editable_text(entry_server_password_, plain->get_password());
    set_editable_text(entry_local_filename_, s.get_filename());
    set_editable_text(entry_local_username_, s.get_username());
    set_editable_text(entry_local_password_, plain->get_password());
    set_editable_text(entry_local_extension_, s.get_extensions());
    set_editable_text(entry_odbc_dsn_, s.get_filename());
    set_editable_text(entry_odbc_username_, s.get_username());
    set_editable_text(entry_odbc_password_, plain->get_password());

    adw_expander_row_set_enable_expansion(expander_ssh_, s.get_ssh_using());
    adw_expander_row_set_expanded(expander_ssh_, s.get_ssh_using());
    // OpenSSH is the tunnel program of this platform when the record names none.
    set_combo_id(combo_ssh_process_, ssh_processes, s.get_ssh_process().empty() ? "ssh" : s.get_ssh_process());
    // Selecting the row that is already selected sends no signal. The notification is sent by hand
    // so that the handler sets the two program rows in that case too.
    g_object_notify(G_OBJECT(combo_ssh_process_), "selected");
    set_editable_text(entry_ssh_host_, s.get_ssh_host());
    set_editable_text(entry_ssh_port_, std::to_string(s.get_ssh_port()));
    set_editable_text(entry_ssh_username_, s.get_ssh_username());
    set_combo_id(combo_ssh_auth_, ssh_auth_types, s.get_ssh_auth_type());
    set_editable_text(entry_ssh_password_, plain->get_ssh_password());
    set_editable_text(entry_ssh_key_file_, s.get_ssh_key_private_file());

    adw_expander_row_set_enable_expansion(expander_ssl_, s.get_ssl_using());
    adw_expander_row_set_expanded(expander_ssl_, s.get_ssl_using());
    set_editable_text(entry_ssl_ca_file_, s.get_ssl_ca_file());
    set_editable_text(entry_ssl_cert_file_, s.get_ssl_cert_file());
    set_editable_text(entry_ssl_key_file_, s.get_ssl_key_file());
    set_combo_id(combo_ssl_mode_, ssl_modes, s.get_ssl_mode());
    set_editable_text(entry_ssl_password_, plain->get_ssl_password());

    if (!Providers::Contract::Provider::is(s.get_provider(), Providers::Contract::Provider::sqlite)) return;
    adw_expander_row_set_expanded(expander_authentication_, FALSE);
    // A stored password is what turns the login on; a user name alone leaves it off.
    adw_expander_row_set_enable_expansion(expander_authentication_, !s.get_password().empty());
    adw_expander_row_set_expanded(expander_encrypted_, FALSE);
    // The presence of the word decides, whatever value follows it.
    const bool encrypted = s.get_options().find("ENCRYPTED=") != std::string::npos;
    adw_expander_row_set_enable_expansion(expander_encrypted_, encrypted);
    if (encrypted) {
        for (const auto& piece : option_pieces(s.get_options())) {
            if (piece.find("PASSWORD=") == std::string::npos) continue;
            // Cuts at the first equals sign, so later ones stay in the value: PASSWORD=ab== gives
            // ab==. The first such piece wins.
            set_editable_text(entry_encrypt_password_, unprotect_secret(piece.substr(piece.find('=') + 1)));
            break;
        }
    }
    for (const auto& entry : s.get_databases()) model_databases_->append(Gtk::StringObject::create(entry));
}

// Accepts nothing but digits once the text is stripped: 3306 gives 3306 and 05432 gives 5432,
// while 0, +80 and 70000 give no value. The limit of five characters keeps the number at 99999 or
// less, so it cannot overflow before the range test.
std::optional<std::uint16_t> ConnectionDialog::parse_port(const std::string& text) {
    const std::string t = stripped(text);
    if (t.empty() || t.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string ConnectionDialog::make_title(const std::string& base, const std::string& provider,
                                         const std::string& port, const std::string& host) {
    // A base of shop, provider p, port 3306 and host db1 give shop@p(3306@db1). The caller passes
    // 0 for a missing port and host; the ending (0@0) is then cut off and shop@p remains. SQLite
    // drops the bracket in either case. Searching from the end leaves brackets in the base name
    // alone.
    std::string title = base + "@" + provider + "(" + port + "@" + host + ")";
    const std::string unplaced = "(0@0)";
    const bool no_place = title.size() >= unplaced.size() &&
                          title.compare(title.size() - unplaced.size(), unplaced.size(), unplaced) == 0;
    if (no_place || Providers::Contract::Provider::is(provider, Providers::Contract::Provider::sqlite)) title.erase(title.rfind('('));
    return title;
}

// Returns the first problem as text, or an empty string when there is none, and marks the field
// concerned. It looks at the widgets and not at the disk, which is left to check_files. Of the
// three pages, only the server page has fields of its own that must be filled in.
std::string ConnectionDialog::check_form() const {
    const std::string page = stack_->get_visible_child_name();
    const auto mark = [](GtkWidget* w) { gtk_widget_add_css_class(w, "error"); };
    if (page == "server") {
        if (stripped(editable_text(entry_server_host_)).empty()) {
            mark(entry_server_host_);
            return _("Enter the host name or address of the server.");
        }
        if (!parse_port(editable_text(entry_server_port_))) {
            mark(entry_server_port_);
            return _("The port must be a whole number from 1 to 65535.");
        }
    }
    // An area counts when its page is shown for this provider and its switch is on. Values left in
    // a switched-off area are not checked.
    if (page_ssh_->get_visible() && switched_on(expander_ssh_)) {
        if (stripped(editable_text(entry_ssh_host_)).empty()) {
            mark(entry_ssh_host_);
            return _("Enter the host name or address of the SSH server.");
        }
        if (!parse_port(editable_text(entry_ssh_port_))) {
            mark(entry_ssh_port_);
            return _("The SSH port must be a whole number from 1 to 65535.");
        }
        if (combo_id(combo_ssh_auth_, ssh_auth_types) == "key_file" && stripped(editable_text(entry_ssh_key_file_)).empty()) {
            mark(entry_ssh_key_file_);
            return _("Choose the private key file for the SSH login.");
        }
    }
    if (page_ssl_->get_visible() && switched_on(expander_ssl_)) {
        // Only verify_full insists on a CA file here; the other modes pass without one.
        if (combo_id(combo_ssl_mode_, ssl_modes) == "verify_full" && stripped(editable_text(entry_ssl_ca_file_)).empty()) {
            mark(entry_ssl_ca_file_);
            return _("Full verification needs the CA file that signed the server's certificate.");
        }
    }
    return {};
}

void ConnectionDialog::check_files(std::function<void()> then) {
    // The files the form points at, checked where waiting on the disk does no harm.
    std::vector<std::pair<GtkWidget*, std::string>> files;
    // An empty key path was refused by check_form before this runs, while the SSL files are
    // optional and are listed only when given.
    if (page_ssh_->get_visible() && switched_on(expander_ssh_) &&
        combo_id(combo_ssh_auth_, ssh_auth_types) == "key_file")
        files.emplace_back(entry_ssh_key_file_, editable_text(entry_ssh_key_file_));
    if (page_ssl_->get_visible() && switched_on(expander_ssl_)) {
        for (GtkWidget* entry : {entry_ssl_ca_file_, entry_ssl_cert_file_, entry_ssl_key_file_})
            if (!editable_text(entry).empty()) files.emplace_back(entry, editable_text(entry));
    }
    // The worker gets copies of the paths, since widgets belong to the main thread. Both lists
    // keep the same order, so the index it returns finds the entry to mark.
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f.second);
    set_busy(true);
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<int>(
        nullptr,
        [paths] {
            // Returns the place of the first path that is not a regular file, or -1. With a key
            // file and a CA file of which the second is missing, the result is 1. A directory
            // counts as missing, and an empty list gives -1.
            for (std::size_t i = 0; i < paths.size(); ++i)
                if (!Glib::file_test(paths[i], Glib::FileTest::IS_REGULAR)) return static_cast<int>(i);
            return -1;
        },
        [this, alive, files, then = std::move(then)](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            // Busy ends before then runs, because the next step sets it again for its own wait.
            set_busy(false);
            const int missing = result->value<int>();
            if (missing < 0) {
                then();
                return;
            }
            gtk_widget_add_css_class(files[missing].first, "error");
            gtk_widget_grab_focus(files[missing].first);
            show_problem(format_text(_("The file %s does not exist or is not a file."), files[missing].second));
        });
}

void ConnectionDialog::set_busy(bool busy) {
    // A plain flag and not a count: a single false ends the busy state, so waits have to follow
    // one another and not nest.
    busy_ = busy;
    // Cancel stays: the user may give up waiting for a server that does not answer.
    for (auto* button : buttons_)
        if (button != button_cancel_) button->set_sensitive(!busy);
    gtk_widget_set_visible(spinner_, busy);
    gtk_spinner_set_spinning(GTK_SPINNER(spinner_), busy);
}

void ConnectionDialog::show_problem(const std::string& text, const std::string& body) {
    // A problem is read in full: an alert, where a toast would cut a long server message short.
    // Good news from an earlier attempt no longer holds.
    if (toast_) adw_toast_dismiss(toast_);
    // Keeps the last message shown, from here or from show_notice, with any details on a second
    // line.
    notice_ = body.empty() ? text : text + "\n" + body;
    if (body.empty()) MessageBox::error(this, text);
    else MessageBox::error(this, text, body);
}

void ConnectionDialog::show_notice(const std::string& text) {
    notice_ = text;
    // A newer notice replaces the one on screen instead of waiting behind it.
    if (toast_) adw_toast_dismiss(toast_);
    // Toast titles are markup: the text (often the server's) is escaped first.
    AdwToast* toast = adw_toast_new(Glib::Markup::escape_text(text).c_str());
    adw_toast_set_timeout(toast, toast_seconds);
    // The overlay takes over the toast when it is added, so this pointer is only borrowed and the
    // handler below clears it on dismissal. The comparison there matters when an old toast reports
    // late: it must not clear the pointer to its successor.
    toast_ = toast;
    g_signal_connect(toast, "dismissed", G_CALLBACK(Helpers::guarded<([](AdwToast* t, gpointer self) {
                         auto* dialog = static_cast<ConnectionDialog*>(self);
                         if (dialog->toast_ == t) dialog->toast_ = nullptr;
                     })>),
                     this);
    adw_toast_overlay_add_toast(view_toast_, toast);
}

// Copies the form into target, which is the record itself or a test's copy. A missing name is made
// up first and also shown in the form, even for a test. Passwords are set as plain text and the
// call at the end brings them into stored form, so a new password field has to be set before it.
void ConnectionDialog::save_setting_values(const ServerSettingPtr& target) {
    const std::string& provider = target->get_provider();
    const std::string page = stack_->get_visible_child_name();
    if (stripped(editable_text(entry_row_name_)).empty()) {
        // The made-up name starts from the database, or for SQLite from the file name without its
        // folder. With these blank, and host and port too, it is Untitled followed by @ and the
        // provider.
        std::string base = stripped(editable_text(entry_server_database_));
        if (Providers::Contract::Provider::is(provider, Providers::Contract::Provider::sqlite)) {
            const std::string file = stripped(editable_text(entry_local_filename_));
            base = file.empty() ? std::string() : Glib::path_get_basename(file);
        }
        if (base.empty()) base = _("Untitled");
        std::string host = stripped(editable_text(entry_server_host_));
        std::string port = stripped(editable_text(entry_server_port_));
        set_editable_text(entry_row_name_,
                          make_title(base, provider, port.empty() ? "0" : port, host.empty() ? "0" : host));
    }
    target->set_title(editable_text(entry_row_name_));

    if (page == "server") {
        target->set_host(editable_text(entry_server_host_));
        if (auto port = parse_port(editable_text(entry_server_port_))) target->set_port(*port);
        target->set_initial(editable_text(entry_server_database_));
        target->set_username(editable_text(entry_server_username_));
        target->set_password(editable_text(entry_server_password_));
    } else if (page == "local") {
        const std::string file = editable_text(entry_local_filename_);
        target->set_filename(file);
        // For /data/shop.db the whole path is the file name and shop.db the initial database.
        target->set_initial(file.empty() ? std::string() : Glib::path_get_basename(file));
        target->set_username(editable_text(entry_local_username_));
        target->set_password(editable_text(entry_local_password_));
        target->set_extensions(editable_text(entry_local_extension_));
        // The key travels inside the options text and is not one of the record's password fields,
        // so it is protected on its own before it is joined in.
        const std::string key = editable_text(entry_encrypt_password_);
        if (switched_on(expander_encrypted_) && !key.empty())
            target->set_options("ENCRYPTED=true,PASSWORD=" + protect_secret(key));
        target->set_databases(database_entries());
    } else {
        // The source name goes into both fields; fill_form reads it back from the file name.
        target->set_initial(editable_text(entry_odbc_dsn_));
        target->set_filename(editable_text(entry_odbc_dsn_));
        target->set_username(editable_text(entry_odbc_username_));
        target->set_password(editable_text(entry_odbc_password_));
    }

    // Written for every provider, also where the area is hidden and the widgets still hold what
    // fill_form put there.
    target->set_ssh_using(switched_on(expander_ssh_));
    target->set_ssh_process(combo_id(combo_ssh_process_, ssh_processes));
    target->set_ssh_host(editable_text(entry_ssh_host_));
    // A port that is not one keeps the record's (the check refused it where it matters).
    if (auto port = parse_port(editable_text(entry_ssh_port_))) target->set_ssh_port(*port);
    target->set_ssh_username(editable_text(entry_ssh_username_));
    target->set_ssh_auth_type(combo_id(combo_ssh_auth_, ssh_auth_types));
    target->set_ssh_password(editable_text(entry_ssh_password_));
    target->set_ssh_key_private_file(editable_text(entry_ssh_key_file_));
    target->set_ssl_using(switched_on(expander_ssl_));
    target->set_ssl_ca_file(editable_text(entry_ssl_ca_file_));
    target->set_ssl_cert_file(editable_text(entry_ssl_cert_file_));
    target->set_ssl_key_file(editable_text(entry_ssl_key_file_));
    target->set_ssl_mode(combo_id(combo_ssl_mode_, ssl_modes));
    target->set_ssl_password(editable_text(entry_ssl_password_));

    PasswordHelper::encrypt_password(target);
}

std::vector<std::string> ConnectionDialog::database_entries() const {
    std::vector<std::string> out;
    for (guint i = 0; i < model_databases_->get_n_items(); ++i) out.push_back(model_databases_->get_item(i)->get_string());
    return out;
}

void ConnectionDialog::button_test_clicked() {
    // The button is greyed out while busy; this test also stops a call that comes by another way
    // than a click.
    if (busy_) return;
    if (const std::string problem = check_form(); !problem.empty()) {
        show_problem(problem);
        return;
    }
    check_files([this] {
        // A copy under its own identifier: the record stays as it is, and the test's connection
        // (and its log) is nobody else's.
        auto copy = server_->clone(true);
        save_setting_values(copy);
        if (toast_) adw_toast_dismiss(toast_);
        set_busy(true);
        Helpers::StyleHelper::update_cursor_with_standard(this, "wait");
        auto manager = Business::ConnectionManager::create();
        // The callback holds the manager itself, so the manager lives until the attempt ends, but
        // the dialog only weakly, because Cancel stays usable and may close it meanwhile.
        std::weak_ptr<int> alive = alive_;
        manager->open_async(copy, false, [this, alive, manager](const Verdane::AsyncResultPtr& result) {
            std::string notice;
            bool opened = false;
            try {
                // A failed attempt throws from here. One that ends without an exception but is not
                // open counts as a refusal.
                auto connection = manager->open_finish(result);
                opened = connection && connection->get_status() == Verdane::Contracts::Database::DBStatus::Opened;
                notice = opened ? _("Open connection successfully.") : _("The server did not accept the connection.");
            } catch (const Tavrin::Error& e) {
                notice = e.message();
            } catch (const std::exception& e) {
                notice = e.what();
            }
            // The test's connection is closed off the main loop, like every call that may wait.
            Verdane::Async::run<void>(manager, [manager] { manager->close(); }, nullptr);
            // The close above is started before this test, so an attempt whose dialog is gone
            // still gives its connection back. Only after this line may the dialog's members be
            // used.
            if (alive.expired()) return;
            set_busy(false);
            Helpers::StyleHelper::update_cursor_with_standard(this, "default");
            if (opened) show_notice(notice);
            else show_problem(_("Could not open the connection"), notice);
        });
    });
}

void ConnectionDialog::button_save_clicked() {
    if (busy_) return;
    if (const std::string problem = check_form(); !problem.empty()) {
        show_problem(problem);
        return;
    }
    check_files([this] {
        // Unlike a test, this changes the record itself.
        save_setting_values(server_);
        // The record must be in the list before the list is saved. appended_ keeps a second
        // attempt from adding it twice.
        if (is_new_ && !appended_) {
            if (links_) links_->append(server_);
            appended_ = true;
        }
        set_busy(true);
        std::weak_ptr<int> alive = alive_;
        Dialogs::save_connections(links_, this, [this, alive](bool saved) {
            // The save may end after the dialog was closed; then nothing is left to update.
            if (!alive.expired()) finish_save(saved);
        });
    });
}

void ConnectionDialog::finish_save(bool saved) {
    set_busy(false);
    if (!saved) {
        // The form keeps everything typed; a new record leaves the list again until it is saved.
        if (appended_) {
            // Clearing the flag as well lets the next attempt add the record again. A record that
            // was in the list before this dialog opened stays in it.
            if (links_) links_->remove(server_);
            appended_ = false;
        }
        return;
    }
    show_notice(_("Connection Saved!"));
    close();
}

void ConnectionDialog::button_cancel_clicked() { close(); }

void ConnectionDialog::choose_into(GtkWidget* entry, const std::string& title,
                                   std::vector<Glib::RefPtr<Gtk::FileFilter>> filters, bool append_with_comma) {
    std::weak_ptr<int> alive = alive_;
    Dialogs::choose_file(*this, false, title, _("_Open"), {}, chooser_,
                       [this, alive, entry, append_with_comma](const std::string& path) {
                           if (alive.expired()) return;
                           // Read when the file is chosen, so edits made while the chooser was
                           // open count. In append mode a.so followed by b.so gives a.so,b.so;
                           // otherwise the path replaces the text.
                           const std::string now = editable_text(entry);
                           set_editable_text(entry, append_with_comma && !now.empty() ? now + "," + path : path);
                       },
                       filters);
}

void ConnectionDialog::choose_local_file(bool create) {
    std::weak_ptr<int> alive = alive_;
    const std::vector<Glib::RefPtr<Gtk::FileFilter>> filters{filter(_("SQLite database"), {"*.db", "*.sqlite"}),
                                                             all_files()};
    Dialogs::choose_file(*this, create, create ? _("Create new SQLite database") : _("Select a SQLite database"),
                       create ? _("Create") : _("_Open"), create ? "database.sqlite" : "", chooser_,
                       [this, alive, create](const std::string& chosen) {
                           if (alive.expired()) return;
                           // Opening an existing file only fills in the field; the steps below are
                           // for a new one.
                           if (!create) {
                               set_editable_text(entry_local_filename_, chosen);
                               return;
                           }
                           std::string path = chosen;
                           // /data/shop.db ends in a name with an extension and is created at
                           // once, while /data/shop does not and goes on as /data/shop.sqlite.
                           const bool named = Glib::Regex::match_simple("[\\\\/](?<name>\\w+\\.\\w+)$", path.c_str());
                           if (named) {
                               create_local_file(path);
                               return;
                           }
                           // The chooser asked about the name it was given; a name that gets the
                           // extension here is asked about again before anything is replaced.
                           path += ".sqlite";
                           std::weak_ptr<int> still = alive_;
                           Verdane::Async::run<bool>(
                               nullptr, [path] { return Glib::file_test(path, Glib::FileTest::EXISTS); },
                               [this, still, path](const Verdane::AsyncResultPtr& r) {
                                   if (still.expired()) return;
                                   // The lookup ran off the main loop. A free path needs no
                                   // question.
                                   if (!r->value<bool>()) {
                                       create_local_file(path);
                                       return;
                                   }
                                   MessageBox::ask_proceed(
                                       this,
                                       format_text(_("A file named %s already exists. Replace it with an "
                                                            "empty database?"),
                                                          Glib::path_get_basename(path)),
                                       _("Cancel"), _("Replace"),
                                       [this, still, path](const Verdane::AsyncResultPtr& answer) {
                                           // Answer 1 is Replace, the second of the two buttons;
                                           // any other answer leaves the existing file as it is.
                                           if (!still.expired() && MessageBox::ask_proceed_finish(answer) == 1)
                                               create_local_file(path);
                                       });
                               });
                       },
                       filters);
}

void ConnectionDialog::create_local_file(const std::string& path) {
    // The field takes the path before the file exists and keeps it if creation fails, so the user
    // can correct it.
    set_editable_text(entry_local_filename_, path);
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::string>(
        nullptr,
        [path] {
            // Private to the user, emptied when it exists.
            const int fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // The worker reports by text, and an empty one means success. Nothing is written to
            // the file, since SQLite takes one of zero length as an empty database. The mode
            // applies when the file is created; an existing file keeps its own.
            if (fd < 0) return std::string(std::strerror(errno));
            std::string error;
            // Flushing can bring out errors that opening did not show. The close runs even if that
            // failed, to release the descriptor, and the first error is the one reported.
            if (fsync(fd) != 0) error = std::strerror(errno);
            if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
            return error;
        },
        [this, alive, path](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            const std::string error = result->value<std::string>();
            if (error.empty()) {
                show_notice(_("Create SQLite database successfully."));
            } else {
                Verdane::Foundation::LoggingService::error("", "Failed to handle the file: %s", error);
                show_problem(_("Could not create the SQLite database"), error);
            }
        });
}

void ConnectionDialog::append_database() {
    auto* dialog = AttachDatabaseDialog::create(this);
    if (!dialog) return;
    // The dialog adds to a copy: the record changes only when the editor saves.
    auto copy = server_->clone(false);
    // The copy gets the entries as they stand in the form, including ones not yet saved.
    copy->set_databases(database_entries());
    dialog->initialize(copy);
    std::weak_ptr<int> alive = alive_;
    dialog->signal_updated().connect([this, alive](const std::string& entry) {
        // The new entry reaches only the form's list here; save_setting_values writes it to the
        // record later.
        if (!alive.expired()) model_databases_->append(Gtk::StringObject::create(entry));
    });
    dialog->present();
}

} // namespace Tavrin::Dialogs
