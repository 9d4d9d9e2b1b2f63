/*
 * Shows seven clause pages in a notebook beside a read-only preview of the statement they make. An
 * edit on a page emits its "changed", which leads through refresh() to build_statements() and into
 * the preview. Opening a page loads the values it offers, and for the clauses that use columns
 * these depend on the tables chosen on the FROM page. The actions of the "builder" group go to the
 * page that is open when they are activated. Nothing is loaded until initialize() has set a
 * connection.
 */
#include "application/Builder/BuilderView.hpp"

#include "application/Builder/ClauseViews.hpp"
#include "application/Builder/FromView.hpp"
#include "application/Builder/PopoverValues.hpp"
#include "application/Editor/CodeView.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>

namespace Tavrin::Builder {

// The view is kept by reference and owns this object, so the handlers' `this` is valid as long as
// the view's actions are in use.
BuilderActions::BuilderActions(BuilderView& view) : view_(view), group_(Gio::SimpleActionGroup::create()) {
    // Makes a handler from a method without arguments. The page is looked up at activation, not
    // here: "move-up" calls move_rows_up() on the WHERE page when that one is open, and does
    // nothing when there is no active page.
    auto on_active = [this](void (ExpressionView::*edit)()) {
        return [this, edit] {
            if (auto* active = view_.get_active()) (active->*edit)();
        };
    };
    group_->add_action("move-up", on_active(&ExpressionView::move_rows_up));
    group_->add_action("move-down", on_active(&ExpressionView::move_rows_down));
    group_->add_action("toggle-negator", on_active(&ExpressionView::toggle_negator));
    group_->add_action("toggle-distinct", on_active(&ExpressionView::toggle_distinct));
    // The two inserts differ only in the flag they pass, which on_active() cannot carry, so they
    // are written out.
    group_->add_action("insert-general", [this] {
        if (auto* active = view_.get_active()) active->popover_insert(false);
    });
    group_->add_action("insert-custom", [this] {
        if (auto* active = view_.get_active()) active->popover_insert(true);
    });
    group_->add_action("insert-bracket", on_active(&ExpressionView::insert_bracket));
    group_->add_action("remove-rows", on_active(&ExpressionView::remove_rows));
    group_->add_action("remove-all", on_active(&ExpressionView::remove_rows_all));
    group_->add_action("group-rows", on_active(&ExpressionView::group_rows));
    group_->add_action("ungroup-rows", on_active(&ExpressionView::ungroup_rows));
    // The declared string type is what the cast in the handler relies on; with another type it
    // would throw.
    group_->add_action_with_parameter(
        "apply-label", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& parameter) {
            if (auto* active = view_.get_active())
                active->apply_label(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
        });
}

namespace {
// The box and its children are managed, so the caller has to put the result into a container,
// which then owns it.
Gtk::Widget* tab(const char* icon, const std::string& text) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    box->set_halign(Gtk::Align::CENTER);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon);
    box->append(*image);
    box->append(*Gtk::make_managed<Gtk::Label>(text));
    return box;
}
} // namespace

BuilderView::BuilderView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_vexpand(true);
    paned_ = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
    paned_->set_position(540);
    paned_->set_vexpand(true);
    book_ = Gtk::make_managed<Gtk::Notebook>();
    book_->set_show_border(false);
    book_->set_scrollable(true);
    from_ = Gtk::make_managed<FromView>();
    select_ = Gtk::make_managed<SelectView>();
    where_ = Gtk::make_managed<WhereView>();
    group_ = Gtk::make_managed<GroupView>();
    having_ = Gtk::make_managed<HavingView>();
    order_ = Gtk::make_managed<OrderView>();
    limit_ = Gtk::make_managed<LimitView>();
    // This is the order of the tabs only; build_statements() has its own. FROM comes first because
    // the column pages take their choices from its tables.
    const std::pair<ExpressionView*, std::pair<const char*, std::string>> pages[] = {
        {from_, {"tavrin-clause-from", _("FROM")}},       {select_, {"tavrin-clause-select", _("SELECT")}},
        {where_, {"tavrin-clause-where", _("WHERE")}},    {group_, {"tavrin-clause-group", _("GROUP BY")}},
        {having_, {"tavrin-clause-having", _("HAVING")}}, {order_, {"tavrin-clause-order", _("ORDER BY")}},
        {limit_, {"tavrin-clause-limit", _("LIMIT")}},
    };
    for (const auto& [view, label] : pages) {
        book_->append_page(*view, *tab(label.first, label.second));
        book_->get_page(*view)->property_tab_expand() = true;
        // refresh() writes to statement_, which is made after this loop, so a page must not emit
        // "changed" from its own construction.
        view->signal_changed().connect([this](ExpressionView&) { refresh(); });
    }
    statement_ = Gtk::make_managed<Editor::CodeView>();
    // The minimum width holds because the end child may not shrink below it, however far the
    // divider is dragged.
    statement_->set_size_request(200, -1);
    statement_->set_show_line_numbers(false);
    // A preview: what is typed here would be overwritten by the next edit of a clause.
    gtk_text_view_set_editable(GTK_TEXT_VIEW(statement_->get_editor()), FALSE);
    Builder::set_accessible_label(statement_->get_text_view(), _("Statement"));
    paned_->set_start_child(*book_);
    paned_->set_end_child(*statement_);
    paned_->set_resize_start_child(true);
    paned_->set_shrink_end_child(false);
    append(*paned_);

    actions_ = std::make_unique<BuilderActions>(*this);
    // Widgets inside this view reach the actions by the prefix, as in "builder.move-up".
    insert_action_group("builder", actions_->get_group());
    // Only a page the user can see is loaded for (a notebook being torn down switches pages too).
    switch_ = book_->signal_switch_page().connect([this](Gtk::Widget* page, guint) {
        // initialize() calls switch_page() directly and so loads the open page even before the
        // view is mapped.
        if (get_mapped()) switch_page(page);
    });
}

BuilderView::~BuilderView() {
    // The notebook is torn down later, by the base class; a page switch then would call into a
    // view whose own part is already destroyed.
    switch_.disconnect();
}

// The connection is stored first, since switch_page() returns at once without one.
void BuilderView::initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection) {
    connection_ = connection;
    for (ExpressionView* view : {static_cast<ExpressionView*>(from_), static_cast<ExpressionView*>(select_),
                                 static_cast<ExpressionView*>(where_), static_cast<ExpressionView*>(group_),
                                 static_cast<ExpressionView*>(having_), static_cast<ExpressionView*>(order_),
                                 static_cast<ExpressionView*>(limit_)})
        view->initialize(connection, view == from_);
    // The page that is already open gets no switch signal, so its values are asked for here.
    switch_page(book_->get_nth_page(book_->get_current_page()));
}

// Null when the page is not an expression view, which is why the actions test the result.
ExpressionView* BuilderView::get_active() const {
    return dynamic_cast<ExpressionView*>(book_->get_nth_page(book_->get_current_page()));
}

// The FROM page's mapping is read anew at each switch, so tables added there are offered the next
// time a column page is opened. The LIMIT page loads nothing.
void BuilderView::switch_page(Gtk::Widget* page) {
    if (!connection_) return;
    if (page == from_)
        from_->get_values().load_entities();
    else if (page == select_)
        select_->get_values().load_columns_with_alias(from_->get_entity_mapping(), true);
    else if (page != limit_)
        if (auto* view = dynamic_cast<ExpressionView*>(page))
            view->get_values().load_columns_with_alias(from_->get_entity_mapping(), false);
}

// SELECT is written even when its page is empty; the other clauses are left out when they have no
// text. With "a" in SELECT, "t" in FROM and "a = 1" in WHERE the result is "SELECT a \nFROM t
// \nWHERE a = 1 \n".
std::string BuilderView::build_statements() const {
    std::string out = "SELECT " + select_->expression() + " \n";
    auto clause = [&out](const char* keyword, const std::string& text, const char* end) {
        if (!text.empty()) out += keyword + text + end;
    };
    clause("FROM ", from_->expression(), " \n");
    clause("WHERE ", where_->expression(), " \n");
    clause("GROUP BY ", group_->expression(), " \n");
    clause("HAVING ", having_->expression(), " \n");
    clause("ORDER BY ", order_->expression(), "\n");
    // No keyword is added here, so the page's own text has to be the complete clause.
    clause("", limit_->expression(), "\n");
    return out;
}

// The text is built from all pages each time instead of being patched, so the preview cannot drift
// from what they hold.
void BuilderView::refresh() { statement_->set_text(build_statements()); }

} // namespace Tavrin::Builder
