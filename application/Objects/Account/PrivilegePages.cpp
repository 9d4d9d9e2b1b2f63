/*
 * Shows and edits what a MariaDB account holds: the roles it has, the accounts that hold it when
 * it is a role, and its privileges at global, database and table level. States live in plain lists
 * and maps apart from the GTK switches, so a page can load and save before its widgets exist, and
 * widgets are made from those states when first needed. Names on offer arrive through initialize()
 * and support(), the account's own data through load(), in either order; a switch the user has
 * turned is marked as edited and survives a later arrival. save() then writes the states back into
 * the account's relation and privilege maps. The quiet_ and choosing_ counters keep changes made
 * by code from counting as the user's, and alive_ stops callbacks that come after a page is gone.
 */
#include "application/Objects/Account/PrivilegePages.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/Account/AccountText.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Widgets/RowLabel.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaAccount.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>

#include <adwaita.h>

#include <algorithm>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaAccount;
namespace Sql = Verdane::Helpers::Sql;

namespace {

// Goes through Glib::ustring so that letters outside ASCII are raised as well; privilege names and
// contexts are compared in this form.
std::string upper(const std::string& text) { return Glib::ustring(text).uppercase(); }

// A row whose title is shown as written (names may hold "<" or "&").
GtkWidget* plain_row(const std::string& title, const char* icon) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
    adw_action_row_set_icon_name(ADW_ACTION_ROW(row), icon);
    return row;
}

// A row of a long list of switches, laid out as an action row ("header" box: icon, title, then
// the controls) but without one: an action row's template and its wrapping title cost some
// milliseconds a row to make and measure, and a tab holds hundreds. The title is a row label,
// measured from font metrics, and the controls go straight into the header: a label shaped at
// each width the page is measured for and two boxes more a row were most of what a tab of
// switches cost to lay out. `controls` is the header, for the caller to append its controls to;
// activating the row activates `toggle`, once set with row_toggles().
GtkWidget* light_row(const std::string& title, const char* icon, GtkWidget*& controls) {
    GtkWidget* row = adw_preferences_row_new();
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    // A plain preferences row draws no title of its own: the label below is what is seen.
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
    // The property list is variadic and must end with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(header, "header");
    GtkWidget* image = gtk_image_new_from_icon_name(icon);
    gtk_widget_add_css_class(image, "icon");
    GtkWidget* label = Widgets::row_label_new();
    Widgets::row_label_set(label, nullptr, title);
    gtk_widget_add_css_class(label, "title");
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(header), image);
    gtk_box_append(GTK_BOX(header), label);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), header);
    controls = header;
    return row;
}

// Activating `row` (a click or Enter on it) activates `toggle`; call once `row` is in its list.
void row_toggles(GtkWidget* row, GtkWidget* toggle) {
    // The row keeps a plain pointer to the switch, which sits inside the row and so stays while
    // the row can be activated.
    g_object_set_data(G_OBJECT(row), "tavrin-toggle", toggle);
    // The parent is looked up rather than passed, because an expander row puts its rows into an
    // inner list box of its own.
    GtkWidget* list = gtk_widget_get_parent(row);
    // One handler per list serves all its rows.
    if (!GTK_IS_LIST_BOX(list) || g_object_get_data(G_OBJECT(list), "tavrin-toggles")) return;
    // Just a mark that the list has its handler; any value but null would do.
    g_object_set_data(G_OBJECT(list), "tavrin-toggles", list);
    // The switch is looked up on the activated row, so rows without one, such as the Find row, do
    // nothing. The handler holds no pointer to the page and need not be disconnected with it.
    g_signal_connect(list, "row-activated", G_CALLBACK(Helpers::guarded<([](GtkListBox*, GtkListBoxRow* activated, gpointer) {
                         if (auto* toggle = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(activated), "tavrin-toggle")))
                             gtk_widget_activate(toggle);
                     })>),
                     nullptr);
}

// A switch draws no text, so the label goes to assistive technology alone. The alignment keeps it
// at its natural size instead of stretched to the row.
GtkWidget* named_switch(const std::string& label) {
    GtkWidget* toggle = gtk_switch_new();
    gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(toggle, GTK_ALIGN_END);
    gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    return toggle;
}

} // namespace

// ---- relation pages

AccountRelationPage::AccountRelationPage(bool role) : role_(role) {
    // The first list is the roles this account holds, the second the accounts that hold this role.
    // The group flag decides which side of a relation key an entry stands on.
    for (int n = 0; n < 2; ++n) lists_[n].group = n == 0;
    // The widgets come when the page first shows (or one is asked for): the lists and their
    // states are kept apart from them, so loads and saves need none.
    signal_map().connect([this] { build_widgets(); });
}

// Runs at each map of the page and from find(); the first expander doubles as the mark that the
// widgets are there.
void AccountRelationPage::build_widgets() {
    if (expander_role_groups_) return;
    const bool role = role_;
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Account/relation_mariadb.ui");
    auto* root = builder->get_widget<Gtk::Widget>("page");
    root->set_hexpand(true);
    root->set_vexpand(true);
    append(*root);
    expander_role_groups_ = ADW_EXPANDER_ROW(builder->get_object("expander_role_groups")->gobj());
    expander_role_members_ = ADW_EXPANDER_ROW(builder->get_object("expander_role_members")->gobj());
    // A user account is granted to no one: the server refuses any such GRANT.
    if (!role) gtk_widget_set_visible(GTK_WIDGET(expander_role_members_), FALSE);
    for (int n = 0; n < 2; ++n) {
        List& list = lists_[n];
        list.expander = n == 0 ? expander_role_groups_ : expander_role_members_;
        GtkWidget* row = plain_row(_("Find"), "system-search-symbolic");
        list.search = gtk_search_entry_new();
        gtk_widget_set_valign(list.search, GTK_ALIGN_CENTER);
        const char* label = n == 0 ? _("Find roles") : _("Find accounts");
        gtk_accessible_update_property(GTK_ACCESSIBLE(list.search), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
        gtk_widget_set_tooltip_text(list.search, label);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), list.search);
        adw_expander_row_add_row(list.expander, row);
        // The callbacks take no captures: the page comes as user data and the list from the
        // widget. The pointer stays good because lists_ is a fixed array inside the page.
        g_object_set_data(G_OBJECT(list.search), "list", &list);
        g_signal_connect(list.search, "search-changed", G_CALLBACK(Helpers::guarded<([](GtkSearchEntry* entry, gpointer self) {
                             auto* list = static_cast<List*>(g_object_get_data(G_OBJECT(entry), "list"));
                             const std::string text = gtk_editable_get_text(GTK_EDITABLE(entry));
                             // The signal comes with a delay. After find() has set the same text
                             // it arrives with nothing new, and returning here spares building the
                             // rows a second time.
                             if (text == list->filter) return;
                             list->filter = text;
                             list->wanted = true;
                             static_cast<AccountRelationPage*>(self)->show(*list);
                         })>),
                         this);
        g_object_set_data(G_OBJECT(list.expander), "list", &list);
        g_signal_connect(list.expander, "notify::expanded", G_CALLBACK(Helpers::guarded<([](GObject* expander, GParamSpec*, gpointer self) {
                             auto* list = static_cast<List*>(g_object_get_data(expander, "list"));
                             static_cast<AccountRelationPage*>(self)->want_rows(*list);
                         })>),
                         this);
    }
    // Scrolling decides when more rows join, so the page has to know the scrolled window it was
    // built into.
    scroller_ = gtk_widget_get_ancestor(GTK_WIDGET(expander_role_groups_), GTK_TYPE_SCROLLED_WINDOW);
    if (scroller_) {
        GtkAdjustment* view = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_));
        // "value-changed" tells of scrolling, "changed" of a new content height or window size.
        // The second one follows the layout of rows just joined and so checks whether yet another
        // step is needed to fill the view.
        for (const char* signal : {"value-changed", "changed"})
            g_signal_connect_swapped(view, signal, G_CALLBACK(Helpers::guarded<([](gpointer self) {
                                         static_cast<AccountRelationPage*>(self)->follow_view();
                                     })>),
                                     this);
    }
}

// Adds the next step of rows to a list whose end is near the view. Signals that come before the
// idle callback has run are folded into that one run by following_.
void AccountRelationPage::follow_view() {
    // Called while the page is laid out: the rows join later.
    if (following_) return;
    following_ = true;
    // The idle callback cannot be taken back, so it carries a weak token and tests it before it
    // touches any member; the destructor drops the token.
    std::weak_ptr<int> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
        if (alive.expired()) return;
        following_ = false;
        // Rows are placed in the page's content, whose origin scrolling does not move: what
        // is in view follows the adjustment at once, the rows' places only the next layout.
        GtkWidget* content = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller_));
        // The scrolled window may have put a viewport around the content. Places must be measured
        // in the content itself, since those in the viewport shift with scrolling.
        if (content && GTK_IS_VIEWPORT(content)) content = gtk_viewport_get_child(GTK_VIEWPORT(content));
        GtkAdjustment* view = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_));
        if (!content) return;
        for (auto& list : lists_) {
            // Passes over a list not opened yet, one with no rows left to join, and one whose
            // current step is still on its way; raising the limit of the last would run ahead of
            // the layout.
            if (!list.wanted || list.pending.empty() || list.rows.size() < list.limit) continue;
            GtkWidget* last = list.rows.back().row;
            double x = 0, y = 0;
            // Rows not laid out yet are placed by the next layout, which tells again.
            if (!gtk_widget_get_mapped(last) || gtk_widget_get_height(last) == 0 ||
                !gtk_widget_translate_coordinates(last, content, 0, gtk_widget_get_height(last), &x, &y))
                continue;
            // Half a view ahead, so scrolling meets rows already there.
            const double page = gtk_adjustment_get_page_size(view);
            // y is the lower edge of the last row. With a view 600 high and the edge at 1950,
            // scrolling to 1000 leaves 950, more than 900, and nothing is added; at 1050 it leaves
            // 900 and the next step joins.
            if (y - gtk_adjustment_get_value(view) > page * 1.5) continue;
            list.limit += step;
            join_rows();
        }
    });
}

// Runs at each opening and closing of the expander. wanted stays set once the list was opened, so
// closing and opening again keeps the rows.
void AccountRelationPage::want_rows(List& list) {
    if (list.wanted || !adw_expander_row_get_expanded(list.expander)) return;
    list.wanted = true;
    show(list);
}

// The handlers were connected with a plain pointer to the page and the widgets may outlive it
// through other references, so all are taken off by that pointer. Dropping alive_ first turns idle
// callbacks and reads still under way into no-ops.
AccountRelationPage::~AccountRelationPage() {
    alive_.reset();
    if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tick_);
    for (auto& list : lists_) {
        // No expander means build_widgets() never ran and there is nothing to disconnect.
        if (!list.expander) continue;
        g_signal_handlers_disconnect_by_data(list.search, this);
        g_signal_handlers_disconnect_by_data(list.expander, this);
        if (scroller_)
            g_signal_handlers_disconnect_by_data(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_)),
                                                 this);
        for (const auto& row : list.rows) {
            g_signal_handlers_disconnect_by_data(row.toggle, this);
            g_signal_handlers_disconnect_by_data(row.admin, this);
        }
    }
}

// The base is given no callback: the caller's own runs once the reads are in and the lists are
// filled. Without a connection nothing is read.
void AccountRelationPage::initialize(const IConnectionPtr& connection, const std::string& database,
                                     const std::string& schema, Verdane::AsyncCallback callback) {
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    // The role list (and on a role's page every account) is read on a session of its own: the
    // server reads mysql.user row by row, and the account and the small lists queued on the
    // worksheet's session waited behind it. The lists join once both are in.
    struct Reads {
        // The roles stand at 0 and the accounts at 1, the same places as in lists_. On a user's
        // page the second stays null and gives an empty list.
        Verdane::AsyncResultPtr results[2];
        int waiting = 1;
    };
    auto reads = std::make_shared<Reads>();
    std::weak_ptr<int> alive = alive_;
    const auto read = [this, alive, reads, callback](int n) {
        return [this, alive, reads, callback, n](const Verdane::AsyncResultPtr& result) {
            reads->results[n] = result;
            // The read is counted before alive_ is tested; the one that brings the count to zero
            // fills both lists, whichever of the two it is.
            if (--reads->waiting > 0 || alive.expired()) return;
            try {
                std::vector<std::string> names[2];
                for (int k = 0; k < 2; ++k)
                    if (reads->results[k]) names[k] = column_texts_finish(reads->results[k]);
                for (int k = 0; k < 2; ++k) {
                    auto& list = lists_[k];
                    // The rows on show hold indexes into entries, so from here until show() has
                    // replaced them they point at names that are gone.
                    list.entries.clear();
                    for (auto& name : names[k])
                        if (!name.empty()) list.entries.push_back(Entry{std::move(name), false, false});
                    // If the account was loaded before the names came, its memberships are taken
                    // now; otherwise everything is off until load() sets it.
                    take_loaded(list);
                    show(list);
                }
            } catch (const std::exception& e) {
                Dialogs::MessageBox::error(this, e.what());
            }
            // Reached after a failed read too: the error has been shown, and those waiting for the
            // page must still be told that it is done.
            filled_ = true;
            dirty_ = false;
            signal_filled().emit();
            if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
        };
    };
    int column = 0;
    auto statement = connection->statement();
    const std::string roles = statement->show_roles(database, schema, column);
    // Copied because show_users() below writes its own column into the same variable.
    const auto role_column = static_cast<unsigned>(column);
    if (role_) {
        // Set before either read starts. With the count left at 1, the first result would fill the
        // lists without the second.
        reads->waiting = 2;
        const std::string users = statement->show_users(database, schema, column);
        column_texts_beside_async(users, static_cast<unsigned>(column), read(1));
    }
    column_texts_beside_async(roles, role_column, read(0));
}

// Tells the account's own entry, which is neither shown nor saved. The role "dev" skips "dev"
// among the roles, but an entry "dev" among the accounts is kept, as it stands for something else.
bool AccountRelationPage::own(const List& list, const Entry& entry) const {
    return !name_.empty() && entry.name == name_ && list.group == role_;
}

// A relation key reads "granted=holder". For the role "dev", the entry "base" in the role list
// gives "base=dev@" and the entry "ann" in the account list gives "dev=ann"; for the user "ann",
// "base" gives "base=ann". The name is a parameter because save() needs keys under both the loaded
// and the new name.
std::string AccountRelationPage::key_of(const List& list, const Entry& entry, const std::string& name) const {
    // A role holding a role names it with the server's empty host.
    if (list.group) return entry.name + "=" + (role_ ? name + "@" : name);
    return name + "=" + entry.name;
}

// Sets each entry from the relations last loaded, except those the user has turned. With no
// account loaded yet, every untouched entry goes off.
void AccountRelationPage::take_loaded(List& list) {
    for (auto& entry : list.entries) {
        if (entry.edited) continue;
        const auto found = name_.empty() ? loaded_.end() : loaded_.find(key_of(list, entry, name_));
        entry.on = found != loaded_.end();
        // The admin option has no meaning without the membership, so it follows only from a
        // relation that was found.
        entry.admin = entry.on && AccountText::is_true(found->second);
    }
}

// Throws away the rows of a list and starts over with the first step. Nothing but the old rows
// goes at once; the new ones come later through join_rows().
void AccountRelationPage::show(List& list) {
    ++quiet_;
    for (const auto& row : list.rows) {
        // The handlers look up entries by index, and the entries may have been replaced already,
        // so they must be off before the row is taken out.
        g_signal_handlers_disconnect_by_data(row.toggle, this);
        g_signal_handlers_disconnect_by_data(row.admin, this);
        adw_expander_row_remove(list.expander, row.row);
    }
    --quiet_;
    list.rows.clear();
    list.pending.clear();
    if (list.more) adw_expander_row_remove(list.expander, list.more);
    list.more = nullptr;
    // The rows join a step at a time, once the list is opened.
    if (!list.wanted) return;
    std::size_t matching = 0;
    // Indexes into entries, not copies: the states stay in one place and the rows write to them.
    list.pending = due(list, matching);
    list.matching = matching;
    // The number of rows the list may have for now; follow_view() raises it as the user nears the
    // end.
    list.limit = step;
    if (matching > slice) {
        list.more = plain_row(Glib::ustring::compose(_("%1 more: type in Find to narrow the list"),
                                                     Glib::ustring::format(matching - slice)),
                              "view-more-symbolic");
    }
    join_rows();
}

// Gives the indexes of the entries to show, in list order, and counts all matches on the way. The
// filter is found anywhere in the name without regard to case, so "ADM" finds "db_admin". The
// account's own entry is left out before the count.
std::vector<std::size_t> AccountRelationPage::due(const List& list, std::size_t& matching) const {
    std::vector<std::size_t> out;
    const Glib::ustring filter = Glib::ustring(list.filter).casefold();
    matching = 0;
    for (std::size_t n = 0; n < list.entries.size(); ++n) {
        const Entry& entry = list.entries[n];
        if (own(list, entry)) continue;
        if (!filter.empty() && Glib::ustring(entry.name).casefold().find(filter) == Glib::ustring::npos) continue;
        // Counting goes on past the limit so that the last row can tell how many more there are.
        if (++matching <= slice) out.push_back(n);
    }
    return out;
}

void AccountRelationPage::refresh(List& list) {
    // The account read after the lists: the rows shown stay and take its memberships, unless
    // another set of names is due (a role hides its own row).
    if (!list.wanted) return;
    std::size_t matching = 0;
    std::vector<std::size_t> shown;
    // Rows join from the front of pending, so the rows shown followed by what is pending give the
    // order due() returns, and the two can be compared as they are.
    for (const auto& row : list.rows) shown.push_back(row.entry);
    shown.insert(shown.end(), list.pending.begin(), list.pending.end());
    // The count is compared as well: beyond the limit a name can come or go without changing the
    // indexes, yet the number in the last row would be wrong.
    if (due(list, matching) != shown || matching != list.matching) {
        show(list);
        return;
    }
    ++quiet_;
    for (const auto& row : list.rows) {
        // A copy, because setting the widgets runs their handlers, and these write to the entry
        // itself while it is being read.
        const Entry entry = list.entries[row.entry];
        gtk_switch_set_active(GTK_SWITCH(row.toggle), entry.on);
        gtk_check_button_set_active(GTK_CHECK_BUTTON(row.admin), entry.admin);
        gtk_widget_set_sensitive(row.admin, entry.on);
    }
    --quiet_;
}

// Schedules one step of rows. joining_ lets a single step wait at a time, so several calls in a
// row cost nothing more.
void AccountRelationPage::join_rows() {
    if (joining_) return;
    joining_ = true;
    GtkWidget* self = GTK_WIDGET(gobj());
    if (gtk_widget_get_mapped(self)) {
        // One list's step a frame: the rows join before that frame's layout, which then measures
        // that step alone (two lists' steps in one frame stalled the loop for most of 100 ms).
        tick_ = gtk_widget_add_tick_callback(self, Helpers::guarded<([](GtkWidget*, GdkFrameClock*, gpointer page) -> gboolean {
                                                 auto* relation = static_cast<AccountRelationPage*>(page);
                                                 // Cleared before join_step(), which may schedule
                                                 // another callback and store its id here. It also
                                                 // keeps the destructor from removing a callback that
                                                 // has already ended.
                                                 relation->tick_ = 0;
                                                 relation->join_step();
                                                 return G_SOURCE_REMOVE;
                                             })>,
                                             this, nullptr);
        return;
    }
    // Hidden: no layout to spread, but the rows still join from the main loop.
    std::weak_ptr<int> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
        if (!alive.expired()) join_step();
    });
}

// Gives one step to the first list that still needs rows, then schedules itself again while any
// opened list is short of them. Clearing joining_ first is what lets join_rows() accept that next
// turn.
void AccountRelationPage::join_step() {
    joining_ = false;
    for (auto& list : lists_) {
        if (!list.wanted || list.joined()) continue;
        add_rows(list);
        break;
    }
    for (const auto& list : lists_)
        if (list.wanted && !list.joined()) {
            join_rows();
            return;
        }
    // No opened list is waiting for rows now. Since scrolling starts new steps, this signal can
    // come many times in the life of a page.
    signal_filled().emit();
}

// Joins the rows between the present number and the limit. With 25 rows, a limit of 40 and 100
// pending, 15 are added and 85 stay pending; a list already at its limit adds none, and the test
// before the subtraction keeps the unsigned difference from wrapping.
void AccountRelationPage::add_rows(List& list) {
    ++quiet_;
    // A step's rows join in one turn: split over two, the page was laid out and drawn once more.
    const std::size_t count =
        std::min<std::size_t>(list.pending.size(), list.limit > list.rows.size() ? list.limit - list.rows.size() : 0);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t n = list.pending[k];
        const Entry& entry = list.entries[n];
        Row row;
        row.entry = n;
        GtkWidget* box = nullptr;
        row.row = light_row(entry.name, list.group ? "system-users-symbolic" : "avatar-default-symbolic", box);
        row.admin = gtk_check_button_new_with_label(_("With admin option"));
        gtk_widget_set_valign(row.admin, GTK_ALIGN_CENTER);
        row.toggle = named_switch(entry.name);
        gtk_widget_set_name(row.toggle, entry.name.c_str());
        gtk_box_append(GTK_BOX(box), row.admin);
        gtk_box_append(GTK_BOX(box), row.toggle);
        // Set before the handlers are connected, so the first state of a row runs neither of them.
        gtk_switch_set_active(GTK_SWITCH(row.toggle), entry.on);
        gtk_check_button_set_active(GTK_CHECK_BUTTON(row.admin), entry.admin);
        gtk_widget_set_sensitive(row.admin, entry.on);
        for (GtkWidget* w : {row.toggle, row.admin}) {
            g_object_set_data(G_OBJECT(w), "list", &list);
            // Index 0 is stored as a null pointer, which reads back as 0 as well, so the first
            // entry needs no special case.
            g_object_set_data(G_OBJECT(w), "entry", GSIZE_TO_POINTER(n));
            g_object_set_data(G_OBJECT(w), "admin", row.admin);
        }
        g_signal_connect(row.toggle, "notify::active", G_CALLBACK(Helpers::guarded<([](GObject* toggle, GParamSpec*, gpointer self) {
                             auto* list = static_cast<List*>(g_object_get_data(toggle, "list"));
                             auto& entry = list->entries[GPOINTER_TO_SIZE(g_object_get_data(toggle, "entry"))];
                             auto* admin = static_cast<GtkWidget*>(g_object_get_data(toggle, "admin"));
                             // The admin option is off until ticked, and only while the switch is on.
                             entry.on = gtk_switch_get_active(GTK_SWITCH(toggle));
                             gtk_widget_set_sensitive(admin, entry.on);
                             // Clearing a ticked box runs its own handler at once, so entry.admin
                             // is false before the change is reported below.
                             if (!entry.on) gtk_check_button_set_active(GTK_CHECK_BUTTON(admin), FALSE);
                             static_cast<AccountRelationPage*>(self)->edited(entry);
                         })>),
                         this);
        g_signal_connect(row.admin, "toggled", G_CALLBACK(Helpers::guarded<([](GtkCheckButton* admin, gpointer self) {
                             auto* list = static_cast<List*>(g_object_get_data(G_OBJECT(admin), "list"));
                             auto& entry = list->entries[GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(admin), "entry"))];
                             entry.admin = gtk_check_button_get_active(admin);
                             static_cast<AccountRelationPage*>(self)->edited(entry);
                         })>),
                         this);
        adw_expander_row_add_row(list.expander, row.row);
        row_toggles(row.row, row.toggle);
        list.rows.push_back(row);
    }
    // The joined indexes leave pending; what stays is the rest in the same order.
    list.pending.erase(list.pending.begin(), list.pending.begin() + static_cast<std::ptrdiff_t>(count));
    // Added after the last row has joined, which keeps it at the bottom of the list.
    if (list.pending.empty() && list.more) adw_expander_row_add_row(list.expander, list.more);
    --quiet_;
}

// Both row handlers end here. While quiet_ is raised the change came from code, and the entry must
// not be marked, or a later load would pass it over.
void AccountRelationPage::edited(Entry& entry) {
    if (quiet_ > 0) return;
    entry.edited = true;
    make_dirty_and_event();
}

// Gives the entries back to the loaded state: from now on take_loaded() may overwrite them again.
void AccountRelationPage::forget_edits() {
    for (auto& list : lists_)
        for (auto& entry : list.entries) entry.edited = false;
}

// May come before or after the name lists. The name and relations are copied, as both a later
// initialize() and save() work from them.
void AccountRelationPage::load(const MetaObjectPtr& meta) {
    auto account = std::dynamic_pointer_cast<MetaAccount>(meta);
    if (!account) {
        g_critical("load: object != NULL");
        return;
    }
    name_ = account->get_name();
    loaded_ = *account->get_relations();
    for (auto& list : lists_) {
        take_loaded(list);
        refresh(list);
    }
    dirty_ = false;
}

// Rebuilds the relations from nothing: first those that no list has an entry for, then those whose
// switch is on. A switch that is off is expressed by the missing key.
void AccountRelationPage::save(const MetaObjectPtr& meta) {
    auto account = std::dynamic_pointer_cast<MetaAccount>(meta);
    if (!account) {
        g_critical("save: object != NULL");
        return;
    }
    const std::string& name = account->get_name();
    auto& relations = *account->get_relations();
    relations.clear();
    // What no list holds is kept, under the account's new name when it was renamed.
    std::map<std::string, std::string> carried = loaded_;
    // The keys are built with the loaded name, the one loaded_ uses, even if the account has been
    // renamed since. While the names have not been read the lists are empty, so all loaded
    // relations are carried and none is lost.
    for (const auto& list : lists_)
        for (const auto& entry : list.entries) carried.erase(key_of(list, entry, name_));
    for (const auto& [key, value] : carried) {
        std::string k = key;
        // Renaming the role "dev" to "ops" turns "base=dev@" into "base=ops@" and "dev=ann" into
        // "ops=ann". For a user the name can stand only on the holder's side.
        if (!name_.empty() && name != name_) {
            const std::string self = role_ ? name_ + "@" : name_;
            const auto at = k.find('=');
            std::string granted = k.substr(0, at), grantee = at == std::string::npos ? "" : k.substr(at + 1);
            if (role_ && granted == name_) granted = name;
            if (grantee == self) grantee = role_ ? name + "@" : name;
            k = granted + "=" + grantee;
        }
        relations[k] = value;
    }
    // Written after the carried ones and under the account's present name; a membership without
    // the admin option is stored as "false", not left out.
    for (const auto& list : lists_)
        for (const auto& entry : list.entries)
            if (entry.on && !own(list, entry)) relations[key_of(list, entry, name)] = entry.admin ? "true" : "false";
    dirty_ = false;
}

// Filters a list from code, opened or not. The filter is stored before the entry's text is set, so
// the search signal that follows finds nothing changed. The rows are not there on return: they
// join from the main loop.
void AccountRelationPage::find(bool group, const std::string& text) {
    build_widgets();
    List& list = lists_[group ? 0 : 1];
    list.wanted = true;
    list.filter = text;
    gtk_editable_set_text(GTK_EDITABLE(list.search), text.c_str());
    show(list);
}

std::size_t AccountRelationPage::shown(bool group) const { return lists_[group ? 0 : 1].rows.size(); }

// Searches the rows that have joined, so a name still pending gives null just as an unknown one
// does. The pointer leads into list.rows and is good until rows are added or cleared.
const AccountRelationPage::Row* AccountRelationPage::row_of(bool group, const std::string& name) const {
    const List& list = lists_[group ? 0 : 1];
    for (const auto& row : list.rows)
        if (list.entries[row.entry].name == name) return &row;
    return nullptr;
}

GtkWidget* AccountRelationPage::find_row(bool group, const std::string& name) const {
    const Row* row = row_of(group, name);
    return row ? row->row : nullptr;
}

GtkWidget* AccountRelationPage::find_switch(bool group, const std::string& name) const {
    const Row* row = row_of(group, name);
    return row ? row->toggle : nullptr;
}

GtkWidget* AccountRelationPage::find_admin(bool group, const std::string& name) const {
    const Row* row = row_of(group, name);
    return row ? row->admin : nullptr;
}

// ---- privilege switches

PrivilegeSwitches::PrivilegeSwitches(std::function<void()> changed) : changed_(std::move(changed)) {}

// Needs the container and the switches still alive, so the owner has to destroy this object before
// it lets go of them.
PrivilegeSwitches::~PrivilegeSwitches() {
    if (!all_) return;
    g_signal_handlers_disconnect_by_data(container_, this);
    g_signal_handlers_disconnect_by_data(all_, this);
    for (auto* toggle : switches_) g_signal_handlers_disconnect_by_data(toggle, this);
}

// Ties the states to their widgets, once. The row for all privileges is made at once; the others
// wait until their container is seen, and its two signals lead to container_shown().
void PrivilegeSwitches::attach(GtkWidget* all_row_container, GtkWidget* container) {
    if (all_) return;
    container_ = container;
    make_row(all_row_container, _("All privileges"), "ALL PRIVILEGES", all_);
    g_signal_connect_swapped(container_, "map", G_CALLBACK(Helpers::guarded<([](gpointer self) {
                                 static_cast<PrivilegeSwitches*>(self)->container_shown();
                             })>),
                             this);
    // An expander is mapped while closed, so its opening has to be watched as well.
    if (ADW_IS_EXPANDER_ROW(container_))
        g_signal_connect_swapped(container_, "notify::expanded", G_CALLBACK(Helpers::guarded<([](gpointer self) {
                                     static_cast<PrivilegeSwitches*>(self)->container_shown();
                                 })>),
                                 this);
    show_states();
    // The container may be in view already, in which case no map signal will come.
    container_shown();
}

// Asks the owner to build the widgets, which ends in attach(). Once all_ is set there is nothing
// left to ask for.
void PrivilegeSwitches::want_widgets() const {
    if (!all_ && maker_) maker_();
}

// Makes the rows without waiting for the container to be seen. With shown_ set, a later build()
// makes its rows at once too.
void PrivilegeSwitches::fill() {
    want_widgets();
    shown_ = true;
    make_rows();
}

// Lets the rows be made the first time the container is really in view: mapped and, for an
// expander, open.
void PrivilegeSwitches::container_shown() {
    if (shown_ || !container_ || !gtk_widget_get_mapped(container_)) return;
    if (ADW_IS_EXPANDER_ROW(container_) && !adw_expander_row_get_expanded(ADW_EXPANDER_ROW(container_))) return;
    shown_ = true;
    make_rows();
}

GtkWidget* PrivilegeSwitches::make_row(GtkWidget* container, const std::string& title, const std::string& name,
                                       GtkWidget*& toggle) {
    GtkWidget* controls = nullptr;
    GtkWidget* row = light_row(title, "media-playlist-shuffle-symbolic", controls);
    toggle = named_switch(title);
    // The widget name carries the upper-case privilege name, by which toggled() finds the state
    // again; the title may be written differently.
    gtk_widget_set_name(toggle, name.c_str());
    // Set ahead of the signal below, so that making a row does not count as a change.
    gtk_switch_set_active(GTK_SWITCH(toggle), on(name));
    gtk_box_append(GTK_BOX(controls), toggle);
    g_signal_connect(toggle, "notify::active", G_CALLBACK(Helpers::guarded<([](GObject* source, GParamSpec*, gpointer self) {
                         static_cast<PrivilegeSwitches*>(self)->toggled(GTK_WIDGET(source));
                     })>),
                     this);
    if (ADW_IS_EXPANDER_ROW(container))
        adw_expander_row_add_row(ADW_EXPANDER_ROW(container), row);
    else
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(container), row);
    row_toggles(row, toggle);
    return row;
}

// A name without a state counts as off, and asking for it adds nothing to the map.
bool PrivilegeSwitches::on(const std::string& name) const {
    const auto found = states_.find(name);
    return found != states_.end() && found->second;
}

// Copies the states to the switches that exist, with quiet_ raised so that the signals this sets
// off are ignored.
void PrivilegeSwitches::show_states() {
    if (!all_) return;
    ++quiet_;
    gtk_switch_set_active(GTK_SWITCH(all_), on("ALL PRIVILEGES"));
    // While new rows are waited for, names_ already holds the new names but switches_ still the
    // old widgets, so the two must not be walked by one index.
    if (!waiting_)
        for (std::size_t n = 0; n < switches_.size(); ++n) gtk_switch_set_active(GTK_SWITCH(switches_[n]), on(names_[n]));
    // Privileges are off the hook while "All privileges" holds them; GRANT OPTION is no part of it.
    const bool all = on("ALL PRIVILEGES");
    for (std::size_t n = 0; n < rows_.size() && !waiting_; ++n)
        gtk_widget_set_sensitive(rows_[n], !all || names_[n] == "GRANT OPTION");
    --quiet_;
}

// The one way in for a switch turned by the user: it stores the state, marks the name as edited so
// that later loads leave it, and tells the owner.
void PrivilegeSwitches::toggled(GtkWidget* source) {
    if (quiet_ > 0) return;
    const std::string name = gtk_widget_get_name(source);
    states_[name] = gtk_switch_get_active(GTK_SWITCH(source));
    edited_.insert(name);
    dirty_ = true;
    // This switch decides whether the other rows can be used, so they are brought up to date.
    if (name == "ALL PRIVILEGES") show_states();
    if (changed_) changed_();
}

// Takes a new set of privileges. titles_ keeps the names as given for display and names_ in upper
// case for lookup; both are walked by the same index.
void PrivilegeSwitches::build(const std::vector<std::string>& names) {
    titles_ = names;
    names_.clear();
    for (const auto& name : names) names_.push_back(upper(name));
    // What the user turned survives the new switches; the others show the loaded text.
    show_loaded();
    waiting_ = true;
    // Rows already made are made again at once.
    if (shown_ || !rows_.empty()) make_rows();
}

// Replaces the rows by ones for the present names. It does nothing if they match already or if
// there are no widgets yet; in the second case waiting_ stays set and the rows come after
// attach().
void PrivilegeSwitches::make_rows() {
    if (!waiting_ || !all_) return;
    waiting_ = false;
    ++quiet_;
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        g_signal_handlers_disconnect_by_data(switches_[n], this);
        if (ADW_IS_EXPANDER_ROW(container_))
            adw_expander_row_remove(ADW_EXPANDER_ROW(container_), rows_[n]);
        else
            adw_preferences_group_remove(ADW_PREFERENCES_GROUP(container_), rows_[n]);
    }
    rows_.clear();
    switches_.clear();
    // rows_, switches_ and names_ are filled in one order, and the rest of the class relies on
    // index n meaning the same privilege in all three.
    for (std::size_t n = 0; n < names_.size(); ++n) {
        GtkWidget* toggle = nullptr;
        rows_.push_back(make_row(container_, titles_[n], names_[n], toggle));
        switches_.push_back(toggle);
    }
    --quiet_;
    // The new switches took their states when made; this call sets which rows can be used.
    show_states();
}

// Splits at commas, trims and drops empty parts: "SELECT, , INSERT" gives SELECT and INSERT, and
// an empty text gives an empty list.
std::vector<std::string> PrivilegeSwitches::items(const std::string& text) {
    std::vector<std::string> out;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string item = AccountText::trimmed(rest.substr(0, comma));
        if (!item.empty()) out.push_back(item);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// Sets every state the user has not touched from the loaded list, so a name missing there goes
// off. Called after new names as well as after a new text, which makes their order of arrival
// irrelevant.
void PrivilegeSwitches::show_loaded() {
    const auto has = [&](const std::string& name) {
        return std::find(loaded_.begin(), loaded_.end(), name) != loaded_.end();
    };
    if (!edited("ALL PRIVILEGES")) states_["ALL PRIVILEGES"] = has("ALL PRIVILEGES");
    for (const auto& name : names_)
        if (!edited(name)) states_[name] = has(name);
    show_states();
}

void PrivilegeSwitches::load(const std::string& text) {
    loaded_ = items(text);
    show_loaded();
    // A load that ends after the user's first change must not hide that change, so the mark
    // follows the edits instead of being cleared.
    dirty_ = get_edited();
}

// Builds the text from the states, not the switches, so it works without widgets. With all
// privileges, SELECT and GRANT OPTION on, the result is "ALL PRIVILEGES, GRANT OPTION": the first
// covers SELECT but not the grant option.
std::string PrivilegeSwitches::save() const {
    std::vector<std::string> out;
    const bool all = on("ALL PRIVILEGES");
    if (all) out.push_back("ALL PRIVILEGES");
    for (const auto& name : names_)
        if (on(name) && (!all || name == "GRANT OPTION")) out.push_back(name);
    // What the page cannot show stays as loaded.
    for (const auto& item : loaded_) {
        const std::string name = upper(item);
        if (name == "ALL PRIVILEGES" || name == "USAGE") continue;
        // For a name that has a switch the state above has decided; taking it from the loaded text
        // would bring back what the user turned off. With "SELECT, FOO" loaded and only SELECT
        // known, turning SELECT off saves "FOO".
        if (std::find(names_.begin(), names_.end(), name) != names_.end()) continue;
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    std::string text;
    for (const auto& item : out) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Turns every listed privilege, the grant option included when it is listed. The states are set
// first and shown once, so the owner hears of one change rather than one per switch, and of none
// if all stood that way already.
void PrivilegeSwitches::select_all(bool on) {
    bool turned = false;
    for (const auto& name : names_) {
        if (this->on(name) == on) continue;
        states_[name] = on;
        edited_.insert(name);
        turned = true;
    }
    if (!turned) return;
    dirty_ = true;
    show_states();
    if (changed_) changed_();
}

GtkWidget* PrivilegeSwitches::get_all() const {
    want_widgets();
    return all_;
}

// Expects the name in upper case. Asking for a switch builds the widgets and any waiting rows
// first, which is why a const method has to cast here; without widgets it gives null.
GtkWidget* PrivilegeSwitches::find(const std::string& name) const {
    want_widgets();
    const_cast<PrivilegeSwitches*>(this)->make_rows();
    for (std::size_t n = 0; n < names_.size() && !waiting_; ++n)
        if (names_[n] == name) return switches_[n];
    return name == "ALL PRIVILEGES" ? all_ : nullptr;
}

// ---- global page

GlobalPrivilegePage::GlobalPrivilegePage()
    : switches_(std::make_unique<PrivilegeSwitches>([this] { make_dirty_and_event(); })) {
    // The widgets come when the page first shows (or a switch is asked for): the switches'
    // states are kept apart from them, so loads and saves need none.
    switches_->set_maker([this] { build_widgets(); });
    signal_map().connect([this] { build_widgets(); });
}

void GlobalPrivilegePage::build_widgets() {
    if (built_) return;
    // Set first, so that a call coming back here while the widgets are being made returns at once.
    built_ = true;
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Account/privilege_global_mariadb.ui");
    auto* root = builder->get_widget<Gtk::Widget>("page");
    root->set_hexpand(true);
    root->set_vexpand(true);
    append(*root);
    switches_->attach(GTK_WIDGET(builder->get_object("group_all")->gobj()),
                      GTK_WIDGET(builder->get_object("pref_group_privileges")->gobj()));
}

GlobalPrivilegePage::~GlobalPrivilegePage() = default;

void GlobalPrivilegePage::fill() {
    build_widgets();
    switches_->fill();
}

void GlobalPrivilegePage::support(const PrivilegeMap& privileges) {
    // The map is in byte order of the names.
    std::vector<std::string> names;
    // Every privilege gets a switch at the global level, whatever its context; the pages for
    // databases and tables pick theirs in offered().
    for (const auto& [name, context] : privileges) names.push_back(name);
    switches_->build(names);
}

void GlobalPrivilegePage::load(const MetaObjectPtr& meta) {
    auto account = std::dynamic_pointer_cast<MetaAccount>(meta);
    if (!account) {
        g_critical("load: object != NULL");
        return;
    }
    const auto& privileges = *account->get_privileges();
    const auto found = privileges.find("*.*");
    // An account without a global entry loads an empty text, which turns off every switch the user
    // has not touched.
    switches_->load(found == privileges.end() ? std::string() : found->second);
    dirty_ = false;
}

void GlobalPrivilegePage::save(const MetaObjectPtr& meta) {
    auto account = std::dynamic_pointer_cast<MetaAccount>(meta);
    if (!account) {
        g_critical("save: object != NULL");
        return;
    }
    // The global entry is always written. USAGE is the server's word for no privileges and stands
    // in when the text is empty.
    const std::string text = switches_->save();
    (*account->get_privileges())["*.*"] = text.empty() ? "USAGE" : text;
    dirty_ = false;
}

// ---- privilege groups

PrivilegeGroup::PrivilegeGroup(bool table, const std::string& title, const std::string& level,
                               std::function<void()> changed)
    : table_(table), title_(title), level_(level), switches_(std::make_unique<PrivilegeSwitches>(std::move(changed))) {
    // Asking the switches for a widget, through get_all() or find(), makes the whole group.
    switches_->set_maker([this] { make_widgets(); });
}

void PrivilegeGroup::make_widgets() {
    if (group_) return;
    group_ = adw_preferences_group_new();
    // Takes a reference of its own, so the group lives on when a page removes it and the
    // destructor can still disconnect from its widgets.
    g_object_ref_sink(group_);
    // The title is shown as written.
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(group_), Glib::Markup::escape_text(title_).c_str());
    expander_ = adw_expander_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander_),
                                  table_ ? _("Table privilege list") : _("Database privilege list"));
    selection_ = named_switch(_("Select all privileges"));
    adw_expander_row_add_action(ADW_EXPANDER_ROW(expander_), selection_);
    // Must come before get_all() below, which needs the switch made here. It also puts the row for
    // all privileges into the group ahead of the expander, so that it stands on top.
    switches_->attach(group_, expander_);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group_), expander_);
    // Selecting single privileges makes no sense while all are granted, so this switch can be used
    // only when the other is off; the state is copied once at the start and followed from then on.
    g_object_bind_property(switches_->get_all(), "active", selection_, "sensitive",
                           GBindingFlags(G_BINDING_SYNC_CREATE | G_BINDING_INVERT_BOOLEAN));
    g_signal_connect(selection_, "state-set", G_CALLBACK(Helpers::guarded<([](GtkSwitch*, gboolean state, gpointer self) -> gboolean {
                         static_cast<PrivilegeGroup*>(self)->switches_->select_all(state);
                         // FALSE lets GTK's own handler go on and bring the switch's state in line
                         // with its position.
                         return FALSE;
                     })>),
                     this);
}

PrivilegeGroup::~PrivilegeGroup() {
    if (selection_) g_signal_handlers_disconnect_by_data(selection_, this);
    // Goes before the group's reference is dropped, since its destructor disconnects from widgets
    // inside the group.
    switches_.reset();
    if (group_) g_object_unref(group_);
}

// Turns a privilege level into a title: the table "orders" in "shop" becomes "shop.orders". A
// level that cannot be split is shown as it stands, and so is a database pattern that yields no
// single name.
std::string level_title(const std::string& level) {
    Sql::PrivilegeLevel parts;
    if (!Sql::split_privilege_level(level, parts)) return level;
    // A table level names its database as written; a database level is a pattern.
    if (parts.table != "*") return parts.database + "." + parts.table;
    std::string name;
    return Sql::database_of_pattern(parts.database, name) ? name : parts.database;
}

// ---- database and table pages

LevelPrivilegePage::LevelPrivilegePage(bool table) : table_(table) {
    // The widgets come when the page first shows (or one is asked for): the groups and the lists
    // read are kept apart from them, so loads and saves need none.
    signal_map().connect([this] { build_widgets(); });
}

void LevelPrivilegePage::build_widgets() {
    if (page_) return;
    const bool table = table_;
    auto builder = Gtk::Builder::create_from_resource(table ? "/app/ui/Objects/Account/privilege_entity_mariadb.ui"
                                                            : "/app/ui/Objects/Account/privilege_database_mariadb.ui");
    auto* root = builder->get_widget<Gtk::Widget>("page");
    root->set_hexpand(true);
    root->set_vexpand(true);
    append(*root);
    page_ = ADW_PREFERENCES_PAGE(root->gobj());
    // The choice is managed, so it belongs to the box that holds it and goes with the page.
    const auto place = [&builder](const char* holder, const char* label) {
        auto* choice = Gtk::make_managed<PageRows::NameChoice>(label);
        choice->set_hexpand(true);
        builder->get_widget<Gtk::Box>(holder)->append(*choice);
        return choice;
    };
    databases_ = place(table ? "holder_table_databases" : "holder_databases", _("Database"));
    if (table) tables_ = place("holder_table_names", _("Table"));
    // What was read before the widgets were there.
    ++choosing_;
    // choosing_ is raised here because filling the choice must not look like the user picking a
    // database, which would start another read of its tables.
    databases_->set_names_by_slices(database_names_);
    if (!chosen_.empty()) databases_->set_active_id(chosen_);
    if (tables_) tables_->set_names_by_slices(table_names_);
    --choosing_;
    databases_->signal_changed().connect([this] {
        if (choosing_ > 0) return;
        chosen_ = databases_->get_active_id();
        // The tables offered are those of the chosen database.
        if (tables_) fill_tables(chosen_);
    });
    auto* add = GTK_BUTTON(builder->get_object(table ? "button_add_table" : "button_add_database")->gobj());
    g_signal_connect(add, "clicked", G_CALLBACK(Helpers::guarded<([](GtkButton*, gpointer self) {
                         static_cast<LevelPrivilegePage*>(self)->add_chosen();
                     })>),
                     this);
    // Groups that came with a load before the page was first shown are put in now; later ones are
    // added by add_group().
    for (const auto& group : groups_) adw_preferences_page_add(page_, ADW_PREFERENCES_GROUP(group->widget()));
}

// The groups are taken out of the page first, while both are still whole, and are destroyed after
// that.
LevelPrivilegePage::~LevelPrivilegePage() {
    alive_.reset();
    if (page_)
        for (const auto& group : groups_) adw_preferences_page_remove(page_, ADW_PREFERENCES_GROUP(group->widget()));
}

// Names are put into the choices a slice at a time, so having read them is not enough: the choices
// must have taken them all. Before the widgets are built the answer is no.
bool LevelPrivilegePage::get_filled() const {
    return page_ && databases_loaded_ && databases_->get_filled() &&
           (!tables_ || (tables_loaded_ && tables_->get_filled()));
}

// Lets one page read the database list for several. To be called before initialize(), where a
// follower skips its own read. The pointers are plain ones both ways, so the followers must still
// exist when the leader's read comes in.
void LevelPrivilegePage::follow(LevelPrivilegePage& leader) {
    leader_ = &leader;
    leader.followers_.push_back(this);
}

void LevelPrivilegePage::initialize(const IConnectionPtr& connection, const std::string& database,
                                    const std::string& schema, Verdane::AsyncCallback callback) {
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    // The worksheet's database is chosen first: its tables are read beside the database list.
    if (!database.empty()) fill_tables(database);
    // The leader hands its list over through take_databases().
    if (leader_) return;
    int column = 0;
    const std::string sql = connection->statement()->show_databases(column);
    PageRows::read_names_async(*this, *this, sql, static_cast<unsigned>(column), alive_,
                               [this, callback](std::vector<Glib::ustring> names, const Verdane::AsyncResultPtr& result) {
                                   take_databases(names);
                                   for (auto* follower : followers_) follower->take_databases(names);
                                   if (callback) callback(result);
                               });
}

// Picks the database in three steps: the worksheet's if the list has it, else the one chosen
// before if it is still there, else the first. An empty list leaves none chosen.
void LevelPrivilegePage::take_databases(const std::vector<Glib::ustring>& names) {
    database_names_ = names;
    // The worksheet's database first, when it has one; else the list's first, as a drop-down takes.
    const auto has = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), Glib::ustring(name)) != names.end();
    };
    if (!get_database().empty() && has(get_database()))
        chosen_ = get_database();
    else if (!has(chosen_))
        chosen_ = names.empty() ? std::string() : names.front().raw();
    if (databases_) {
        // The changed handler would start a table read for each value passed through. It is held
        // off, and the one read that may be needed is started below.
        ++choosing_;
        databases_->set_names_by_slices(names);
        databases_->set_active_id(chosen_);
        // Read back, so that chosen_ agrees with what the choice really shows.
        chosen_ = databases_->get_active_id();
        --choosing_;
    }
    databases_loaded_ = true;
    // initialize() may have started on these tables already: given "shop", tables_of_ is "shop"
    // and no second read follows. A serial of 0 means no read was ever begun; then even an empty
    // choice goes through, so that the table list counts as loaded.
    if (table_ && (chosen_ != tables_of_ || table_serial_ == 0)) fill_tables(chosen_);
    signal_filled().emit();
}

// Keeps the names even when there is no choice to put them in yet; build_widgets() fills it from
// them later.
void LevelPrivilegePage::take_tables(std::vector<Glib::ustring> names) {
    table_names_ = std::move(names);
    if (tables_) tables_->set_names_by_slices(table_names_);
    tables_loaded_ = true;
    signal_filled().emit();
}

void LevelPrivilegePage::fill_tables(const std::string& chosen) {
    auto connection = get_connection();
    if (!table_ || !connection) return;
    // Until the new list is in, the table choice still shows names of the former database, and
    // add_chosen() refuses to use them.
    tables_loaded_ = false;
    // Raised before the test for an empty name, so that even choosing nothing makes a read under
    // way count as outdated.
    const unsigned serial = ++table_serial_;
    tables_of_ = chosen;
    if (chosen.empty()) {
        take_tables({});
        return;
    }
    int column = 0;
    const std::string sql = connection->statement()->show_tables(chosen, chosen, column);
    // A list for a database chosen before the last one is dropped. The longest of the editor's
    // reads, on a session of its own: the account and the other lists do not wait behind it.
    PageRows::read_names_async(
        *this, *this, sql, static_cast<unsigned>(column), alive_,
        [this, serial](std::vector<Glib::ustring> names, const Verdane::AsyncResultPtr&) {
            // Choosing one database and then another gives the reads serials 1 and 2; if the first
            // answer comes last, 1 differs from 2 and it is dropped.
            if (serial != table_serial_) return;
            take_tables(std::move(names));
        },
        true);
}

std::vector<std::string> LevelPrivilegePage::offered() const {
    std::vector<std::string> names;
    for (const auto& [name, context] : privileges_) {
        const std::string where = upper(context);
        // A context "Databases,Tables,Indexes" holds TABLES and no SERVER, so that privilege is
        // offered on both pages; "Server Admin" is offered on neither.
        if (table_ ? where.find("TABLES") != std::string::npos : where.find("SERVER") == std::string::npos)
            names.push_back(name);
    }
    return names;
}

// The map is kept for groups added later; those already there get new switches and keep the user's
// edits.
void LevelPrivilegePage::support(const PrivilegeMap& privileges) {
    privileges_ = privileges;
    const auto names = offered();
    for (const auto& group : groups_) group->get_switches().build(names);
}

// Finds or makes the group of a level. For one that exists the text is not used, so a caller that
// wants it loaded has to do that on the result. The reference stays good as the list grows, since
// the list holds pointers to the groups.
PrivilegeGroup& LevelPrivilegePage::add_group(const std::string& level, const std::string& text) {
    for (const auto& group : groups_)
        if (group->get_level() == level) return *group;
    auto group = std::make_unique<PrivilegeGroup>(table_, level_title(level), level, [this] { make_dirty_and_event(); });
    group->get_switches().build(offered());
    group->get_switches().load(text);
    if (page_) adw_preferences_page_add(page_, ADW_PREFERENCES_GROUP(group->widget()));
    groups_.push_back(std::move(group));
    return *groups_.back();
}

void LevelPrivilegePage::add_chosen() {
    build_widgets();
    const std::string database = databases_->get_active_id();
    if (database.empty()) return;
    std::string level;
    if (!table_) {
        // A database level is a pattern: the chosen name matches itself only.
        level = Sql::privilege_level(Sql::database_pattern(database), "*");
    } else {
        const std::string table = tables_->get_active_id();
        // While the tables are being read again, the name in the choice may belong to the database
        // chosen before.
        if (table.empty() || !tables_loaded_) return;
        level = Sql::privilege_level(database, table);
    }
    // A level that is there already is opened with its switches as they are; a new one starts with
    // everything off.
    auto& group = add_group(level, "");
    group.set_added(true);
    // Opened: its privileges are what the user came for.
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(group.get_expander()), TRUE);
}

void LevelPrivilegePage::load(const MetaObjectPtr& meta) {
    auto account = std::dynamic_pointer_cast<MetaAccount>(meta);
    if (!account) {
        g_critical("load: object != NULL");
        return;
    }
    // The groups the user added or changed stay (the read may finish after the edit).
    for (auto it = groups_.begin(); it != groups_.end();) {
        if ((*it)->get_edited()) {
            ++it;
            continue;
        }
        // Taken out of the page before the erase below destroys the group.
        if (page_) adw_preferences_page_remove(page_, ADW_PREFERENCES_GROUP((*it)->widget()));
        it = groups_.erase(it);
    }
    for (const auto& [level, text] : *account->get_privileges()) {
        Sql::PrivilegeLevel parts;
        // The global level belongs to another page. A level that cannot be split is passed over
        // too, and since save() writes just the levels of its groups, it stays in the account as
        // it was.
        if (!Sql::split_privilege_level(level, parts) || parts.database == "*") continue;
        // A "*" in the table's place marks a database level, so each of the two kinds of page
        // takes its own. The text is loaded again on the result because the group may be one that
        // was kept: its edited switches stay and the others take the new text.
        if ((parts.table != "*") == table_) add_group(level, text).get_switches().load(text);
    }
    dirty_ = false;
}

void LevelPrivilegePage::forget_edits() {
    for (const auto& group : groups_) group->forget_edits();
}

void LevelPrivilegePage::save(const MetaObjectPtr& meta) {
    auto account = std::dynamic_pointer_cast<MetaAccount>(meta);
    if (!account) {
        g_critical("save: object != NULL");
        return;
    }
    // Every group is written, even one with nothing on: its level stays in the map with an empty
    // text instead of disappearing.
    for (const auto& group : groups_) {
        (*account->get_privileges())[group->get_level()] = group->get_switches().save();
        group->get_switches().clear_dirty();
    }
    dirty_ = false;
}

// Asks the groups and not the page's own mark, so a group that was added without turning a switch
// does not make the page dirty.
bool LevelPrivilegePage::get_dirty() const {
    return std::any_of(groups_.begin(), groups_.end(), [](const auto& g) { return g->get_switches().get_dirty(); });
}

} // namespace Tavrin::Objects
