#pragma once

#include "application/Objects/Account/AccountActions.hpp"
#include "application/Objects/WorkPage.hpp"

#include <functional>
#include <glibmm/ustring.h>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _AdwPreferencesPage AdwPreferencesPage;
typedef struct _AdwExpanderRow AdwExpanderRow;

namespace Tavrin::Objects::PageRows { class NameChoice; }

namespace Tavrin::Objects {

// The "Relation" tab: the roles ("Member of roles") and, on a role's page, the user accounts
// ("Role owned members"), each with a switch and "With admin option". The lists are read on a
// worker; each expander, once opened, shows the names that match its find entry, a slice at a
// time, so a server with thousands of accounts costs no more than a few rows, and a list never
// opened none. A save writes what the switches say and keeps the loaded memberships that no list
// holds (a role holding the role).
class AccountRelationPage : public WorkPage {
public:
    ~AccountRelationPage() override;
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;
    // Memberships the user turned keep their state through a load until this.
    void forget_edits();
    // Makes the page's widgets now, shown or not (a tab filled ahead).
    void fill() { build_widgets(); }

    // The lists are in and their rows shown.
    bool get_filled() const { return filled_ && get_shown(); }
    // Shows the names of one list holding `text` (any case).
    void find(bool group, const std::string& text);
    // The row, switch and admin box shown for `name` (group rows: roles; member rows: users).
    GtkWidget* find_row(bool group, const std::string& name) const;
    GtkWidget* find_switch(bool group, const std::string& name) const;
    GtkWidget* find_admin(bool group, const std::string& name) const;
    // How many rows of a list are shown; every row due has joined. No row is due before a list is
    // first opened or searched: a closed list (or a hidden tab) makes no rows. An open list makes
    // a step of rows, and a step more whenever its end comes near the view.
    std::size_t shown(bool group) const;
    bool get_shown() const { return lists_[0].joined() && lists_[1].joined(); }
    // The lists' expanders (made first if the page has not shown yet).
    AdwExpanderRow* get_groups() const {
        const_cast<AccountRelationPage*>(this)->build_widgets();
        return expander_role_groups_;
    }
    AdwExpanderRow* get_members() const {
        const_cast<AccountRelationPage*>(this)->build_widgets();
        return expander_role_members_;
    }

    // Rows shown at most per list; the find entry narrows longer ones.
    static constexpr std::size_t slice = 100;
    // Rows a list makes at first and each time its end nears the view.
    static constexpr std::size_t step = 25;

protected:
    explicit AccountRelationPage(bool role);

private:
    struct Entry {
        std::string name;
        bool on = false;
        bool admin = false;
        bool edited = false; // turned by the user: a load leaves it
    };
    struct Row {
        std::size_t entry = 0;
        GtkWidget* row = nullptr;
        GtkWidget* toggle = nullptr;
        GtkWidget* admin = nullptr;
    };
    struct List {
        bool group = false;
        AdwExpanderRow* expander = nullptr;
        GtkWidget* search = nullptr;
        GtkWidget* more = nullptr;
        std::vector<Entry> entries;
        std::vector<Row> rows;
        std::vector<std::size_t> pending; // entries still to get a row
        std::size_t matching = 0;         // entries the filter lets through
        std::string filter;
        bool wanted = false; // opened or searched: rows from now on
        std::size_t limit = 0; // rows due so far (a step more as the list is scrolled)
        bool joined() const { return pending.empty() || rows.size() >= limit; }
    };
    // Makes the page's widgets, once.
    void build_widgets();
    void show(List& list);
    // The list is opened: it gets its rows from now on.
    void want_rows(List& list);
    // The entries due a row (at most a slice); `matching` counts all that the filter lets through.
    std::vector<std::size_t> due(const List& list, std::size_t& matching) const;
    // Shows the entries' states on the rows there, or the list afresh when other names are due.
    void refresh(List& list);
    void add_rows(List& list);
    // The rows due join a step of one list at a time, the next step in a later turn (the next
    // frame while the page shows).
    void join_rows();
    void join_step();
    // The view scrolled or grew: a list whose last row nears it gets a step more (in an idle).
    void follow_view();
    void take_loaded(List& list);
    bool own(const List& list, const Entry& entry) const;
    // The key of `entry` for the account named `name`.
    std::string key_of(const List& list, const Entry& entry, const std::string& name) const;
    const Row* row_of(bool group, const std::string& name) const;
    void edited(Entry& entry);

    bool role_;
    AdwExpanderRow* expander_role_groups_ = nullptr;
    AdwExpanderRow* expander_role_members_ = nullptr;
    List lists_[2]; // roles, users
    bool filled_ = false;
    GtkWidget* scroller_ = nullptr; // the page's scrolled window
    bool following_ = false;        // a look at the view is due
    bool joining_ = false;          // a step of rows is due
    guint tick_ = 0;
    int quiet_ = 0;
    std::string name_;                          // the account as loaded ("" while new)
    std::map<std::string, std::string> loaded_; // its memberships as loaded
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class RoleRelationMariaDB : public AccountRelationPage {
public:
    RoleRelationMariaDB() : AccountRelationPage(true) {}
};

// No "Role owned members": a user account is granted to no one.
class UserRelationMariaDB : public AccountRelationPage {
public:
    UserRelationMariaDB() : AccountRelationPage(false) {}
};

// The switches of one privilege text: "All privileges" and one per privilege. Items of the
// loaded text without a switch are kept by a save, and GRANT OPTION stays free beside "All
// privileges" (it is no part of it). A switch the user turned keeps its state through a later
// load or build (a read finishing after the user's edit), until forget_edits().
// The states live here, apart from any widget: loads, saves and select_all() need none. The
// widgets come once a page gives their containers (attach()); the privilege rows once their
// container shows (an expander: once it is opened), or when a switch is asked for: the editor's
// hidden tabs and closed groups make none.
class PrivilegeSwitches {
public:
    explicit PrivilegeSwitches(std::function<void()> changed);
    ~PrivilegeSwitches();
    PrivilegeSwitches(const PrivilegeSwitches&) = delete;
    PrivilegeSwitches& operator=(const PrivilegeSwitches&) = delete;

    // Places "All privileges" into `all_row_container` and the privilege rows into `container`
    // (an AdwPreferencesGroup or AdwExpanderRow); once.
    void attach(GtkWidget* all_row_container, GtkWidget* container);
    // Called when a widget is asked for before attach(): the owner makes its widgets then.
    void set_maker(std::function<void()> maker) { maker_ = std::move(maker); }

    // One switch per name, in the given order; the loaded text is shown again on them.
    void build(const std::vector<std::string>& names);
    // The rows of the last build are there (made now if they were waiting).
    bool get_built() const { return !waiting_; }
    // Makes the rows now, and those of every later build at once, whether their container shows
    // or not (a tab filled ahead).
    void fill();
    void load(const std::string& text);
    // "ALL PRIVILEGES" or the names on, joined by ", ", then the carried items; "" for none.
    std::string save() const;
    bool get_dirty() const { return dirty_; }
    void clear_dirty() { dirty_ = false; }
    // The user turned a switch since the last forget_edits().
    bool get_edited() const { return !edited_.empty(); }
    // Loads show the loaded text on every switch again.
    void forget_edits() { edited_.clear(); }
    // Turns every privilege switch on or off (a group's selection switch).
    void select_all(bool on);

    // "All privileges"' switch (the widgets are made first when they wait).
    GtkWidget* get_all() const;
    // The switch of `name` (the rows are made first when they wait).
    GtkWidget* find(const std::string& name) const;
    std::size_t size() const { return names_.size(); }

private:
    // The widgets, made by the owner when they are not attached yet.
    void want_widgets() const;
    // Makes the rows the last build asked for, if they wait.
    void make_rows();
    // The container shows (and, an expander, is open): rows from now on.
    void container_shown();
    GtkWidget* make_row(GtkWidget* container, const std::string& title, const std::string& name, GtkWidget*& toggle);
    void show_loaded();
    // Puts the states on the switches made and sets the rows' sensitivity.
    void show_states();
    // The user turned `source`.
    void toggled(GtkWidget* source);
    bool on(const std::string& name) const;
    bool edited(const std::string& name) const { return edited_.count(name) > 0; }
    static std::vector<std::string> items(const std::string& text);

    GtkWidget* container_ = nullptr;
    GtkWidget* all_ = nullptr;
    std::vector<GtkWidget*> rows_;
    std::vector<GtkWidget*> switches_;
    std::vector<std::string> titles_; // as the server writes them
    std::vector<std::string> names_;  // upper case
    std::map<std::string, bool> states_; // per upper-case name and "ALL PRIVILEGES": what a switch shows
    std::vector<std::string> loaded_;
    std::set<std::string> edited_; // names of the switches the user turned
    std::function<void()> changed_;
    std::function<void()> maker_;
    bool waiting_ = false; // the rows do not show the last build yet
    bool shown_ = false;   // the container has shown: builds make their rows at once
    bool dirty_ = false;
    int quiet_ = 0;
};

// The "Global" tab: the privileges on "*.*" ("USAGE" for none).
class GlobalPrivilegePage : public WorkPage, public IPrivilegeSupport {
public:
    GlobalPrivilegePage();
    ~GlobalPrivilegePage() override;
    void support(const PrivilegeMap& privileges) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;
    PrivilegeSwitches& get_switches() const { return *switches_; }
    // Loads show the loaded account on every switch again.
    void forget_edits() { switches_->forget_edits(); }
    // Makes the page's widgets and its switches' rows now, shown or not (a tab filled ahead).
    void fill();

private:
    // Makes the page's widgets, once (when it first shows or a switch is asked for).
    void build_widgets();

    bool built_ = false;
    std::unique_ptr<PrivilegeSwitches> switches_;
};

class RoleGlobalPrivilegeMariaDB : public GlobalPrivilegePage {};
class UserGlobalPrivilegeMariaDB : public GlobalPrivilegePage {};

// One database or table on the "Database" and "Entity" tabs: a preferences group titled with
// it, "All privileges", and the privilege list with a switch that selects them all. The widgets
// are made when first asked for (the page shows, or one of them is wanted).
class PrivilegeGroup {
public:
    PrivilegeGroup(bool table, const std::string& title, const std::string& level, std::function<void()> changed);
    ~PrivilegeGroup();
    GtkWidget* widget() const {
        const_cast<PrivilegeGroup*>(this)->make_widgets();
        return group_;
    }
    bool get_made() const { return group_ != nullptr; }
    const std::string& get_level() const { return level_; }
    PrivilegeSwitches& get_switches() { return *switches_; }
    GtkWidget* get_selection() const {
        const_cast<PrivilegeGroup*>(this)->make_widgets();
        return selection_;
    }
    GtkWidget* get_expander() const {
        const_cast<PrivilegeGroup*>(this)->make_widgets();
        return expander_;
    }
    // Added by the user or holding a switch the user turned.
    bool get_edited() const { return added_ || switches_->get_edited(); }
    void set_added(bool added) { added_ = added; }
    void forget_edits() {
        added_ = false;
        switches_->forget_edits();
    }

private:
    void make_widgets();

    bool table_;
    std::string title_;
    GtkWidget* group_ = nullptr;
    GtkWidget* expander_ = nullptr;
    GtkWidget* selection_ = nullptr;
    std::string level_;
    bool added_ = false;
    std::unique_ptr<PrivilegeSwitches> switches_;
};

// The "Database" (table = false) and "Entity" tabs: one group per level the account holds
// rights on, and one more per database or table added from the lists. A level's key is its
// quoted form: a database level names the chosen database only ("_" and "%" written as
// themselves), a table level its database and table. Groups the user added or changed stay
// through a load (a read finishing after the edit), until forget_edits(). The groups and the
// lists read are kept apart from the widgets, made when the tab first shows (or one is asked for).
class LevelPrivilegePage : public WorkPage, public IPrivilegeSupport {
public:
    ~LevelPrivilegePage() override;
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void support(const PrivilegeMap& privileges) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;
    bool get_dirty() const override;
    void forget_edits();
    // This page's database list comes from `leader`'s read (one query for both); call before
    // initialize.
    void follow(LevelPrivilegePage& leader);

    // Adds a group for the chosen database (and table); nothing without a choice.
    void add_chosen();
    // Adds the group of `level` unless it is there; returns it.
    PrivilegeGroup& add_group(const std::string& level, const std::string& text);
    const std::vector<std::unique_ptr<PrivilegeGroup>>& get_groups() const { return groups_; }
    // Searching drop-downs: a server's thousands of tables make no widget each.
    PageRows::NameChoice& get_database_choice() const {
        const_cast<LevelPrivilegePage*>(this)->build_widgets();
        return *databases_;
    }
    // Null on the "Database" tab.
    PageRows::NameChoice* get_table_choice() const {
        const_cast<LevelPrivilegePage*>(this)->build_widgets();
        return tables_;
    }
    // The table list holds the tables of the chosen database.
    bool get_tables_loaded() const { return tables_loaded_; }
    bool get_databases_loaded() const { return databases_loaded_; }
    // Makes the page's widgets now, shown or not (a tab filled ahead).
    void fill() { build_widgets(); }
    // The widgets are made and their lists read and wholly in.
    bool get_filled() const;

protected:
    explicit LevelPrivilegePage(bool table);

private:
    // Makes the page's widgets, once.
    void build_widgets();
    void take_databases(const std::vector<Glib::ustring>& names);
    void take_tables(std::vector<Glib::ustring> names);
    // Reads the tables of `database` (none for "").
    void fill_tables(const std::string& database);
    std::vector<std::string> offered() const;

    bool table_;
    AdwPreferencesPage* page_ = nullptr;
    PageRows::NameChoice* databases_ = nullptr;
    PageRows::NameChoice* tables_ = nullptr;
    int choosing_ = 0; // the database list put in: no table fill of its own
    std::vector<Glib::ustring> database_names_, table_names_;
    std::string chosen_; // the database chosen
    PrivilegeMap privileges_;
    std::vector<std::unique_ptr<PrivilegeGroup>> groups_;
    bool databases_loaded_ = false;
    bool tables_loaded_ = false;
    unsigned table_serial_ = 0;
    std::string tables_of_; // the database of the last table read
    LevelPrivilegePage* leader_ = nullptr;
    std::vector<LevelPrivilegePage*> followers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class RoleDatabasePrivilegeMariaDB : public LevelPrivilegePage {
public:
    RoleDatabasePrivilegeMariaDB() : LevelPrivilegePage(false) {}
};
class UserDatabasePrivilegeMariaDB : public LevelPrivilegePage {
public:
    UserDatabasePrivilegeMariaDB() : LevelPrivilegePage(false) {}
};
class RoleEntityPrivilegeMariaDB : public LevelPrivilegePage {
public:
    RoleEntityPrivilegeMariaDB() : LevelPrivilegePage(true) {}
};
class UserEntityPrivilegeMariaDB : public LevelPrivilegePage {
public:
    UserEntityPrivilegeMariaDB() : LevelPrivilegePage(true) {}
};

// The title a group shows for a level: the database (its name when the pattern names one
// database only), and "." and the table for a table level.
std::string level_title(const std::string& level);

} // namespace Tavrin::Objects
