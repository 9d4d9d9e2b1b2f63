/*
 * Shows a list of snippets that can be narrowed by search text, database and category, and dragged
 * out as text. The list given to initialize passes through a filter model that joins three text
 * filters, then through a single selection into the list view. The search entry and both combo
 * rows lead to update_filters, which rewrites the filters' search texts, and the model refilters
 * by itself. Rows are built once, filled when bound to a snippet, and refilled while bound
 * whenever that snippet reports a change.
 */
#include "application/Panes/SnippetPane.hpp"

#include "application/Helpers/BuiltWidget.hpp"
#include "application/Helpers/ContextMenu.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/IntelliSense/CodeUnit.hpp"
#include "services/IntelliSense/SnippetSetting.hpp"
#include "Providers/Contract/ServerVendors.hpp"

#include <adwaita.h>
#include <gdkmm/contentprovider.h>
#include <giomm/menumodel.h>
#include <gtk/gtk.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/revealer.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/togglebutton.h>
#include <sigc++/adaptors/track_obj.h>

namespace Tavrin::Panes {

using IntelliSense::CodeUnit;

namespace {

// Looks up the C++ object already attached to the item and creates none; anything else gives null.
// The pointer is borrowed, so the item must outlive its use.
CodeUnit* unit_of(gpointer item) {
    return item ? dynamic_cast<CodeUnit*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(item))) : nullptr;
}

// A snippet's text property, as the filters read it.
template <std::string (CodeUnit::*Get)() const>
char* snippet_text(GObject* item, gpointer) {
    // The getter is a template argument because a plain C callback cannot carry a member pointer;
    // each property gets a function of its own.
    const CodeUnit* unit = unit_of(item);
    // The copy is made while the getter's temporary string still exists, and the expression that
    // called frees it.
    return g_strdup(unit ? (unit->*Get)().c_str() : "");
}

// Matches any part of the text without regard to case, so "sel" finds "SELECT". The filter takes
// over the expression, and the caller owns the returned filter.
GtkStringFilter* text_filter(GCallback read) {
    GtkStringFilter* filter =
        gtk_string_filter_new(gtk_cclosure_expression_new(G_TYPE_STRING, nullptr, 0, nullptr, read, nullptr, nullptr));
    gtk_string_filter_set_ignore_case(filter, TRUE);
    gtk_string_filter_set_match_mode(filter, GTK_STRING_FILTER_MATCH_MODE_SUBSTRING);
    return filter;
}

// Gives an empty string when nothing is selected or the item is not a string object.
std::string selected_text(AdwComboRow* combo) {
    gpointer item = adw_combo_row_get_selected_item(combo);
    return item && GTK_IS_STRING_OBJECT(item) ? gtk_string_object_get_string(GTK_STRING_OBJECT(item)) : "";
}

// A null search lets every item pass, so empty text switches this one filter off without touching
// the others.
void set_search(GtkStringFilter* filter, const std::string& text) {
    gtk_string_filter_set_search(filter, text.empty() ? nullptr : text.c_str());
}

// The row's labels from its snippet, at bind time and whenever the snippet changes.
void fill_row(GObject* item, GParamSpec*, gpointer row) {
    // Finds the labels by their place in the widgets that setup builds: the row's last child is
    // the text box, its first child the line with trigger and category, and the description
    // follows. A change to that nesting has to be made here too.
    const CodeUnit* unit = unit_of(item);
    auto* box = static_cast<Gtk::Widget*>(row);
    auto* text = box->get_last_child();
    auto* line = text->get_first_child();
    auto* trigger = dynamic_cast<Gtk::Label*>(line->get_first_child());
    auto* category = dynamic_cast<Gtk::Label*>(trigger->get_next_sibling());
    auto* description = dynamic_cast<Gtk::Label*>(line->get_next_sibling());
    // Without a snippet the labels are emptied, as a reused row would otherwise keep the old
    // texts.
    trigger->set_text(unit ? unit->get_trigger() : std::string());
    category->set_text(unit ? unit->get_category() : std::string());
    description->set_text(unit ? unit->get_description() : std::string());
}

} // namespace

SnippetPane* SnippetPane::create() {
    return Helpers::built_widget<SnippetPane>("/app/ui/Panes/snippet.ui", "snippet_pane");
}

SnippetPane::SnippetPane(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder) : Gtk::Box(cobject) {
    entry_search_ = builder->get_widget<Gtk::SearchEntry>("entry_search");
    button_filter_ = builder->get_widget<Gtk::ToggleButton>("button_filter");
    revealer_ = builder->get_widget<Gtk::Revealer>("revealer");
    combo_database_ = ADW_COMBO_ROW(builder->get_object("combo_database")->gobj());
    combo_category_ = ADW_COMBO_ROW(builder->get_object("combo_category")->gobj());
    list_ = builder->get_widget<Gtk::ListView>("list_snippet");

    std::vector<Glib::ustring> databases{"", "General", std::string(Providers::Contract::ServerVendors::array_support[0])};
    std::vector<Glib::ustring> categories{""};
    for (const auto& category : IntelliSense::SnippetSetting::categories()) categories.emplace_back(category);
    // The combo row keeps its own reference, so the temporary list may go at the end of the
    // statement.
    adw_combo_row_set_model(combo_database_, G_LIST_MODEL(Gtk::StringList::create(databases)->gobj()));
    adw_combo_row_set_model(combo_category_, G_LIST_MODEL(Gtk::StringList::create(categories)->gobj()));
    // Selected before the handlers are connected further down, so this does not run update_filters
    // while the filters do not exist yet.
    adw_combo_row_set_selected(combo_database_, 0);
    adw_combo_row_set_selected(combo_category_, 0);

    by_trigger_ = text_filter(G_CALLBACK(Helpers::guarded<snippet_text<&CodeUnit::get_trigger>>));
    by_database_ = text_filter(G_CALLBACK(Helpers::guarded<snippet_text<&CodeUnit::get_database>>));
    by_category_ = text_filter(G_CALLBACK(Helpers::guarded<snippet_text<&CodeUnit::get_category>>));
    GtkMultiFilter* every = GTK_MULTI_FILTER(gtk_every_filter_new());
    for (GtkStringFilter* filter : {by_trigger_, by_database_, by_category_}) {
        // Appending hands one reference to the joined filter; the extra one keeps the pane's
        // pointer valid until the destructor returns it.
        g_object_ref(filter);
        gtk_multi_filter_append(every, GTK_FILTER(filter));
    }
    // Starts without a source, so the list stays empty until initialize gives it one. The model
    // takes over the joined filter.
    filter_model_ = gtk_filter_list_model_new(nullptr, GTK_FILTER(every));
    // The wrapper takes over the new model's only reference and the selection then keeps it, so
    // filter_model_ is borrowed and depends on the selection staying alive.
    selection_ = Gtk::SingleSelection::create(Glib::wrap(G_LIST_MODEL(filter_model_)));
    list_->set_model(selection_);

    // The entry emits this shortly after typing pauses, not at each letter, which spares
    // refiltering in between.
    entry_search_->signal_search_changed().connect(sigc::mem_fun(*this, &SnippetPane::update_filters));
    for (AdwComboRow* combo : {combo_database_, combo_category_})
        Glib::wrap(GTK_WIDGET(combo))->connect_property_changed("selected", sigc::mem_fun(*this, &SnippetPane::update_filters));
    // The button only shows or hides the combo rows; what they have selected keeps filtering while
    // they are hidden.
    button_filter_->signal_toggled().connect([this] { revealer_->set_reveal_child(button_filter_->get_active()); });

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name("tavrin-pane-snippet"); // the snippet icon of the bundle
        image->set_icon_size(Gtk::IconSize::LARGE);
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
        text->set_hexpand(true);
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        auto* trigger = Gtk::make_managed<Gtk::Label>();
        trigger->set_xalign(0);
        trigger->set_hexpand(true);
        trigger->set_ellipsize(Pango::EllipsizeMode::END);
        trigger->add_css_class("heading");
        auto* category = Gtk::make_managed<Gtk::Label>();
        category->add_css_class("dim-label");
        auto* description = Gtk::make_managed<Gtk::Label>();
        description->set_xalign(0);
        description->set_wrap(true);
        description->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        line->append(*trigger);
        line->append(*category);
        text->append(*line);
        text->append(*description);
        row->append(*image);
        row->append(*text);
        item->set_child(*row);
    });
    // Bind and unbind must use the very same function address, since unbind finds the handler to
    // remove by function and row.
    constexpr auto refill = Helpers::guarded<[](GObject* item, GParamSpec* spec, gpointer row) { fill_row(item, spec, row); }>;
    factory->signal_bind().connect([refill](const Glib::RefPtr<Gtk::ListItem>& item) {
        GObject* unit = item->get_item() ? item->get_item()->gobj() : nullptr;
        // Filled by hand first, because "notify" comes only with a later change.
        fill_row(unit, nullptr, item->get_child());
        if (unit) g_signal_connect(unit, "notify", G_CALLBACK(refill), item->get_child());
    });
    // Without this, a row reused for another snippet would still be overwritten when its former
    // snippet changes.
    factory->signal_unbind().connect([refill](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (GObject* unit = item->get_item() ? item->get_item()->gobj() : nullptr)
            g_signal_handlers_disconnect_by_func(unit, reinterpret_cast<gpointer>(refill), item->get_child());
    });
    list_->set_factory(factory);

    auto menu = std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object("menu_model"));
    context_menu_ = Helpers::make_context_menu(GTK_WIDGET(list_->gobj()), menu ? menu->gobj() : nullptr);
    // Clears the pointer when the list is destroyed; track_obj removes the handler if the pane
    // goes first.
    list_->signal_destroy().connect(sigc::track_obj([this] { context_menu_ = nullptr; }, *this));

    auto click = Gtk::GestureClick::create();
    click->set_button(0);
    // The capture phase sees the press before the rows' own gestures can claim it.
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([this, click = click.get()](int, double x, double y) {
        if (click->get_current_button() == GDK_BUTTON_SECONDARY) Helpers::popup_context_menu(context_menu_, x, y);
    });
    list_->add_controller(click);

    auto drag = Gtk::DragSource::create();
    drag->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            // The text is read when the drag starts and comes from the selected snippet; the
            // pointer's coordinates play no part. It travels as a plain string value, which text
            // fields accept.
            Glib::Value<Glib::ustring> value;
            value.init(value.value_type());
            value.set(drag_text());
            return Gdk::ContentProvider::create(value);
        },
        false);
    list_->add_controller(drag);
}

SnippetPane::~SnippetPane() {
    // Returns the extra references taken in the constructor; the joined filter holds its own.
    for (GtkStringFilter* filter : {by_trigger_, by_database_, by_category_}) g_object_unref(filter);
}

// May be called again to swap the source: filters and selection model stay in place. A null list
// is logged and the current one kept.
void SnippetPane::initialize(const Glib::RefPtr<Gio::ListModel>& snippets) {
    if (!snippets) {
        g_critical("SnippetPane: snippets != NULL");
        return;
    }
    gtk_filter_list_model_set_model(filter_model_, snippets->gobj());
}

// Null when no row is selected, as when the filters leave nothing to show.
Glib::RefPtr<CodeUnit> SnippetPane::get_selected() const {
    return std::dynamic_pointer_cast<CodeUnit>(selection_->get_selected_item());
}

std::string SnippetPane::drag_text() const {
    auto unit = get_selected();
    return unit ? unit->get_text() : std::string();
}

// All three texts are read again whichever control changed. With "sel" typed, "General" chosen and
// no category text, a snippet stays if its trigger contains "sel" and its database contains
// "general", in any letter case.
void SnippetPane::update_filters() {
    set_search(by_trigger_, entry_search_->get_text());
    set_search(by_database_, selected_text(combo_database_));
    set_search(by_category_, selected_text(combo_category_));
}

} // namespace Tavrin::Panes
