// The connection editor in a real window: typed into, tested against the throwaway server, saved,
// reopened; forms that cannot be used and a file that cannot be written.
#include "application/Dialogs/ConnectionDialog.hpp"

#include "services/Business/ConnectionManager.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Supports/Setting/JsonLinkSetting.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TestServer.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sstream>

using Tavrin::Dialogs::ConnectionDialog;
using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Verdane::Helpers::PasswordHelper;
namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;

namespace {

using Tavrin::TestSupport::read_file;

// Drives one editor at a time over a small parent window. A test calls use_store() before open(),
// since open() hands the editor the link made there. Once an editor has closed, tests set `editor`
// to null, because TearDown() asks any pointer still set whether it is visible.
class ConnectionDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->add_resource_path("/app/icons");
        window = new Gtk::Window();
        starter = Gtk::make_managed<Gtk::Box>();
        window->set_child(*starter);
        window->present();
    }
    void TearDown() override {
        // Goes from the top down: alerts lie over the editor, and the editor over the window that
        // holds `starter`. Settling in between lets the pending close work run while the parent
        // still exists.
        TS::close_alerts();
        if (editor && editor->get_visible()) editor->close();
        TS::settle();
        // GTK keeps its own reference to a toplevel window until it is destroyed, so deleting the
        // wrapper comes second.
        window->destroy();
        delete window;
        TS::settle();
    }

    // A store of the test's own, which the editor is handed: what another test saved never shows.
    void use_store(const fs::path& file) {
        store_file = file;
        TS::link_store(file); // the services the editor encrypts with
        link = std::make_shared<Tavrin::Verdane::Supports::Setting::JsonLinkSetting>();
        link->load(file.string());
    }
    void open(const std::shared_ptr<ServerSetting>& record, bool is_new) {
        editor = ConnectionDialog::create(starter, link, record, is_new);
        ASSERT_NE(editor, nullptr);
        editor->present();
        TS::run_main_loop_until([&] { return editor->get_mapped(); });
        // Building and showing the editor is not counted as a stall; measuring starts with the
        // first action on the mapped form.
        probe.reset();
    }
    GtkWidget* w(const std::string& id) {
        GtkWidget* found = TS::find_by_id(GTK_WIDGET(editor->gobj()), id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    void type(const std::string& id, const std::string& text) { gtk_editable_set_text(GTK_EDITABLE(w(id)), text.c_str()); }
    std::string field(const std::string& id) { return gtk_editable_get_text(GTK_EDITABLE(w(id))); }
    // The enable flag is the row's switch, and it is what switched() reads back. Expanding only
    // unfolds the row so that its fields are laid out.
    void switch_on(const std::string& id, bool on = true) {
        adw_expander_row_set_enable_expansion(ADW_EXPANDER_ROW(w(id)), on);
        adw_expander_row_set_expanded(ADW_EXPANDER_ROW(w(id)), on);
    }
    bool switched(const std::string& id) { return adw_expander_row_get_enable_expansion(ADW_EXPANDER_ROW(w(id))); }
    void choose(const std::string& id, guint index) { adw_combo_row_set_selected(ADW_COMBO_ROW(w(id)), index); }
    guint chosen(const std::string& id) { return adw_combo_row_get_selected(ADW_COMBO_ROW(w(id))); }
    void press(const char* label) {
        GtkWidget* b = TS::find_button(GTK_WIDGET(editor->gobj()), label);
        ASSERT_NE(b, nullptr) << label;
        g_signal_emit_by_name(b, "clicked");
        // Pressing starts the work; its end is when the buttons are back.
        TS::run_main_loop_until([&] { return !editor->is_busy(); }, std::chrono::seconds(20));
    }
    void show_tab(int n) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(w("book")), n);
        TS::settle(200);
    }
    // After the layout caught up with the last change (an outdated layout draws nothing).
    // Drawing the picture stalls the loop itself: the probe starts again after it.
    bool shot(const std::string& name) {
        TS::settle(300);
        // The reset below forgets the longest stall so far, so it is first carried over into
        // `worst`.
        worst = std::max(worst, probe.longest().count());
        const bool saved = TS::save_screenshot(GTK_WIDGET(editor->gobj()), "screenshots/" + name + ".png");
        probe.reset();
        return saved;
    }
    // Covers the stretches that shot() recorded plus the one still running. A bare probe.reset()
    // elsewhere drops its stretch without recording it, which is how the drawing of alerts stays
    // out of the figure.
    long stall() const { return std::max(worst, static_cast<long>(probe.longest().count())); }
    bool toast_shows(const std::string& text) {
        // A std::function and not a plain lambda, because the search calls itself by name. The
        // label's text must match in full; a part of it does not count.
        std::function<bool(GtkWidget*)> has = [&](GtkWidget* root) {
            if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) return true;
            for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
                if (has(c)) return true;
            return false;
        };
        return has(w("view_toast"));
    }

    // Declared before `link`, and so destroyed after it: the folder is still there when the store
    // is released.
    TS::TempDir dir{"tavrin-editor"};
    fs::path store_file;
    std::shared_ptr<Tavrin::Verdane::Contracts::Setting::ILinkSetting> link;
    Gtk::Window* window = nullptr;
    Gtk::Box* starter = nullptr;
    ConnectionDialog* editor = nullptr;
    TS::StallProbe probe;
    long worst = 0;
};

} // namespace

// Follows one connection through its life: a failed test, a good one, a save with all tabs filled
// in, then a reopening and a second save. The steps build on each other, since the later checks
// read the record and the file that the first save left.
TEST_F(ConnectionDialogTest, CreatesTestsSavesAndReopensAConnection) {
    TAVRIN_REQUIRE_SERVER(server);
    use_store(dir.path / "servers.json");
    const fs::path ca = dir.path / "ca.pem";
    // Only the first line of a certificate. That is enough because the form is saved with it but
    // never connects with it: TLS is switched on after the last connection test.
    std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\n";

    auto record = ServerSetting::create_with_provider("MariaDB");
    open(record, true);
    // A new connection starts from the usual place of a local server.
    EXPECT_EQ(field("entry_server_host"), "127.0.0.1");
    EXPECT_EQ(field("entry_server_port"), "3306");

    type("entry_row_name", "Throwaway");
    type("entry_server_host", server.host);
    type("entry_server_port", std::to_string(server.port));
    type("entry_server_database", "information_schema");
    type("entry_server_username", server.user);
    type("entry_server_password", "not the password");
    {
        // While the test runs a spinner turns and Cancel stays usable; the other buttons wait.
        GtkWidget* test = TS::find_button(GTK_WIDGET(editor->gobj()), "Test connection");
        ASSERT_NE(test, nullptr);
        g_signal_emit_by_name(test, "clicked");
        // The attempt may already be over when the click returns, so the states of the buttons are
        // checked only while it still runs.
        if (editor->is_busy()) {
            EXPECT_TRUE(gtk_widget_get_visible(w("spinner_test")));
            EXPECT_TRUE(gtk_widget_get_sensitive(w("button_cancel")));
            EXPECT_FALSE(gtk_widget_get_sensitive(test));
        }
        TS::run_main_loop_until([&] { return !editor->is_busy(); }, std::chrono::seconds(20));
        EXPECT_FALSE(gtk_widget_get_visible(w("spinner_test")));
    }
    // A failure is read in full, in an alert over the editor: what failed as its heading, the
    // server's message as its body.
    EXPECT_EQ(TS::alert_heading(), "Could not open the connection");
    EXPECT_NE(TS::alert_body().find("Access denied"), std::string::npos) << TS::alert_body();
    EXPECT_NE(editor->get_notice().find("Access denied"), std::string::npos) << editor->get_notice();
    // The alert has to be laid out and drawn before a picture of it can be taken.
    TS::settle(300);
    EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG)),
                                    "screenshots/editor-test-failed.png"));
    TS::close_alerts();
    // Testing changed nothing that was given to the editor, and left no connection open.
    EXPECT_TRUE(record->get_title().empty());
    EXPECT_TRUE(record->get_password().empty());
    EXPECT_TRUE(link->get_servers().empty());

    type("entry_server_password", server.password);
    probe.reset(); // the alert drew itself
    press("Test connection");
    EXPECT_EQ(editor->get_notice(), "Open connection successfully.");
    EXPECT_TRUE(toast_shows(editor->get_notice()));
    // Counts the connections held by the shared manager: even a successful test must have closed
    // its own.
    EXPECT_EQ(Tavrin::Business::ConnectionManager::get_singleton()->count(), 0u);

    // Good news does not outlive a later failure.
    type("entry_server_password", "not the password");
    press("Test connection");
    EXPECT_EQ(TS::alert_heading(), "Could not open the connection");
    // The old toast may take a moment to leave, so its absence is waited for and not checked once.
    EXPECT_TRUE(TS::run_main_loop_until([&] { return !toast_shows("Open connection successfully."); }));
    TS::close_alerts();
    type("entry_server_password", server.password);
    probe.reset(); // the alert drew itself

    // Every other field, as a user would fill it.
    show_tab(1);
    switch_on("expander_ssh");
    // Lists are chosen by index: 1 here is the entry stored as "plink", and index 1 of the TLS
    // modes below is stored as "verify_ca". Reordering either list breaks the checks after the
    // save.
    choose("combo_ssh_process", 1);
    type("entry_ssh_host", "bastion.example");
    type("entry_ssh_port", "2222");
    type("entry_ssh_username", "jump");
    choose("combo_ssh_auth", 0);
    type("entry_ssh_password", "ssh secret");
    // The choice of SSH program decides which path row is offered, so exactly one of these two is
    // shown.
    EXPECT_TRUE(gtk_widget_get_visible(w("action_row_plink")));
    EXPECT_FALSE(gtk_widget_get_visible(w("action_row_openssh")));
    EXPECT_TRUE(shot("editor-ssh"));
    show_tab(2);
    switch_on("expander_ssl");
    type("entry_ssl_ca_file", ca.string());
    choose("combo_ssl_mode", 1);
    type("entry_ssl_password", "ECDHE-RSA-AES128-GCM-SHA256");
    EXPECT_TRUE(shot("editor-ssl"));
    show_tab(0);

    press("Save");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !editor->get_visible(); }));
    // The closed editor must not be touched again, neither here nor in TearDown().
    editor = nullptr;
    TS::settle();

    ASSERT_EQ(link->get_servers().size(), 1u);
    auto saved = link->get_servers().front();
    // Compares pointers: the store lists the very record the editor was given, filled in on
    // saving, and not a copy of it.
    EXPECT_EQ(saved, record);
    EXPECT_EQ(saved->get_title(), "Throwaway");
    EXPECT_EQ(saved->get_host(), server.host);
    EXPECT_EQ(saved->get_port(), server.port);
    EXPECT_EQ(saved->get_ssh_port(), 2222);
    EXPECT_EQ(saved->get_ssh_process(), "plink");
    EXPECT_EQ(saved->get_ssl_mode(), "verify_ca");
    // Secrets are kept encrypted, in memory and in the file.
    EXPECT_NE(saved->get_password(), server.password);
    EXPECT_EQ(PasswordHelper::unprotect(saved->get_password()), server.password);
    EXPECT_EQ(PasswordHelper::unprotect(saved->get_ssh_password()), "ssh secret");
    const std::string file = read_file(store_file);
    const auto json = nlohmann::json::parse(file);
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["title"], "Throwaway");
    EXPECT_EQ(json[0]["uuid"], saved->get_uuid());
    // Searches the raw text of the file and not single JSON fields, so a secret written under any
    // key would be found.
    EXPECT_EQ(file.find(server.password), std::string::npos);
    EXPECT_EQ(file.find("ssh secret"), std::string::npos);
    // The text typed into entry_ssl_password is treated like the other secrets, so not even its
    // beginning may appear.
    EXPECT_EQ(file.find("ECDHE-RSA"), std::string::npos);

    // Reopened, the editor shows every field as it was entered.
    open(saved, false);
    const std::pair<const char*, std::string> fields[] = {
        {"entry_row_name", "Throwaway"},
        {"entry_server_host", server.host},
        {"entry_server_port", std::to_string(server.port)},
        {"entry_server_database", "information_schema"},
        {"entry_server_username", server.user},
        {"entry_server_password", server.password},
        {"entry_ssh_host", "bastion.example"},
        {"entry_ssh_port", "2222"},
        {"entry_ssh_username", "jump"},
        {"entry_ssh_password", "ssh secret"},
        {"entry_ssl_ca_file", ca.string()},
        {"entry_ssl_password", "ECDHE-RSA-AES128-GCM-SHA256"},
    };
    for (const auto& [id, text] : fields) EXPECT_EQ(field(id), text) << id;
    EXPECT_TRUE(switched("expander_ssh"));
    EXPECT_TRUE(switched("expander_ssl"));
    EXPECT_EQ(chosen("combo_ssh_process"), 1u);
    EXPECT_EQ(chosen("combo_ssh_auth"), 0u);
    EXPECT_EQ(chosen("combo_ssl_mode"), 1u);
    // Passwords are masked.
    for (const char* id : {"entry_server_password", "entry_ssh_password", "entry_ssl_password"})
        EXPECT_TRUE(ADW_IS_PASSWORD_ENTRY_ROW(w(id))) << id;
    EXPECT_TRUE(shot("editor-general"));

    // Saving again without a change encrypts the typed passwords once more, not the stored text.
    press("Save");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !editor->get_visible(); }));
    editor = nullptr;
    // A single unprotect has to give the plain password. Had the stored text been encrypted a
    // second time, this would give the first encrypted text instead.
    EXPECT_EQ(PasswordHelper::unprotect(saved->get_password()), server.password);
    EXPECT_LT(stall(), 100);
}

// A new MariaDB form starts with a usable host and port, so each case breaks just one thing and
// the message can be matched exactly. Both buttons must refuse alike, keep what was typed and
// store nothing.
TEST_F(ConnectionDialogTest, AFormThatCannotBeUsedIsRefusedWithItsMessage) {
    use_store(dir.path / "servers.json");
    // Fills in a valid SSH host and port, so that the case using it fails on its own point and not
    // on an empty field checked earlier.
    const auto ssh_on = [this] {
        switch_on("expander_ssh");
        type("entry_ssh_host", "bastion.example");
        type("entry_ssh_port", "22");
    };
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::string message;
    };
    const Case cases[] = {
        {"empty host", [this] { type("entry_server_host", "  "); }, "Enter the host name or address of the server."},
        {"port 0", [this] { type("entry_server_port", "0"); }, "The port must be a whole number from 1 to 65535."},
        {"port 70000", [this] { type("entry_server_port", "70000"); }, "The port must be a whole number from 1 to 65535."},
        {"port 12a", [this] { type("entry_server_port", "12a"); }, "The port must be a whole number from 1 to 65535."},
        {"SSH port 0", [&] { ssh_on(); type("entry_ssh_port", "0"); }, "The SSH port must be a whole number from 1 to 65535."},
        {"missing key file",
         [&] {
             ssh_on();
             choose("combo_ssh_auth", 1);
             type("entry_ssh_key_file", (dir.path / "no-such-key").string());
         },
         "The file " + (dir.path / "no-such-key").string() + " does not exist or is not a file."},
        {"key file method without a file", [&] { ssh_on(); choose("combo_ssh_auth", 1); },
         "Choose the private key file for the SSH login."},
        {"full verification without a CA",
         [this] {
             switch_on("expander_ssl");
             choose("combo_ssl_mode", 2);
         },
         "Full verification needs the CA file that signed the server's certificate."},
    };
    for (const auto& c : cases) {
        for (const char* button : {"Save", "Test connection"}) {
            // Every round gets a fresh record and editor. A refused form stays open with its bad
            // values, so reusing it would carry one case's mistake into the next.
            open(ServerSetting::create_with_provider("MariaDB"), true);
            type("entry_row_name", "Refused");
            c.edit();
            press(button);
            // Here the heading itself is the message, unlike a failed connection, where the
            // heading is general and the server's words are in the body.
            EXPECT_EQ(TS::alert_heading(), c.message) << c.what << ", " << button;
            TS::close_alerts();
            EXPECT_TRUE(editor->get_visible()) << c.what;
            EXPECT_EQ(field("entry_row_name"), "Refused") << c.what;
            EXPECT_TRUE(link->get_servers().empty()) << c.what;
            editor->close();
            TS::settle();
        }
    }
    // The store file is not created before something is saved, so its absence shows that no
    // refused round wrote anything.
    EXPECT_FALSE(fs::exists(store_file));
    EXPECT_LT(stall(), 100);
    // The last round closed its editor, and the pointer must not reach TearDown().
    editor = nullptr;
}

TEST_F(ConnectionDialogTest, AFailedWriteKeepsTheEditorOpenWithWhatWasTyped) {
    // The store's folder is a file: nothing can be written there.
    std::ofstream(dir.path / "blocker") << "x";
    // A path below a regular file fails for every user, even one whom folder permissions would not
    // stop.
    use_store(dir.path / "blocker" / "servers.json");
    open(ServerSetting::create_with_provider("MariaDB"), true);
    type("entry_row_name", "Kept");
    type("entry_server_password", "typed");
    press("Save");
    EXPECT_EQ(TS::alert_heading(),
              "Failed to save the connections. Check that the data folder can be written, then try again.");
    TS::close_alerts();
    EXPECT_TRUE(editor->get_visible());
    EXPECT_EQ(field("entry_row_name"), "Kept");
    EXPECT_EQ(field("entry_server_password"), "typed");
    // The new record is not listed while it is not stored.
    EXPECT_TRUE(link->get_servers().empty());
}

// The editor works on its own fields until Save, so a changed title and port must not reach the
// record it was handed.
TEST_F(ConnectionDialogTest, CancelLeavesTheRecordAsItWas) {
    use_store(dir.path / "servers.json");
    auto record = ServerSetting::create_with_provider("MariaDB");
    record->set_title("Before");
    record->set_host("db.example");
    record->set_port(3307);
    open(record, false);
    type("entry_row_name", "After");
    type("entry_server_port", "3308");
    press("Cancel");
    // Closing is not assumed to be finished when the click returns, so the record is read only
    // after the editor has gone.
    TS::run_main_loop_until([&] { return !editor->get_visible(); });
    editor = nullptr;
    EXPECT_EQ(record->get_title(), "Before");
    EXPECT_EQ(record->get_port(), 3307);
}

// No name is typed, so the title comes from the file and the provider: "/data/shop.db" gives
// "shop.db@SQLite", and the bare file name becomes the initial database.
TEST_F(ConnectionDialogTest, ALocalDatabaseKeepsItsSecretsEncrypted) {
    use_store(dir.path / "servers.json");
    auto record = ServerSetting::create_with_provider("SQLite");
    open(record, true);
    // A local database has no SSH or TLS tab.
    EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_parent(gtk_widget_get_parent(w("area_ssh")))));
    type("entry_local_filename", "/data/shop.db");
    switch_on("expander_encrypted");
    type("entry_encrypt_password", "file key");
    press("Save");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !editor->get_visible(); }));
    editor = nullptr;
    EXPECT_EQ(record->get_title(), "shop.db@SQLite");
    EXPECT_EQ(record->get_initial(), "shop.db");
    // Searching backwards from position 0 can match only at the start, so 0 means "begins with".
    // What follows the prefix is encrypted text, which the test cannot predict.
    EXPECT_EQ(record->get_options().rfind("ENCRYPTED=true,PASSWORD=", 0), 0u);
    EXPECT_EQ(record->get_options().find("file key"), std::string::npos);

    // The options string is the only place checked for this key, so reopening shows that it can be
    // split and decrypted back into the switch and the field.
    open(record, false);
    EXPECT_TRUE(switched("expander_encrypted"));
    EXPECT_EQ(field("entry_encrypt_password"), "file key");
}
