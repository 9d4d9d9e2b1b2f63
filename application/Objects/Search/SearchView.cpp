/*
 * Looks a keyword up in the connection's completion cache and lists the hits in a sortable table.
 * initialize picks the cache, search asks it for members, filters them by category and replaces
 * the rows of model_; a sort model and a single selection stand between those rows and the table.
 * What is done with a hit goes through named actions of the "search" group, started from the
 * context menu or by activating a row, and get_selected tells which hit is meant.
 */
#include "application/Objects/Search/SearchView.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Objects/ObjectDesigners.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "services/IntelliSense/DataHost.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <giomm/menu.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/sortlistmodel.h>
#include <gtkmm/stringlist.h>

namespace Tavrin::Objects {

using IntelliSense::MemberDetail;
using IntelliSense::MemberType;

namespace {

using TextOf = std::string (*)(const MemberDetail&);

// GTK hands sort functions bare GObject pointers. This looks up the C++ wrapper the object already
// has and gives null if there is none or it is no MemberItem. The result is borrowed from the row
// and must not be kept beyond it.
const MemberDetail* member_of(gconstpointer item) {
    auto* base = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(const_cast<gpointer>(item)));
    auto* row = dynamic_cast<MemberItem*>(base);
    return row ? &row->get() : nullptr;
}

// The user data is the column's text function itself, cast to a pointer in add_column, so one
// comparer serves the text columns. Bytes are compared, so "Zebra" (Z is 90) comes before "apple"
// (a is 97). A row that can't be read compares as equal.
int compare_text(gconstpointer a, gconstpointer b, gpointer data) {
    const auto text = reinterpret_cast<TextOf>(data);
    const MemberDetail* x = member_of(a);
    const MemberDetail* y = member_of(b);
    if (!x || !y) return 0;
    const int order = text(*x).compare(text(*y));
    return order < 0 ? GTK_ORDERING_SMALLER : order > 0 ? GTK_ORDERING_LARGER : GTK_ORDERING_EQUAL;
}

// Sorts by the enum's number rather than the shown word, so the order stays the same in whatever
// language the names appear.
int compare_category(gconstpointer a, gconstpointer b, gpointer) {
    const MemberDetail* x = member_of(a);
    const MemberDetail* y = member_of(b);
    if (!x || !y) return 0;
    const auto p = static_cast<std::uint32_t>(x->get_category());
    const auto q = static_cast<std::uint32_t>(y->get_category());
    return p < q ? GTK_ORDERING_SMALLER : p > q ? GTK_ORDERING_LARGER : GTK_ORDERING_EQUAL;
}

std::string name_of(const MemberDetail& m) { return m.get_name(); }
std::string category_of(const MemberDetail& m) { return SearchView::category_name(m.get_category()); }
std::string database_of(const MemberDetail& m) { return m.get_database(); }
std::string schema_of(const MemberDetail& m) { return m.get_schema(); }
std::string entity_of(const MemberDetail& m) { return m.get_entity(); }

// Gives a widget a name for assistive technology, which an icon-only button or a bare entry
// otherwise lacks. The closing -1 ends the variable argument list and must stay.
void label_widget(Gtk::Widget& widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

} // namespace

// The position in this list is also the position in the drop-down, and search uses it to find the
// mask. "All" has to stay last because the constructor preselects the last entry; its 255 is the
// sum of the eight bits above, 1 to 128. N_ merely marks the labels for translation, which happens
// when the drop-down is filled.
const std::vector<SearchView::Category>& SearchView::categories() {
    static const std::vector<Category> list{
        {N_("Database"), 1}, {N_("Schema"), 2},    {N_("Table"), 4},      {N_("View"), 8},  {N_("Column"), 16},
        {N_("Keyword"), 32}, {N_("Function"), 64}, {N_("Procedure"), 128}, {N_("All"), 255},
    };
    return list;
}

std::string SearchView::member_icon(MemberType category) {
    switch (category) {
    case MemberType::Database: return "tavrin-object-database";
    case MemberType::Schema: return "tavrin-object-schema";
    case MemberType::Table: return "tavrin-object-table";
    case MemberType::View: return "tavrin-object-view";
    case MemberType::Column: return "tavrin-object-column";
    case MemberType::Keyword: return "tavrin-object-keyword";
    case MemberType::Function: return "tavrin-object-function";
    case MemberType::Procedure: return "tavrin-object-procedure";
    case MemberType::Variable: return "tavrin-object-variable";
    }
    // Reached by a value that matches no enumerator above. Leaving out a default case lets the
    // compiler warn when a new enumerator has no icon.
    return "tavrin-object-others";
}

std::string SearchView::category_name(MemberType category) {
    switch (category) {
    case MemberType::Database: return _("Database");
    case MemberType::Schema: return _("Schema");
    case MemberType::Table: return _("Table");
    case MemberType::View: return _("View");
    case MemberType::Column: return _("Column");
    case MemberType::Keyword: return _("Keyword");
    case MemberType::Function: return _("Function");
    case MemberType::Procedure: return _("Procedure");
    case MemberType::Variable: return _("Variable");
    }
    return _("Unknown");
}

SearchView::SearchView(Contracts::Ide::IApplication* application) : Worksheet(application) {
    set_orientation(Gtk::Orientation::VERTICAL);

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    bar->set_margin(5);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("accessories-text-editor-symbolic");
    bar->append(*icon);
    auto names = Gtk::StringList::create(std::vector<Glib::ustring>{});
    for (const auto& c : categories()) names->append(_(c.label));
    combo_category_ = Gtk::make_managed<Gtk::DropDown>(names);
    // Preselects "All" (index 8 of 9) before the change handler is connected below, so building
    // the view starts no search.
    combo_category_->set_selected(static_cast<guint>(categories().size() - 1));
    combo_category_->set_tooltip_text(_("Category"));
    label_widget(*combo_category_, _("Category"));
    entry_keyword_ = Gtk::make_managed<Gtk::Entry>();
    entry_keyword_->set_hexpand(true);
    entry_keyword_->set_placeholder_text(_("Keyword"));
    label_widget(*entry_keyword_, _("Keyword"));
    button_search_ = Gtk::make_managed<Gtk::Button>();
    button_search_->set_icon_name("edit-find-symbolic");
    button_search_->set_has_frame(false);
    button_search_->set_tooltip_text(_("Search"));
    label_widget(*button_search_, _("Search"));
    bar->append(*combo_category_);
    bar->append(*entry_keyword_);
    bar->append(*button_search_);
    append(*bar);
    button_search_->signal_clicked().connect([this] { search(); });
    entry_keyword_->signal_activate().connect([this] { search(); });
    // A new category repeats the search with the keyword at hand; with an empty keyword search
    // returns at once.
    combo_category_->property_selected().signal_changed().connect([this] { search(); });

    model_ = Gio::ListStore<MemberItem>::create();
    view_detail_ = Gtk::make_managed<Gtk::ColumnView>();
    // The view's own sorter follows the column headers the user clicks. Since sorting happens
    // behind model_, a position in selection_ is not a position in model_, and a selected row has
    // to be fetched through selection_.
    auto sorted = Gtk::SortListModel::create(model_, view_detail_->get_sorter());
    selection_ = Gtk::SingleSelection::create(sorted);
    view_detail_->set_model(selection_);
    // "search.edit" is on while the hit has a designer.
    selection_watch_ = selection_->signal_selection_changed().connect([this](guint, guint) {
        auto hit = get_selected();
        using K = Providers::Contract::DBObject;
        // With nothing selected, Column stands in: like the other categories that are neither
        // table nor view, it leads to Unknown and switches the action off.
        const auto category = hit ? hit->get_category() : IntelliSense::MemberType::Column;
        const K kind = category == IntelliSense::MemberType::Table  ? K::Table
                       : category == IntelliSense::MemberType::View ? K::View
                                                                    : K::Unknown;
        Helpers::ActionHelper::update_action("search", "edit", kind != K::Unknown && !designer_of(kind).empty());
    });
    view_detail_->set_show_column_separators(true);
    view_detail_->set_show_row_separators(true);
    view_detail_->set_reorderable(true);
    view_detail_->add_css_class("list");
    label_widget(*view_detail_, _("Search results"));
    add_column(_("Name"), true, name_of, false);
    add_column(_("Category"), false, category_of, true);
    add_column(_("Database"), false, database_of, false);
    add_column(_("Schema"), false, schema_of, false);
    add_column(_("Entity"), false, entity_of, false);
    // A double click or Return opens the row.
    view_detail_->signal_activate().connect([](guint) { Helpers::ActionHelper::activate_action("search", "open"); });

    auto menu = Gio::Menu::create();
    auto first = Gio::Menu::create();
    first->append(_("Open"), "search.open");
    first->append(_("Edit"), "search.edit");
    first->append(_("Query"), "search.query");
    auto second = Gio::Menu::create();
    second->append(_("Source"), "search.source");
    menu->append_section(first);
    menu->append_section(second);
    pop_menu_detail_ = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    pop_menu_detail_->set_has_arrow(false);
    // The worksheet holds the menu (a box takes its children away when it goes; the table would not).
    pop_menu_detail_->set_parent(*this);
    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([this](int, double x, double y) {
        double at_x = x, at_y = y;
        // The click is measured from the table, but the popover is placed in the coordinates of
        // its parent, this worksheet. Without the conversion the menu would open too high, by the
        // height of the bar above the table.
        view_detail_->translate_coordinates(*this, x, y, at_x, at_y);
        pop_menu_detail_->set_pointing_to(Gdk::Rectangle(static_cast<int>(at_x), static_cast<int>(at_y), 0, 0));
        pop_menu_detail_->popup();
    });
    view_detail_->add_controller(click);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(*view_detail_);
    scroller->set_vexpand(true);
    append(*scroller);
}

// Setup builds a cell's widgets once, and bind fills them again each time the cell is reused for
// another row, so bind must set everything that depends on the row. It finds the widgets by place:
// the image, if there is one, is the first child and the label the last.
void SearchView::add_column(const char* title, bool with_icon, TextOf text, bool by_category) {
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([with_icon](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        if (with_icon) box->append(*Gtk::make_managed<Gtk::Image>());
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_wrap(!with_icon);
        box->append(*label);
        item->set_child(*box);
    });
    factory->signal_bind().connect([with_icon, text](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<MemberItem>(item->get_item());
        auto* box = dynamic_cast<Gtk::Box*>(item->get_child());
        if (!row || !box) return;
        if (with_icon)
            if (auto* image = dynamic_cast<Gtk::Image*>(box->get_first_child()))
                image->set_from_icon_name(member_icon(row->get().get_category()));
        if (auto* label = dynamic_cast<Gtk::Label*>(box->get_last_child())) label->set_text(text(row->get()));
    });
    auto column = Gtk::ColumnViewColumn::create(title, factory);
    column->set_resizable(true);
    column->set_expand(true);
    if (with_icon) column->set_fixed_width(150);
    // Names sort as text, case-sensitive; the category by its number.
    GtkCustomSorter* sorter = by_category ? gtk_custom_sorter_new(Helpers::guarded<compare_category>, nullptr, nullptr)
                                          : gtk_custom_sorter_new(Helpers::guarded<compare_text>, reinterpret_cast<gpointer>(text), nullptr);
    // wrap takes over the reference that the new sorter came with, so no unref is needed here. The
    // text function passed as user data needs no destroy function, as there is nothing to free.
    column->set_sorter(Glib::wrap(GTK_SORTER(sorter)));
    view_detail_->append_column(column);
}

// The handler captures this, and the table shares the selection model, which could still emit
// while the widgets are being taken down.
SearchView::~SearchView() { selection_watch_.disconnect(); }

void SearchView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                            const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    // The cache is filed under the connection's own record, the one the completion registry uses.
    auto server = connection ? connection->get_server() : nullptr;
    auto* application = get_application();
    // host_ stays null without a connection, server record or application; a search then finds
    // nothing and empties the table.
    host_ = server && application ? application->get_datahosts().get_datahost(server->get_uuid()) : nullptr;
}

std::string SearchView::get_keyword() const { return entry_keyword_->get_text(); }

// Fills the entry without searching, since setting text does not activate it; search must be
// called afterwards.
void SearchView::set_keyword(const std::string& keyword) { entry_keyword_->set_text(keyword); }

// An index past the end is ignored. A change of category starts a search through the drop-down's
// handler, so set the keyword first when setting both.
void SearchView::set_category(unsigned index) {
    if (index < categories().size()) combo_category_->set_selected(index);
}

void SearchView::search() {
    const std::string keyword = entry_keyword_->get_text();
    // An empty keyword leaves the earlier rows in place, unlike a keyword without hits.
    if (keyword.empty()) return;
    IntelliSense::DataHost::Members hits;
    // The cache is not told the category, so the filter below works on what comes back under limit
    // and can leave fewer rows than that.
    if (host_) host_->get_members(hits, keyword, limit);
    const guint chosen = combo_category_->get_selected();
    // With nothing chosen GTK reports a position far beyond the list, which falls back to all
    // categories. With "Table" at index 2 the mask is 4: a hit of category 4 stays, one of
    // category 8 gives 8 & 4 = 0 and is dropped.
    const std::uint32_t mask = chosen < categories().size() ? categories()[chosen].mask : 255u;
    // No match empties the table: rows of an earlier keyword would read as hits of this one.
    std::vector<Glib::RefPtr<MemberItem>> rows;
    for (const auto& hit : hits)
        if (hit && (static_cast<std::uint32_t>(hit->get_category()) & mask) != 0) rows.push_back(MemberItem::create(hit));
    // One splice swaps old rows for new in a single change, so the sorter, selection and table
    // don't react row by row.
    model_->splice(0, model_->get_n_items(), rows);
}

// The shared pointer keeps the hit alive even after a later search has replaced the rows. It is
// null when nothing is selected, as in an empty table.
std::shared_ptr<const MemberDetail> SearchView::get_selected() const {
    auto item = std::dynamic_pointer_cast<MemberItem>(selection_->get_selected_item());
    return item ? item->get_member() : nullptr;
}

} // namespace Tavrin::Objects
