#pragma once

#include "application/Objects/Account/AccountActions.hpp"
#include "application/Objects/Worksheet.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Button;
class Notebook;
} // namespace Gtk
namespace Tavrin::Verdane::MetaModel { class MetaAccount; }
namespace Tavrin::Widgets { class Toolbar; }

namespace Tavrin::Objects {

class PreviewPage;
class WorkPage;
class AccountInformationPage;
class AccountRelationPage;
class GlobalPrivilegePage;
class LevelPrivilegePage;
class RoleInformationMariaDB;
class UserInformationMariaDB;

// The editor of one account (a role or a user): its pages write into a fresh account object, the
// account writer compares it with the account as loaded and gives the statements; the preview
// (last tab) shows them with secrets masked, the save runs them one by one on a second session
// and stops at the first failure. The account is read, the preview made and the save run on
// workers: nothing waits for the server on the main loop. Only a save that succeeded takes the
// new account as the loaded one and clears the mark.
class AccountView : public Worksheet {
public:
    using MetaAccountPtr = std::shared_ptr<Verdane::MetaModel::MetaAccount>;

    ~AccountView() override;

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;
    void load(Verdane::AsyncCallback callback) override;
    void load_finish(const Verdane::AsyncResultPtr& result) override;
    void save(Verdane::AsyncCallback callback) override;
    void save_finish(const Verdane::AsyncResultPtr& result) override;

    // A fresh account object as the pages describe it.
    MetaAccountPtr make() const;
    // Shows the statements a save would run on the preview page (in the background).
    void update_preview();

    std::weak_ptr<int> lifetime() const { return alive_; }
    bool is_new() const { return loaded_name_.empty(); }
    bool get_busy() const { return busy_ > 0; }
    const MetaAccountPtr& get_account() const { return account_; }
    Gtk::Notebook& get_book() const { return *book_; }
    PreviewPage& get_preview() const { return *preview_; }
    Gtk::Button& get_save_button() const { return *button_save_; }
    AccountInformationPage& get_information() const { return *information_; }
    AccountRelationPage& get_relation() const { return *relation_; }
    GlobalPrivilegePage& get_global() const { return *global_; }
    LevelPrivilegePage& get_databases() const { return *databases_; }
    LevelPrivilegePage& get_entities() const { return *entities_; }
    // The server's privileges reached the pages (or reading them failed).
    bool get_privileges_read() const { return privileges_read_; }
    // Every tab's content is read and in the editor: the account on every page, the server's
    // privileges, the role (and account) lists, the database and table names, the first tab
    // whole. A tab's widgets are made when it first shows, or ahead in the background
    // (get_tabs_made()); either way it shows what it holds at once.
    bool get_filled() const;
    // Filled, and the tabs after the first made too, with their switches and every name of
    // their lists in. A closed list's rows are made when it is opened.
    bool get_tabs_made() const;
    // Filled, and waiting for frames to make the tabs after the first.
    bool get_filling() const { return fill_tick_ != 0; }

    sigc::signal<void()>& signal_loaded() { return signal_loaded_; }
    sigc::signal<void()>& signal_previewed() { return signal_previewed_; }

    // The save failed because of what the pages hold (nothing ran).
    static constexpr int not_saved = 2;

protected:
    enum class Kind { role, user };
    AccountView(Contracts::Ide::IApplication* application, Kind kind);

private:
    MetaAccountPtr make_account(const std::string& name) const;
    // Actions of the account's kind bound to `connection`; null for a provider without them.
    std::shared_ptr<IAccountActions> make_actions(const AccountConnectionPtr& connection) const;
    static Statements build(IAccountActions& actions, const MetaAccountPtr& loaded, const MetaAccountPtr& wanted);
    void start_load(Verdane::AsyncCallback callback);
    void page_changed();
    void read_privileges();
    // The pages after the first, in tab order.
    std::vector<WorkPage*> account_pages() const;
    // Loads show the account as read on every page again.
    void forget_edits();
    // Puts the page of tab `n` into its place in the notebook (once).
    void attach(int n);
    // Once the editor is filled (called on each event that may make it so), makes the content of
    // the tabs not filled yet after `settle_frames` frames have drawn it: as many a frame as fit
    // in `fill_turn_us`, at least one.
    void fill_tabs();
    void fill_tab(int n);

    Kind kind_;
    Widgets::Toolbar* toolbar_ = nullptr;
    Gtk::Button* button_save_ = nullptr;
    Gtk::Notebook* book_ = nullptr;
    AccountInformationPage* information_ = nullptr;
    AccountRelationPage* relation_ = nullptr;
    GlobalPrivilegePage* global_ = nullptr;
    LevelPrivilegePage* databases_ = nullptr;
    LevelPrivilegePage* entities_ = nullptr;
    PreviewPage* preview_ = nullptr;
    // Each tab holds an empty box until first shown: styling every page at once stalled the
    // first editor opened. The pages exist from the start (loads and saves go through them).
    struct Tab {
        Gtk::Box* holder = nullptr;
        WorkPage* page = nullptr;
        bool filled = false; // its content made
    };
    std::vector<Tab> tabs_;
    guint fill_tick_ = 0;
    int filled_frames_ = 0; // frames in a row that found the editor filled
    // Frames drawing the editor filled before the tabs join: the first tab's laid out whole.
    static constexpr int settle_frames = 2;
    // The main thread's time a frame's tab fills may take (microseconds); their layout follows.
    static constexpr gint64 fill_turn_us = 4000;
    bool privileges_read_ = false;
    MetaAccountPtr account_;      // as loaded or last saved
    std::string loaded_name_;     // its name on the server ("" while it is new)
    bool supported_ = false;      // the provider has an account writer
    int busy_ = 0;
    unsigned edits_ = 0;
    unsigned preview_serial_ = 0;
    sigc::signal<void()> signal_loaded_;
    sigc::signal<void()> signal_previewed_;
    sigc::connection dirty_watch_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "TavrinObjectsRoleView", "/app/ui/Objects/Role/role.ui".
class RoleView : public AccountView {
public:
    explicit RoleView(Contracts::Ide::IApplication* application);
    RoleInformationMariaDB& get_role_information() const;
};

// "TavrinObjectsUserView", "/app/ui/Objects/User/user.ui".
class UserView : public AccountView {
public:
    explicit UserView(Contracts::Ide::IApplication* application);
    UserInformationMariaDB& get_user_information() const;
};

} // namespace Tavrin::Objects
