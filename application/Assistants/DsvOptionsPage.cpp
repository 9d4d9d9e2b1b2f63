/*
 * Lets the user set how delimited text is laid out and turns the choices into entries of the
 * wizard's option map. The widgets hold the state of the simple choices, while the quoting rules
 * live in rules_, a list store that the table shows through selection_. Typing in a cell goes
 * through set_rule_cell straight into the rule, and the toolbar's buttons change the list itself.
 * initialize() presets the widgets from the chosen format, and completion() reads widgets and
 * rules back when Next leaves the page.
 */
#include "application/Assistants/DsvOptionsPage.hpp"

#include "application/Dialogs/DialogSupport.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/columnview.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/switch.h>

namespace Tavrin::Assistants {

namespace {

// The values behind the drop-downs' labels, in the same order.
const char* const separators[] = {",", "\t", ";", "|"};
const char* const row_separators[] = {"\r\n", "\r", "\n"};
const char* const nulls[] = {"", "undefined", "\\N"};
const char* const quote_times[] = {"ifneed", "always"};
// Unix line ends by default, as the rest of the program writes text.
constexpr guint default_row_separator = 2;

// Maps the selected position to its value, with N taken from the array: position 1 of separators
// gives a tab. With nothing selected the position is GTK_INVALID_LIST_POSITION, the largest guint,
// so it fails the check and gives an empty string.
template <std::size_t N>
std::string chosen(const Gtk::DropDown& drop, const char* const (&values)[N]) {
    const guint at = drop.get_selected();
    return at < N ? values[at] : std::string();
}

std::string trimmed(const std::string& text) { return Verdane::Helpers::StringHelper::strip(text); }

} // namespace

// A GObject, since a Gio::ListStore holds nothing else. The four values stand in column order:
// left quote, right quote, escaped left, escaped right.
class DsvOptionsPage::QuoteRule : public Glib::Object {
public:
    static Glib::RefPtr<QuoteRule> create(std::array<std::string, 4> values) {
        // The new object's first reference passes to the RefPtr; taking another one here would
        // leak the rule.
        auto rule = Glib::make_refptr_for_instance(new QuoteRule());
        rule->values = std::move(values);
        return rule;
    }
    std::array<std::string, 4> values;

protected:
    // Naming the typeid makes glibmm register a separate GType for this class.
    QuoteRule() : Glib::ObjectBase(typeid(QuoteRule)) {}
};

DsvOptionsPage::DsvOptionsPage(Assistant& assistant) : BasePage(assistant) {
    title_ = _("Format(DSV) options");
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Assistants/option_dsv.ui");
    append(*builder->get_widget<Gtk::Widget>("root"));
    separator_ = builder->get_widget<Gtk::DropDown>("drop_separator");
    rownew_ = builder->get_widget<Gtk::DropDown>("drop_rownew");
    null_ = builder->get_widget<Gtk::DropDown>("drop_null");
    quote_time_ = builder->get_widget<Gtk::DropDown>("drop_quote_time");
    trim_ = builder->get_widget<Gtk::Switch>("switch_trim");
    header_ = builder->get_widget<Gtk::Switch>("switch_header");
    prefix_ = ADW_ENTRY_ROW(builder->get_object("entry_prefix")->gobj());
    suffix_ = ADW_ENTRY_ROW(builder->get_object("entry_suffix")->gobj());
    preview_ = builder->get_widget<Gtk::Label>("label_preview");
    quote_expander_ = ADW_EXPANDER_ROW(builder->get_object("expander_quote")->gobj());
    // Held until the handlers on them are cut, whatever order the page's children go in.
    for (gpointer held : {static_cast<gpointer>(prefix_), static_cast<gpointer>(suffix_), static_cast<gpointer>(quote_expander_)})
        g_object_ref(held);
    // GTK 4.8 names a drop-down but not the button inside, which is what the keyboard reaches.
    for (auto [drop, label] : {std::pair{separator_, _("Value separator")}, std::pair{rownew_, _("Row separator")},
                               std::pair{null_, _("Null value text")}, std::pair{quote_time_, _("Quote time")}})
        Helpers::name_inner_buttons(GTK_WIDGET(drop->gobj()), label);
    // Position 2 is "\n" here and the semicolon for the separator below, so the order of entries
    // in the .ui file must match the arrays above.
    rownew_->set_selected(default_row_separator);
    separator_->set_selected(2);

    // The swapped connection hands over the page as the first argument, so a lambda without
    // captures can serve as a plain C callback.
    g_signal_connect_swapped(prefix_, "changed", G_CALLBACK(Helpers::guarded<([](DsvOptionsPage* self) {
                                 self->refresh_preview();
                             })>),
                             this);
    g_signal_connect_swapped(suffix_, "changed", G_CALLBACK(Helpers::guarded<([](DsvOptionsPage* self) {
                                 self->refresh_preview();
                             })>),
                             this);

    // The toolbar is usable only while the table shows.
    auto* bar = Gtk::make_managed<Widgets::Toolbar>();
    bar->add_css_class("slimbar");
    auto* holder = builder->get_widget<Gtk::Box>("toolbar_quote");
    holder->append(*bar);
    // The holder is kept rather than the bar: making it insensitive reaches the whole toolbar
    // inside it.
    toolbar_ = holder;
    auto add = [&](const char* label, const char* tooltip, const char* icon, std::function<void()> run) {
        auto* button = Widgets::tool_button(nullptr, label, tooltip, icon);
        button->signal_clicked().connect(std::move(run));
        bar->append(*button);
    };
    add(_("Append"), _("Append a new item on the end"), "list-add-symbolic", [this] { append_rule(); });
    add(_("Delete"), _("Delete selected item"), "edit-delete-symbolic", [this] { delete_rule(); });
    bar->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
    add(_("Move up"), _("Move selected item forward"), "go-up-symbolic", [this] { move_rule(true); });
    add(_("Move down"), _("Move selected item backward"), "go-down-symbolic", [this] { move_rule(false); });
    bar->set_toolbar_style(Widgets::ToolbarStyle::Icon);
    toolbar_->set_sensitive(false);
    g_signal_connect_swapped(quote_expander_, "notify::expanded",
                             G_CALLBACK(Helpers::guarded<([](DsvOptionsPage* self) {
                                 self->toolbar_->set_sensitive(adw_expander_row_get_expanded(self->quote_expander_));
                             })>),
                             this);

    rules_ = Gio::ListStore<QuoteRule>::create();
    // The starting rules escape a quote by doubling it, one for double and one for single quotes.
    rules_->append(QuoteRule::create({"\"", "\"", "\"\"", "\"\""}));
    rules_->append(QuoteRule::create({"'", "'", "''", "''"}));
    selection_ = Gtk::SingleSelection::create(rules_);
    // Both settings are needed for a table with no selected row, the state it starts in;
    // autoselect would pick a row by itself.
    selection_->set_autoselect(false);
    selection_->set_can_unselect(true);
    selection_->set_selected(GTK_INVALID_LIST_POSITION);
    // The table is built on selection_, so the list and the selection must exist by now.
    build_table();
    builder->get_widget<Gtk::ScrolledWindow>("scroll_quote")->set_child(*table_);
    refresh_preview();
}

DsvOptionsPage::~DsvOptionsPage() {
    // The handlers carry a raw pointer to this page. The references taken in the constructor keep
    // the three rows valid up to here, and are given back only after the handlers are cut.
    g_signal_handlers_disconnect_by_data(prefix_, this);
    g_signal_handlers_disconnect_by_data(suffix_, this);
    g_signal_handlers_disconnect_by_data(quote_expander_, this);
    for (gpointer held : {static_cast<gpointer>(prefix_), static_cast<gpointer>(suffix_), static_cast<gpointer>(quote_expander_)})
        g_object_unref(held);
}

void DsvOptionsPage::build_table() {
    table_ = Gtk::make_managed<Gtk::ColumnView>(selection_);
    table_->set_show_row_separators(true);
    table_->set_show_column_separators(true);
    Helpers::name_widget(GTK_WIDGET(table_->gobj()), _("Quotation rules"));
    // N_ only marks the titles for translation; the lookup happens in the loop, once the language
    // is known.
    const char* titles[] = {N_("Quote left"), N_("Quote right"), N_("Escape left"), N_("Escape right")};
    for (int column = 0; column < 4; ++column) {
        auto factory = Gtk::SignalListItemFactory::create();
        const std::string title = _(titles[column]);
        // Setup makes the entry for a list item, which the view may then reuse for other rows;
        // what belongs to one rule waits for bind. The title is captured by value because the
        // factory outlives this loop.
        factory->signal_setup().connect([title](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* entry = Gtk::make_managed<Gtk::Entry>();
            entry->set_has_frame(false);
            Helpers::name_widget(GTK_WIDGET(entry->gobj()), title.c_str());
            item->set_child(*entry);
        });
        factory->signal_bind().connect([this, column](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* entry = dynamic_cast<Gtk::Entry*>(item->get_child());
            auto rule = std::dynamic_pointer_cast<QuoteRule>(item->get_item());
            if (!entry || !rule) return;
            // Filled before the handler is connected, so showing a rule does not count as typing
            // and write the text back.
            entry->set_text(rule->values[static_cast<std::size_t>(column)]);
            // A raw pointer, as a counted one inside the entry's own handler would make the item
            // and its entry keep each other alive.
            Gtk::ListItem* list_item = item.get();
            auto changed = entry->signal_changed().connect([this, entry, list_item, column] {
                // The position is read at each change, not at bind, because inserting, deleting or
                // moving other rows can shift this one.
                set_rule_cell(list_item->get_position(), column, entry->get_text());
            });
            // The connection is stored on the entry so that unbind can find it; the entry frees it
            // when the data is replaced or the entry goes.
            entry->set_data("changed", new sigc::connection(changed),
                            [](gpointer data) { delete static_cast<sigc::connection*>(data); });
        });
        factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
            if (auto* entry = item->get_child()) {
                // Without this cut, a reused entry would keep the handler of its earlier binding
                // and gain another at the next one. Clearing the data afterwards deletes the
                // connection object.
                if (auto* changed = static_cast<sigc::connection*>(entry->get_data("changed"))) changed->disconnect();
                entry->set_data("changed", nullptr);
            }
        });
        auto col = Gtk::ColumnViewColumn::create(title, factory);
        col->set_expand(true);
        table_->append_column(col);
    }
}

void DsvOptionsPage::set_prefix(const std::string& text) { Dialogs::set_editable_text(GTK_WIDGET(prefix_), text); }
void DsvOptionsPage::set_suffix(const std::string& text) { Dialogs::set_editable_text(GTK_WIDGET(suffix_), text); }

std::string DsvOptionsPage::get_preview() const { return preview_->get_text(); }

void DsvOptionsPage::refresh_preview() {
    // Plain text: what was typed is never markup.
    preview_->set_use_markup(false);
    preview_->set_text(Tools::format_text(_("Row preview: [%s] --- [%s]"), Dialogs::editable_text(GTK_WIDGET(prefix_)),
                                          Dialogs::editable_text(GTK_WIDGET(suffix_))));
}

void DsvOptionsPage::initialize() {
    const auto& options = assistant_.get_options();
    const auto it = options.find("FORMAT");
    const std::string format = it == options.end() ? std::string() : it->second;
    // The presets are positions in separators: csv takes 0, tsv takes 1, and another or absent
    // format takes 2 and leaves the choice open.
    if (format == "csv") separator_->set_selected(0);
    else if (format == "tsv") separator_->set_selected(1);
    else separator_->set_selected(2);
    separator_->set_sensitive(format != "csv" && format != "tsv");
    null_->set_selected(0);
    quote_time_->set_selected(0);
    rownew_->set_selected(default_row_separator);
    refresh_preview();
    // Set straight to Completed, since the presets are a valid answer: Next can leave the page
    // untouched.
    state_ = PageState::Completed;
}

std::vector<std::array<std::string, 4>> DsvOptionsPage::get_rules() const {
    std::vector<std::array<std::string, 4>> out;
    // The values are copied, so changing the result leaves the table alone.
    for (guint i = 0; i < rules_->get_n_items(); ++i) out.push_back(rules_->get_item(i)->values);
    return out;
}

void DsvOptionsPage::set_rule_cell(guint row, int column, const std::string& text) {
    // An item that is no longer bound reports GTK_INVALID_LIST_POSITION, which is past the end and
    // so ignored.
    if (row >= rules_->get_n_items() || column < 0 || column > 3) return;
    // The rule is changed in place, without a signal from the list, so the entry is not bound
    // again under the user's cursor.
    rules_->get_item(row)->values[static_cast<std::size_t>(column)] = trimmed(text);
}

void DsvOptionsPage::append_rule() {
    const guint selected = selection_->get_selected();
    const guint n = rules_->get_n_items();
    guint at = 0;
    // With row 1 selected, the new rule goes in at 2 and becomes the selected one.
    if (selected != GTK_INVALID_LIST_POSITION) at = selected + 1;
    else if (n == 0) at = 0;
    // The four values start empty, and completion() leaves the rule out until all are filled.
    rules_->insert(at, QuoteRule::create({}));
    selection_->set_selected(at);
}

void DsvOptionsPage::delete_rule() {
    const guint selected = selection_->get_selected();
    if (selected == GTK_INVALID_LIST_POSITION || selected >= rules_->get_n_items()) return;
    rules_->remove(selected);
}

void DsvOptionsPage::move_rule(bool up) {
    const guint selected = selection_->get_selected();
    const guint n = rules_->get_n_items();
    if (selected == GTK_INVALID_LIST_POSITION || selected >= n) return;
    // The first row cannot go up nor the last one down; this also keeps selected - 1 from wrapping
    // around below zero.
    if (up ? selected == 0 : selected + 1 >= n) return;
    // This reference keeps the rule alive while it is out of the list.
    auto rule = rules_->get_item(selected);
    rules_->remove(selected);
    const guint to = up ? selected - 1 : selected + 1;
    // The target counts positions after the removal: of 3 rules, moving row 1 down leaves 2, and
    // inserting at 2 puts it last.
    rules_->insert(to, rule);
    // The removal took the selection off the rule; setting it again lets repeated clicks move the
    // same one.
    selection_->set_selected(to);
}

void DsvOptionsPage::completion() {
    auto& options = assistant_.get_options();
    options["DELIMITER_COLUMN"] = chosen(*separator_, separators);
    options["DELIMITER_ROWNEW"] = chosen(*rownew_, row_separators);
    options["NULL_VALUE"] = chosen(*null_, nulls);
    options["ROW_PREFIX"] = trimmed(Dialogs::editable_text(GTK_WIDGET(prefix_)));
    options["ROW_SUFFIX"] = trimmed(Dialogs::editable_text(GTK_WIDGET(suffix_)));
    options["HAS_HEADER"] = header_->get_active() ? "true" : "false";
    options["TRIMSPACES"] = trim_->get_active() ? "true" : "false";
    options["QUOTATION_TIME"] = chosen(*quote_time_, quote_times);
    std::string list;
    for (const auto& rule : get_rules()) {
        bool complete = true;
        // One empty cell is enough to skip the rule, so a half-typed row does not reach the list.
        for (const auto& value : rule) complete = complete && !value.empty();
        if (!complete) continue;
        if (!list.empty()) list += ';';
        // Values are joined by "-" and rules by ";": the rule ', ', '', '' becomes '-'-''-''.
        list += rule[0] + "-" + rule[1] + "-" + rule[2] + "-" + rule[3];
    }
    options["QUOTATION_LIST"] = list;
    // Comes last, so that handlers of the completed signal find the options already written.
    BasePage::completion();
}

} // namespace Tavrin::Assistants
