/*
 * Runs the editor of one MariaDB role or user: a notebook of account pages with an SQL preview as
 * its last tab. initialize() binds the pages and starts the background reads, whose completions
 * fill the pages. make() gathers the pages into a fresh account and build() compares it with
 * account_, giving the statements that the preview shows and save() executes. Workers get copies
 * of the pointers and values they need and touch no widget; their completions touch the view only
 * after the alive_ token shows that it still exists. busy_ counts work in flight and holds back
 * the filled state, while edits_ tells a finished read or save whether the user changed something
 * meanwhile.
 */
#include "application/Objects/Account/AccountView.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "core/Foundation/AsyncComplete.hpp"
#include "application/Helpers/TabUIHelper.hpp"
#include "services/Mixin/IExploration.hpp"
#include "application/Objects/Account/AccountPages.hpp"
#include "application/Objects/Account/PrivilegePages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Model/MetaAccount.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/notebook.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaAccount;
using Verdane::MetaModel::MetaRole;
using Verdane::MetaModel::MetaUser;

AccountView::AccountView(Contracts::Ide::IApplication* application, Kind kind) : Worksheet(application), kind_(kind) {
    const bool role = kind == Kind::role;
    auto builder = Widgets::tool_builder(role ? "/app/ui/Objects/Role/role.ui" : "/app/ui/Objects/User/user.ui");
    auto* root = builder->get_widget<Gtk::Box>(role ? "role_view" : "user_view");
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    button_save_ = builder->get_widget<Gtk::Button>("button_save");
    book_ = builder->get_widget<Gtk::Notebook>("book_main");
    append(*root);

    toolbar_->set_style(Widgets::Toolbar::preferred_style(get_setting()));

    if (role)
        information_ = Gtk::make_managed<RoleInformationMariaDB>();
    else
        information_ = Gtk::make_managed<UserInformationMariaDB>();
    if (role) {
        relation_ = Gtk::make_managed<RoleRelationMariaDB>();
        global_ = Gtk::make_managed<RoleGlobalPrivilegeMariaDB>();
        databases_ = Gtk::make_managed<RoleDatabasePrivilegeMariaDB>();
        entities_ = Gtk::make_managed<RoleEntityPrivilegeMariaDB>();
    } else {
        relation_ = Gtk::make_managed<UserRelationMariaDB>();
        global_ = Gtk::make_managed<UserGlobalPrivilegeMariaDB>();
        databases_ = Gtk::make_managed<UserDatabasePrivilegeMariaDB>();
        entities_ = Gtk::make_managed<UserEntityPrivilegeMariaDB>();
    }
    // One read of the database list for both privilege tabs.
    entities_->follow(*databases_);
    // The preview's source view is made when its tab first shows: most editors are closed unseen.
    preview_ = Gtk::make_managed<PreviewPage>(get_editor_setting(), true);
    // The notebook page and the tabs_ entry are added together, so a page number from the notebook
    // is also an index into tabs_. The switch handler, attach() and fill_tab() rely on that match,
    // and the preview has to stay last because several places find it as the page numbered
    // get_n_pages() - 1.
    const auto add = [this](WorkPage* page, const std::string& title, const char* icon) {
        auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        holder->set_hexpand(true);
        holder->set_vexpand(true);
        Helpers::TabUIHelper::insert_page(*book_, *holder, title, icon);
        tabs_.push_back({holder, page});
    };
    add(information_, role ? _("Role") : _("User"), "user-info-symbolic");
    add(relation_, _("Relation"), "system-users-symbolic");
    add(global_, _("Global"), "security-high-symbolic");
    add(databases_, _("Database"), "security-medium-symbolic");
    add(entities_, _("Entity"), "security-low-symbolic");
    add(preview_, _("SQL Preview"), "tavrin-file-sql");
    // The preview is not connected here: it holds no part of the account, so nothing in it counts
    // as an edit.
    information_->signal_changed().connect(sigc::mem_fun(*this, &AccountView::page_changed));
    for (auto* page : account_pages()) page->signal_changed().connect(sigc::mem_fun(*this, &AccountView::page_changed));
    // A tab makes its widgets when it first shows; to spare a switch that work, the tabs after
    // the first are made ahead in the background, once the editor is filled and drawn.
    information_->signal_filled().connect(sigc::mem_fun(*this, &AccountView::fill_tabs));
    for (auto* page : account_pages()) page->signal_filled().connect(sigc::mem_fun(*this, &AccountView::fill_tabs));
    // The first page is attached and marked by hand before the switch handler below is connected.
    // fill_tab() has no branch for this page, so there is no later step that would make its
    // content.
    attach(0);
    tabs_[0].filled = true;
    book_->set_current_page(0);
    // Opening the last tab builds the statements again from what the pages hold at that moment.
    // fill_tab() goes first, so the preview page is in its holder before its text arrives.
    book_->signal_switch_page().connect([this](Gtk::Widget*, guint n) {
        fill_tab(static_cast<int>(n));
        if (static_cast<int>(n) == book_->get_n_pages() - 1) update_preview();
    });

    dirty_watch_ = follow_dirty([this](bool dirty) { button_save_->set_sensitive(dirty); });
    set_icon_name(role ? "tavrin-object-role" : "tavrin-object-user");
}

AccountView::~AccountView() {
    // The tick callback carries a bare pointer to this view, so it has to go before the view does.
    // Completions still pending carry a weak copy of alive_ instead; the reset below makes each of
    // them find it expired.
    if (fill_tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), fill_tick_);
    dirty_watch_.disconnect();
    alive_.reset();
    // Pages never shown have no parent to take them down.
    for (auto& tab : tabs_)
        if (!tab.page->get_parent()) delete tab.page;
}

// Numbers outside tabs_ are ignored, and a page that already has a parent is left where it is, so
// repeated calls are harmless.
void AccountView::attach(int n) {
    if (n < 0 || n >= static_cast<int>(tabs_.size())) return;
    auto& tab = tabs_[static_cast<std::size_t>(n)];
    if (!tab.page->get_parent()) tab.holder->append(*tab.page);
}

// Works once for each tab and can run for a tab that is not showing. `n` must be a valid index
// into tabs_. The pages are told apart by pointer, which is also what makes the cast to
// LevelPrivilegePage correct.
void AccountView::fill_tab(int n) {
    attach(n);
    auto& tab = tabs_[static_cast<std::size_t>(n)];
    if (tab.filled) return;
    // Set before the content is made, so a call that comes back here for the same tab returns at
    // once.
    tab.filled = true;
    // The pages make their widgets when first shown; a tab filled ahead is not shown.
    if (tab.page == relation_)
        relation_->fill();
    else if (tab.page == global_)
        global_->fill();
    else if (tab.page == databases_ || tab.page == entities_)
        static_cast<LevelPrivilegePage*>(tab.page)->fill();
    else if (tab.page == preview_)
        preview_->get_editor();
}

// Events call this freely: it returns at once while a tick is already running, when no tab is
// waiting, or when the editor is not filled yet. The completion that meets the last condition is
// the one that starts the tick.
void AccountView::fill_tabs() {
    const auto waiting = std::any_of(tabs_.begin(), tabs_.end(), [](const Tab& tab) { return !tab.filled; });
    if (!supported_ || fill_tick_ || !waiting || !get_filled()) return;
    // Tabs join once the frames that draw the editor filled are done: what the reads bring and
    // the first tab's own groups come first. Then a frame takes tabs while they cost little, at
    // least one a frame: styling and measuring all of them in one frame stalled the loop, one a
    // frame left frames with little to do. No frame is watched before the editor is filled: one
    // whose reads never come back runs no tick.
    filled_frames_ = 0;
    // fill_tick_ is nonzero exactly while the callback is installed. Both paths that return
    // G_SOURCE_REMOVE clear it first; otherwise the destructor would remove a callback that is
    // already gone, and fill_tabs() would never start another.
    fill_tick_ = gtk_widget_add_tick_callback(
        GTK_WIDGET(gobj()), Helpers::guarded<([](GtkWidget*, GdkFrameClock*, gpointer view) -> gboolean {
            auto* self = static_cast<AccountView*>(view);
            if (!self->get_filled()) {
                // A new read began (a load): the next filled event starts over.
                self->fill_tick_ = 0;
                return G_SOURCE_REMOVE;
            }
            // With settle_frames at 2, the first two ticks only count and the third starts making
            // tabs. Later ticks pass straight through, since the count keeps rising.
            if (++self->filled_frames_ <= settle_frames) return G_SOURCE_CONTINUE;
            const gint64 end = g_get_monotonic_time() + fill_turn_us;
            bool one = false;
            for (std::size_t n = 0; n < self->tabs_.size(); ++n) {
                if (self->tabs_[n].filled) continue;
                // The clock is asked only after this frame has made a tab, so even a slow tab gets
                // its turn. If each took 1500 us, tabs would start at 0, 1500 and 3000 us; at 4500
                // us the limit of 4000 is past and the fourth waits for the next frame.
                if (one && g_get_monotonic_time() >= end) return G_SOURCE_CONTINUE;
                self->fill_tab(static_cast<int>(n));
                one = true;
            }
            self->fill_tick_ = 0;
            return G_SOURCE_REMOVE;
        })>,
        this, nullptr);
}

// Previews and saves raise busy_ as reads do, so either makes this false for a while and ends a
// running fill tick; their completions call fill_tabs() to start it again. An unsupported server
// counts as filled once nothing is in flight, because its pages are given nothing to read.
bool AccountView::get_filled() const {
    if (get_busy()) return false;
    if (!supported_) return true;
    // The cast gives null in a role editor, which therefore has no plugin list to wait for.
    if (auto* user = dynamic_cast<UserInformationMariaDB*>(information_))
        if (!user->get_plugins_loaded()) return false;
    return privileges_read_ && relation_->get_filled() && databases_->get_databases_loaded() &&
           entities_->get_databases_loaded() && entities_->get_tables_loaded();
}

// The flags in tabs_ say only that fill_tab() has run, so the privilege pages are asked as well
// whether their content is complete.
bool AccountView::get_tabs_made() const {
    if (!get_filled()) return false;
    if (!supported_) return true;
    for (const auto& tab : tabs_)
        if (!tab.filled) return false;
    return global_->get_switches().get_built() && databases_->get_filled() && entities_->get_filled();
}

// Holds only the name and where it belongs; a read or the pages supply the rest. kind_ fixes the
// concrete type, and the static casts in start_load() and build() depend on it.
AccountView::MetaAccountPtr AccountView::make_account(const std::string& name) const {
    if (kind_ == Kind::role) return std::make_shared<MetaRole>(get_database(), get_schema(), name);
    return std::make_shared<MetaUser>(get_database(), get_schema(), name);
}

// A null result, also given without a connection, tells update_preview() and read_privileges()
// that there is nothing to ask.
std::shared_ptr<IAccountActions> AccountView::make_actions(const AccountConnectionPtr& connection) const {
    if (!supported_ || !connection) return nullptr;
    std::shared_ptr<IAccountActions> actions;
    if (kind_ == Kind::role)
        actions = std::make_shared<RoleActionsMariaDB>();
    else
        actions = std::make_shared<UserActionsMariaDB>();
    actions->initialize(connection, get_database(), get_schema(), nullptr);
    return actions;
}

// Static because it runs on workers, where the view may not be touched. The groups keep the order
// in which save() executes them: the account itself, then its relations, then its privileges, so
// later statements can build on what earlier ones set up.
Statements AccountView::build(IAccountActions& actions, const MetaAccountPtr& loaded, const MetaAccountPtr& wanted) {
    Statements out;
    const auto add = [&out](Statements more) {
        for (auto& statement : more) out.push_back(std::move(statement));
    };
    // The kind of the actions decides how both accounts are cast, so all three arguments must be
    // of one kind. Actions of neither kind give an empty list.
    if (auto* roles = dynamic_cast<IRoleActions*>(&actions)) {
        auto old_role = std::static_pointer_cast<MetaRole>(loaded), new_role = std::static_pointer_cast<MetaRole>(wanted);
        add(roles->build_roleinfo_sql(old_role, new_role));
        add(roles->build_relation_sql(old_role, new_role));
        add(roles->build_privilege_sql(old_role, new_role));
    } else if (auto* users = dynamic_cast<IUserActions*>(&actions)) {
        auto old_user = std::static_pointer_cast<MetaUser>(loaded), new_user = std::static_pointer_cast<MetaUser>(wanted);
        add(users->build_userinfo_sql(old_user, new_user));
        add(users->build_relation_sql(old_user, new_user));
        add(users->build_privilege_sql(old_user, new_user));
    }
    return out;
}

void AccountView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                             const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    if (!connection) return;
    const auto server = connection->get_server();
    supported_ = server && Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::mariadb);
    loaded_name_ = object;
    account_ = make_account(object);
    if (!supported_) {
        // Nothing to edit for this server: the preview alone, empty.
        for (std::size_t n = 0; n + 1 < tabs_.size(); ++n) tabs_[n].holder->set_visible(false);
        // Reaching the last page runs the switch handler, which attaches the preview and calls
        // update_preview(). make_actions() returns null there because supported_ is false, so the
        // text is set empty.
        book_->set_current_page(book_->get_n_pages() - 1);
        return;
    }
    information_->initialize(connection, database, schema, nullptr);
    for (auto* page : account_pages()) page->initialize(connection, database, schema, nullptr);
    // Each read raises busy_ by itself, so the editor counts as filled only after both are back.
    // An empty name means a new account: there is nothing to read, and account_ stays the blank
    // one made above for the pages to be compared with.
    read_privileges();
    if (!object.empty()) start_load(nullptr);
    set_dirty(false);
}

void AccountView::load(Verdane::AsyncCallback callback) {
    // is_new() goes by loaded_name_, which the first successful save sets; from then on a load
    // does read the server.
    if (is_new() || !supported_) {
        Worksheet::load(std::move(callback));
        return;
    }
    start_load(std::move(callback));
}

void AccountView::load_finish(const Verdane::AsyncResultPtr& result) { Worksheet::load_finish(result); }

// The worker fills a separate object, so account_ remains usable for previews and saves while the
// read runs, and stays as it was if the read fails.
void AccountView::start_load(Verdane::AsyncCallback callback) {
    auto connection = get_connection();
    if (!connection) return;
    ++busy_;
    auto fresh = make_account(loaded_name_);
    const bool role = kind_ == Kind::role;
    // Remembered to notice edits made during the read. If edits_ is 4 now and 5 at completion, the
    // user changed something: the pages keep their edits and the dirty mark stays on.
    const unsigned edits = edits_;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<MetaAccountPtr>(
        nullptr,
        [connection, fresh, role]() -> MetaAccountPtr {
            if (role)
                connection->adapter()->fill_meta_role(std::static_pointer_cast<MetaRole>(fresh));
            else
                connection->adapter()->fill_meta_user(std::static_pointer_cast<MetaUser>(fresh));
            return fresh;
        },
        [this, alive, callback, edits](const Verdane::AsyncResultPtr& result) {
            // Has to come before anything else: once the token has expired, `this` points to a
            // destroyed view.
            if (alive.expired()) return;
            --busy_;
            try {
                // value() throws what the worker threw, so account_ is replaced only after a
                // complete read.
                account_ = result->value<MetaAccountPtr>();
                // Fields and switches the user changed while the account was read keep their
                // state; without such edits the pages show the account as read.
                const bool edited = edits != edits_;
                // Must precede the loads below, since a page that still remembers edits keeps them
                // over the values read.
                if (!edited) forget_edits();
                information_->load(account_);
                for (auto* page : account_pages()) page->load(account_);
                set_dirty(edited);
                if (book_->get_current_page() == book_->get_n_pages() - 1) update_preview();
                report_load({});
            } catch (const std::exception& e) {
                report_load(Tools::format_text(_("Failed to dump schema: %s"), e.what()));
            }
            signal_loaded_.emit();
            fill_tabs();
            // The callback gets a plain result in either case; a failure has already gone through
            // report_load().
            if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
        });
}

// Reads the pages' widgets, so it belongs on the main loop: callers take its result before they
// start a worker. The object starts under the loaded name, and each page then writes its own part
// into it.
AccountView::MetaAccountPtr AccountView::make() const {
    auto wanted = make_account(loaded_name_);
    if (!supported_) return wanted;
    information_->save(wanted);
    for (auto* page : account_pages()) page->save(wanted);
    return wanted;
}

void AccountView::forget_edits() {
    information_->forget_edits();
    relation_->forget_edits();
    global_->forget_edits();
    databases_->forget_edits();
    entities_->forget_edits();
}

// The information page is not in this list; callers that need it deal with it separately, ahead of
// these.
std::vector<WorkPage*> AccountView::account_pages() const { return {relation_, global_, databases_, entities_}; }

void AccountView::read_privileges() {
    auto actions = make_actions(get_connection());
    if (!actions) return;
    ++busy_;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<PrivilegeMap>(
        nullptr, [actions] { return actions->load_supported_privileges(); },
        [this, alive](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            --busy_;
            // Set before the result is looked at, so a failed read counts too. Otherwise
            // get_filled() would stay false and the later tabs would never be made ahead.
            privileges_read_ = true;
            try {
                const auto privileges = result->value<PrivilegeMap>();
                // Pages that do not implement IPrivilegeSupport are passed over.
                for (auto* page : account_pages())
                    if (auto* support = dynamic_cast<IPrivilegeSupport*>(page)) support->support(privileges);
            } catch (const std::exception& e) {
                // The pages keep what they load without switches of their own.
                Dialogs::MessageBox::error(this, e.what());
            }
            fill_tabs();
        });
}

// A counter rather than a flag: a read or save that began when the editor was already dirty can
// still tell that another edit came after its start.
void AccountView::page_changed() {
    ++edits_;
    set_dirty(true);
    signal_changed().emit();
}

void AccountView::update_preview() {
    auto connection = get_connection();
    auto actions = make_actions(connection);
    if (!actions) {
        preview_->update("");
        return;
    }
    ++busy_;
    // Only the latest request may write the preview. If requests 1 and 2 are both in flight, the
    // result of 1 finds preview_serial_ at 2 and is dropped, whichever comes back first.
    const unsigned serial = ++preview_serial_;
    // Both objects are taken here, before the worker starts. Loads and saves replace account_ with
    // another object instead of writing into it, so the worker's pair stays consistent.
    auto loaded = account_, wanted = make();
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::string>(
        nullptr, [actions, loaded, wanted] { return preview_text(build(*actions, loaded, wanted)); },
        [this, alive, serial](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            // Lowered before the serial check, because a dropped preview must give back its count
            // as well.
            --busy_;
            if (serial != preview_serial_) return; // a newer preview is on its way
            try {
                preview_->update(result->value<std::string>());
            } catch (const std::exception& e) {
                // What stops a save is said where the statements would be.
                std::string text = "-- ";
                // Each line of the message is kept an SQL comment: "a\nb" becomes "-- a\n-- b" and
                // then gets a final line end.
                for (char c : std::string(e.what())) text += c == '\n' ? std::string("\n-- ") : std::string(1, c);
                preview_->update(text + "\n");
            }
            signal_previewed_.emit();
            fill_tabs();
        });
}

// Refusals found before the worker starts reach the caller through the callback as an error
// result, the same way as a failure on the server, so the caller needs only one path for both.
void AccountView::save(Verdane::AsyncCallback callback) {
    auto connection = get_connection();
    if (!connection || !supported_) {
        Verdane::Async::complete(std::move(callback), {},
                             std::make_exception_ptr(Error("Designer", -1, _("The worksheet has no connection."))));
        return;
    }
    // Only the user editor has this check; for a role the cast gives null and the save goes on.
    if (auto* user = dynamic_cast<UserInformationMariaDB*>(information_)) {
        const std::string problem = user->problem();
        if (!problem.empty()) {
            // Said on the page's row; the save stops before anything runs.
            book_->set_current_page(0);
            if (user->get_mismatch()) user->get_confirm_entry().grab_focus();
            set_message(problem);
            Verdane::Async::complete(std::move(callback), {},
                                     std::make_exception_ptr(Error("Designer", not_saved, problem)));
            return;
        }
    }
    ++busy_;
    auto loaded = account_, wanted = make();
    const bool role = kind_ == Kind::role;
    const std::string database = get_database(), schema = get_schema();
    // Edits made after this point are not in `wanted`; the completion compares the counter to find
    // out about them.
    const unsigned edits = edits_;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<bool>(
        nullptr,
        [connection, loaded, wanted, role, database, schema] {
            // DDL commits by itself and the user may hold a transaction on the worksheet's session.
            auto session = Mixin::IExploration::ddl_session(connection);
            // The session is closed on both paths, and the exception is passed on so that the
            // result carries it. Since account statements commit by themselves in MariaDB, there
            // is nothing to roll back: if the second of three fails, the first stays in effect and
            // the third is not run.
            try {
                // Made here instead of through make_actions(), which reads members of the view;
                // these actions are also bound to the second session.
                std::shared_ptr<IAccountActions> actions;
                if (role)
                    actions = std::make_shared<RoleActionsMariaDB>();
                else
                    actions = std::make_shared<UserActionsMariaDB>();
                actions->initialize(session, database, schema, nullptr);
                // build() finishes the whole list before the first statement is executed, so an
                // error while building leaves the server unchanged.
                for (const auto& statement : build(*actions, loaded, wanted)) session->execute_no_query(statement);
                session->close();
                return true;
            } catch (...) {
                session->close();
                throw;
            }
        },
        [this, alive, callback, wanted, edits, role](const Verdane::AsyncResultPtr& result) {
            if (!alive.expired()) {
                --busy_;
                bool saved = true;
                try {
                    result->value<bool>();
                } catch (...) {
                    saved = false;
                }
                // A failure is the caller's to tell (the save action's one alert): said here
                // too, the user met it twice.
                if (saved) {
                    // The next comparison starts from what was just written. For a new account
                    // saved as "reader", loaded_name_ goes from "" to "reader": is_new() turns
                    // false, and later loads ask for that name.
                    account_ = wanted;
                    loaded_name_ = wanted->get_name();
                    if (role)
                        set_title(wanted->get_name());
                    else
                        set_object(wanted->get_name());
                    set_message("");
                    // With edits made during the save, the pages are ahead of the server, so they
                    // keep those edits and the editor stays dirty for another save.
                    if (edits == edits_) {
                        // The pages hold what the server has now: a later read shows it whole.
                        forget_edits();
                        set_dirty(false);
                    }
                    signal_changed().emit();
                    if (book_->get_current_page() == book_->get_n_pages() - 1) update_preview();
                }
                // Needed after a failed save too, because the raised busy_ may have ended a
                // running fill tick.
                fill_tabs();
            }
            // Outside the lifetime check, so the caller hears the outcome even when the editor was
            // closed during the save.
            if (callback) callback(result);
        });
}

// Throws the failure that the result carries; a null result passes without one.
void AccountView::save_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

RoleView::RoleView(Contracts::Ide::IApplication* application) : AccountView(application, Kind::role) {}

// The cast holds because the constructor makes a RoleInformationMariaDB whenever the kind is role,
// and RoleView passes that kind.
RoleInformationMariaDB& RoleView::get_role_information() const {
    return static_cast<RoleInformationMariaDB&>(get_information());
}

UserView::UserView(Contracts::Ide::IApplication* application) : AccountView(application, Kind::user) {}

// Relies in the same way on Kind::user, for which the constructor makes a UserInformationMariaDB.
UserInformationMariaDB& UserView::get_user_information() const {
    return static_cast<UserInformationMariaDB&>(get_information());
}

} // namespace Tavrin::Objects
