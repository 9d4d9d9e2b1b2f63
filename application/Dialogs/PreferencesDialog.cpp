/*
 * Connects the rows of a preferences window to properties of the stored settings, in both
 * directions. Each row is described by a Binding: push copies the stored value into the widget,
 * and pull validates the widget's value, stores it and runs the row's follow-up action. Two flags
 * on the binding keep one direction from triggering the other, and the dialog's state keeps
 * construction from counting as a user change. The style scheme and shortcut lists are costly, so
 * they are built in small steps after their page is first shown. Timers, signal handlers and
 * bindings refer to the dialog by plain pointer, so the destructor has to detach them.
 */
#include "application/Dialogs/PreferencesDialog.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "application/Dialogs/ImageChooser.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ColorHelper.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Helpers/PropertyTarget.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "services/Integrate/OpenAI.hpp"
#include "core/Contracts/Setting/DataGridSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <adwaita.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/ustring.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <charconv>

namespace Tavrin::Dialogs {

using Verdane::Foundation::LoggingService;
using Verdane::Helpers::StringHelper;

namespace {

// A row whose title equals this action name is a practice row: its label follows the keys pressed,
// but no accelerator is set or removed for it.
constexpr const char* sample_action = "app.test-action";
constexpr auto first_view_delay = std::chrono::milliseconds(500);

// Reads either integer type as unsigned. A negative number becomes 0 instead of wrapping to a huge
// value, and a value of another type also gives 0.
std::uint64_t as_unsigned(const PropertyValue& v) {
    if (auto p = std::get_if<std::uint64_t>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return *p < 0 ? 0 : static_cast<std::uint64_t>(*p);
    return 0;
}

// The signed counterpart of as_unsigned, used for spin buttons. Values of a type other than the
// two integers give 0.
std::int64_t as_integer(const PropertyValue& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<std::int64_t>(*p);
    return 0;
}

// Preferences hold no date-times, which have no equality.
bool same_value(const PropertyValue& a, const PropertyValue& b) {
    // The alternatives must match before the visit, because std::get<T>(b) throws when b holds
    // another type. It also means that a signed 1 and an unsigned 1 do not count as equal.
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<Glib::DateTime>(a)) return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The branch is chosen at compile time, so no == is instantiated for Glib::DateTime.
            // At run time that type has already been turned away above.
            if constexpr (std::is_same_v<T, Glib::DateTime>) return false;
            else return x == std::get<T>(b);
        },
        a);
}

std::string as_text(const PropertyValue& v) {
    if (auto p = std::get_if<std::string>(&v)) return *p;
    return {};
}

// Tells which keys a shortcut row leaves to GTK instead of recording them. Returning true here
// makes shortcut_key_pressed report the key as unhandled.
bool is_passed_on(guint keyval) {
    switch (keyval) {
    // Navigation moves between rows, Tab and Escape leave the list or the window.
    case GDK_KEY_Left: case GDK_KEY_Right: case GDK_KEY_Up: case GDK_KEY_Down:
    case GDK_KEY_Home: case GDK_KEY_End: case GDK_KEY_Page_Up: case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Left: case GDK_KEY_KP_Right: case GDK_KEY_KP_Up: case GDK_KEY_KP_Down:
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: case GDK_KEY_KP_Tab: case GDK_KEY_Escape:
    // A modifier alone is the start of a combination, not one.
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: case GDK_KEY_Control_L: case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Meta_L: case GDK_KEY_Meta_R:
    case GDK_KEY_Super_L: case GDK_KEY_Super_R: case GDK_KEY_Hyper_L: case GDK_KEY_Hyper_R:
    case GDK_KEY_ISO_Level3_Shift: case GDK_KEY_ISO_Level5_Shift: case GDK_KEY_Caps_Lock:
    case GDK_KEY_Num_Lock: case GDK_KEY_Shift_Lock:
        return true;
    default:
        return false;
    }
}

// The label was attached to the row under this key by build_shortcuts or build_shortcut_row. A row
// without one gives null, which the caller tests.
GtkShortcutLabel* shortcut_label_of(GtkWidget* row) {
    return GTK_SHORTCUT_LABEL(g_object_get_data(G_OBJECT(row), "shortcut-label"));
}

} // namespace

// --- making -----------------------------------------------------------------------------------

std::uint32_t PreferencesDialog::log_slice_size(unsigned file_size_max) {
    // Converts MiB to bytes: 5 gives 5242880. The product is 32 bits wide, and a result of 0, as
    // for a size of 0, is replaced by 1 MiB.
    const std::uint32_t bytes = static_cast<std::uint32_t>(file_size_max) * 1048576u;
    return bytes == 0 ? 1048576u : bytes;
}

PreferencesDialog* PreferencesDialog::create(Contracts::Ide::IApplication& context) {
    // The constructor dereferences the settings without a test, so their absence is caught here.
    // Callers must be ready for a null dialog.
    if (!context.get_setting()) {
        g_critical("PreferencesDialog::create: no preferences");
        return nullptr;
    }
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/preference.ui");
    return Gtk::Builder::get_widget_derived<PreferencesDialog>(builder, "preference", context);
}

PreferencesDialog::PreferencesDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                     Contracts::Ide::IApplication& context)
    : Gtk::Window(cobject), context_(context), setting_(context.get_setting()) {
    // Indexes the builder's widgets by id for get_widget. This has to run before the lookups below
    // and before bind_rows. Objects that are not widgets, such as adjustments, are left out.
    for (const auto& object : builder->get_objects()) {
        GObject* o = object->gobj();
        if (!GTK_IS_WIDGET(o)) continue;
        if (const char* id = gtk_buildable_get_buildable_id(GTK_BUILDABLE(o))) widgets_.emplace_back(id, GTK_WIDGET(o));
    }
    if (auto* main = context_.get_main_window(); main && main->get_window()) set_transient_for(*main->get_window());
    group_style_schema_ = get_widget("group_style_schema");
    page_shortcut_ = get_widget("page_shortcut");

    // The languages offered, in the order of the stored index.
    const char* locales[] = {_("Auto"), _("English"), _("Chinese (Mainland)"), _("Chinese simplified"),
                             _("Chinese traditional"), nullptr};
    GtkStringList* languages = gtk_string_list_new(locales);
    adw_combo_row_set_model(ADW_COMBO_ROW(get_widget("combo_app_locale")), G_LIST_MODEL(languages));
    // The combo row keeps its own reference to the model.
    g_object_unref(languages);

    // Runs while the state is still Building, so pull ignores widget changes made during the
    // setup.
    bind_rows(builder);

    g_signal_connect_swapped(get_widget("button_app_background_color"), "clicked",
                             G_CALLBACK(Helpers::guarded<[](PreferencesDialog* self) { self->choose_background_color(); }>), this);
    g_signal_connect_swapped(get_widget("button_app_background_image"), "clicked",
                             G_CALLBACK(Helpers::guarded<[](PreferencesDialog* self) { self->make_titlebar_css_with_image(); }>), this);
    g_signal_connect_swapped(get_widget("button_external_editor"), "clicked",
                             G_CALLBACK(Helpers::guarded<[](PreferencesDialog* self) { self->choose_external_editor(); }>), this);
    g_signal_connect_swapped(get_widget("button_network_proxy_password"), "toggled",
                             G_CALLBACK(Helpers::guarded<[](PreferencesDialog* self) { self->toggle_password(); }>), this);

    // The rows of the proxy other than its switch count only while it is on.
    for (const char* id : {"combo_network_proxy_type", "row_entry_network_proxy_host", "row_entry_network_proxy_port",
                           "row_entry_network_proxy_username", "row_entry_network_proxy_password"})
        g_object_bind_property(get_widget("switch_network_proxy"), "active", get_widget(id), "sensitive",
                               G_BINDING_SYNC_CREATE);

    // Connected before the direct call below: the handler covers later page changes, and the call
    // covers the page already visible, for which no notification would come.
    g_signal_connect_swapped(gobj(), "notify::visible-page",
                             G_CALLBACK(Helpers::guarded<[](PreferencesDialog* self) { self->page_shown(); }>), this);
    page_shown();

    // From here on pull accepts changes. It must stay the last step, or values set while filling
    // the rows could be taken for the user's.
    state_ = State::Built;
}

PreferencesDialog::~PreferencesDialog() {
    // Settings sections and timers can outlive the dialog, and their callbacks hold a plain
    // `this`, so they are detached before any member goes.
    for (auto& c : connections_) c.disconnect();
    for (auto& t : timers_) t.disconnect();
    if (shortcut_tick_) remove_tick_callback(shortcut_tick_);
    // These handlers carry the Binding as their data, not the dialog, so the disconnects by `this`
    // below would not find them.
    for (auto& b : bindings_)
        if (b->handler) g_signal_handler_disconnect(b->widget, b->handler);
    g_signal_handlers_disconnect_by_data(gobj(), this);
    if (style_manager_) g_signal_handlers_disconnect_by_data(style_manager_, this);
    for (const auto& [id, widget] : widgets_) g_signal_handlers_disconnect_by_data(widget, this);
    for (GtkWidget* row : shortcut_rows_) g_signal_handlers_disconnect_by_data(row, this);
    // The chooser's response handler captures the dialog, so a chooser still open is hidden with
    // it.
    if (editor_chooser_) editor_chooser_->hide();
}

AdwPreferencesWindow* PreferencesDialog::get_window() const {
    return ADW_PREFERENCES_WINDOW(const_cast<GtkWindow*>(gobj()));
}

void PreferencesDialog::closing() {
    // The grid style and other listeners rebuild once for everything changed here.
    if (state_ == State::Changed) setting_->signal_changed().emit();
}

// A linear search that returns the first widget with the id, or null when there is none. It also
// finds the scheme buttons added later under "scheme:" ids.
GtkWidget* PreferencesDialog::get_widget(const std::string& id) const {
    for (const auto& [name, widget] : widgets_)
        if (name == id) return widget;
    return nullptr;
}

// --- bindings ---------------------------------------------------------------------------------

void PreferencesDialog::bind_rows(const Glib::RefPtr<Gtk::Builder>&) {
    auto& setting = *setting_;
    auto& general = *setting.get_general();
    auto& editor = *setting.get_editor();
    auto& grid = *setting.get_datagrid();
    auto& network = *setting.get_network();
    auto& logging = *setting.get_logging();
    auto& tool = *setting.get_datatool();

    // Builds the stored values for combos whose setting is the item's position: indexes(3) gives
    // the unsigned values 0, 1 and 2.
    const auto indexes = [](unsigned count) {
        std::vector<PropertyValue> values;
        for (unsigned i = 0; i < count; ++i) values.emplace_back(std::uint64_t(i));
        return values;
    };
    // A stored index past the list shows as the first item.
    const auto by_index = [](unsigned count) {
        // Maps a stored index to the item to show. With a count of 5, a stored 3 selects item 3
        // and a stored 9 selects item 0.
        return [count](const PropertyValue& v) {
            const auto i = as_unsigned(v);
            return i < count ? static_cast<unsigned>(i) : 0u;
        };
    };
    // The index of the first value equal to the stored one, else the first.
    const auto by_value = [](std::vector<PropertyValue> values) {
        // The captured list must have the same order as the combo's items, since the position
        // found is used directly as the selected item.
        return [values](const PropertyValue& v) {
            const auto it = std::find_if(values.begin(), values.end(), [&v](const PropertyValue& x) { return same_value(x, v); });
            return it == values.end() ? 0u : static_cast<unsigned>(it - values.begin());
        };
    };

    // general
    bind_combo(general, "user-locale", "combo_app_locale", indexes(5), by_index(5));
    // bindings_.back() is the row bound just above, so a follow-up action must be attached before
    // the next bind call. It may be set after listening has started, because pull does nothing
    // while the dialog is being built.
    bindings_.back()->after_change = [this] { restart_toast(); };
    bind_combo(general, "color-scheme", "combo_app_theme", indexes(5), by_index(5));
    // The stored index is cast straight to AdwColorScheme, so the order of the combo's items has
    // to match that enumeration.
    bindings_.back()->after_change = [this] {
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                           static_cast<AdwColorScheme>(setting_->get_general()->get_color_scheme()));
    };
    bind_entry(general, "titlebar-background", "entry_app_background", &PreferencesDialog::check_titlebar_background);
    // Runs after the new text passed its check and was stored, so a refused style leaves the
    // window with the previous one.
    bindings_.back()->after_change = [this] {
        if (auto* main = context_.get_main_window())
            main->update_titlebar_style(setting_->get_general()->get_titlebar_background());
    };
    bind_switch(general, "toolbar-main-icon", "switch_toolbar_main_icon");
    bind_switch(general, "toolbar-main-text", "switch_toolbar_main_text");
    bind_switch(general, "toolbar-minor-text", "switch_toolbar_minor_text");
    bind_combo(general, "snippet-mode", "combo_snippet_mode", indexes(3), by_index(3));
    bindings_.back()->after_change = [this] { restart_toast(); };
    bind_switch(general, "check-updates-on-startup", "switch_check_version");
    bind_switch(general, "usage-report", "switch_usage_report");

    // datagrid
    const std::vector<PropertyValue> modes{std::string("live"), std::string("cache"), std::string("transaction")};
    // These are stored as words, not positions, so the lookup compares values and an unknown word
    // shows as the first item.
    bind_combo(grid, "submit-mode", "combo_submit_mode", modes, by_value(modes));
    bind_spin(grid, "records-limit", "spin_page_limit");
    bind_font(grid, "font-with-size", "btn_font_datagrid");
    const std::pair<const char*, const char*> colors[] = {
        {"color-bg-dark", "btn_color_back_dark"},          {"color-bg-light", "btn_color_back_light"},
        {"color-bg-dirty", "btn_color_back_dirty"},        {"color-text", "btn_color_column_text"},
        {"color-integer", "btn_color_column_integer"},     {"color-float", "btn_color_column_float"},
        {"color-datetime", "btn_color_column_datetime"},   {"color-binary", "btn_color_column_binary"},
        {"color-spatial", "btn_color_column_spatial"},     {"color-compute", "btn_color_column_compute"},
        {"color-others", "btn_color_column_others"},       {"color-dbnull", "btn_color_dbnull"},
        {"color-current", "btn_color_current"},
    };
    // The property name is also the key by which bind_color asks for the matching theme colour.
    for (const auto& [property, id] : colors) bind_color(grid, property, id);
    // Colours that follow the theme show the other style's once the style changes. The default
    // manager may tell before the display's has loaded the other style sheet: the display's tells
    // after it.
    style_manager_ = adw_style_manager_get_for_display(gtk_widget_get_display(GTK_WIDGET(gobj())));
    g_signal_connect_swapped(style_manager_, "notify::dark",
                             G_CALLBACK(Helpers::guarded<[](PreferencesDialog* self) {
                                 // Pushing again recomputes the colours that follow the theme.
                                 // Since push marks the binding as updating, the computed colour
                                 // is shown but not written back over the stored text.
                                 for (auto& b : self->bindings_)
                                     if (b->widget_property == "rgba") self->push(*b);
                             }>),
                             this);

    // editor: every open code view applies a change at once
    const auto editor_rows_from = bindings_.size();
    bind_font(editor, "font-with-size", "btn_font_editor");
    bind_spin(editor, "tab-width", "spin_editor_tab_width");
    bind_spin(editor, "indent-width", "spin_editor_indent_width");
    const std::pair<const char*, const char*> editor_switches[] = {
        {"insert-tab-as-spaces", "switch_editor_tabs_instead"},
        {"auto-indent", "switch_editor_indent_auto"},
        {"display-line-numbers", "switch_editor_line_number"},
        {"highlight-current-line", "switch_editor_highlight_current"},
        {"highlight-matching-brackets", "switch_editor_highlight_bracket"},
        {"text-wrap", "switch_editor_line_wrap"},
        {"autocompletion", "switch_editor_completion"},
        {"code-fold", "switch_editor_folding"},
        {"highlight-syntax", "switch_editor_highlight_syntax"},
        {"overview-map", "switch_editor_overview_map"},
    };
    for (const auto& [property, id] : editor_switches) bind_switch(editor, property, id);
    // Captures `this` alone; the loop index is used just for reaching the binding.
    for (auto i = editor_rows_from; i < bindings_.size(); ++i) bindings_[i]->after_change = [this] { editor_changed(); };

    // network: read by the next request
    bind_switch(network, "proxy-using", "switch_network_proxy");
    bind_combo(network, "proxy-type", "combo_network_proxy_type", indexes(2), by_index(2));
    bind_entry(network, "proxy-host", "entry_network_proxy_host", &PreferencesDialog::check_proxy_host);
    // std::stoul throws on text that is no number, but the conversion runs after check_proxy_port
    // has accepted the text. Both strip blanks first, so " 8080 " is stored as 8080.
    bind_entry(
        network, "proxy-port", "entry_network_proxy_port", &PreferencesDialog::check_proxy_port,
        [](const std::string& text) { return PropertyValue(std::uint64_t(std::stoul(StringHelper::strip(text)))); },
        [](const PropertyValue& v) { return std::to_string(as_unsigned(v)); });
    bind_entry(network, "proxy-username", "entry_network_proxy_username");
    bind_entry(network, "proxy-password", "entry_network_proxy_password");
    // The check strips the text itself, and the conversion stores the stripped form, so what was
    // checked is what is kept.
    bind_entry(network, "ai-base-address", "entry_network_ai_base_address", &PreferencesDialog::check_ai_base_address,
               [](const std::string& text) { return PropertyValue(StringHelper::strip(text)); });
    // The list is shown joined by ", " and split again by model_list, so "a b,c" typed by the user
    // is stored as three names. The entry keeps the user's own spelling, because the write does
    // not push back.
    bind_entry(
        network, "ai-models", "entry_network_ai_models", nullptr,
        [](const std::string& text) { return PropertyValue(model_list(text)); },
        [](const PropertyValue& v) {
            std::string shown;
            if (auto list = std::get_if<std::vector<std::string>>(&v))
                for (const auto& model : *list) shown += (shown.empty() ? "" : ", ") + model;
            return shown;
        });
    bind_spin(network, "ai-max-tokens", "spin_network_ai_max_tokens");

    // logging: the main log follows at once. Sizes are MiB; 0, the store's default, is 1 MiB.
    const std::vector<PropertyValue> sizes{std::uint64_t(1), std::uint64_t(2), std::uint64_t(5), std::uint64_t(10)};
    // Picks the largest offered size that does not exceed the stored one, which needs `sizes` in
    // ascending order. A stored 7 shows as the item for 5, a stored 0 as the first item, and 50 as
    // the last.
    bind_combo(logging, "file-size-max", "combo_logging_filesize", sizes, [sizes](const PropertyValue& v) {
        unsigned index = 0;
        for (unsigned i = 0; i < sizes.size(); ++i)
            if (as_unsigned(sizes[i]) <= as_unsigned(v)) index = i;
        return index;
    });
    bindings_.back()->after_change = [this] { apply_logging(); };
    bind_combo(logging, "logger-level", "combo_logging_loglevel", indexes(3), by_index(3));
    bindings_.back()->after_change = [this] { apply_logging(); };

    // tools
    bind_entry(tool, "external-editor", "entry_external_editor", &PreferencesDialog::check_external_editor);
}

// Creates the record of one row and subscribes to its property; the typed bind methods add the
// conversions and then call listen. The returned reference stays valid as bindings_ grows, because
// each record is allocated on its own.
PreferencesDialog::Binding& PreferencesDialog::bind(PropertyObject& section, const std::string& property,
                                                    const std::string& widget_id, const std::string& widget_property) {
    auto binding = std::make_unique<Binding>();
    Binding& b = *binding;
    b.section = &section;
    b.property = property;
    b.widget = G_OBJECT(get_widget(widget_id));
    b.widget_property = widget_property;
    // A control inside a row is looked up through its "row_" name. Where there is none, the widget
    // may itself be the row, as with combo rows.
    GtkWidget* row = get_widget("row_" + widget_id);
    if (!row) row = get_widget(widget_id);
    if (row && ADW_IS_ACTION_ROW(row)) {
        b.row = ADW_ACTION_ROW(row);
        // The original subtitle is kept because a refusal message takes its place and show_refusal
        // has to restore it later.
        if (const char* subtitle = adw_action_row_get_subtitle(b.row)) b.subtitle = subtitle;
    }
    bindings_.push_back(std::move(binding));
    connections_.push_back(section.signal_notify().connect([this, &b](const std::string& name) {
        // Changes made elsewhere are shown in the widget. The `writing` test skips the
        // notification caused by pull's own write, which would otherwise reset the text under the
        // user's cursor.
        if (name == b.property && !b.writing) push(b);
    }));
    return b;
}

// Store to widget. Setting the widget emits its notify signal, and `updating` makes pull ignore
// that one.
void PreferencesDialog::push(Binding& b) {
    if (!b.widget || !b.to_widget) return;
    b.updating = true;
    b.to_widget(b.section->get_property(b.property));
    b.updating = false;
}

void PreferencesDialog::pull(Binding& b) {
    // Skips changes that push itself caused and those made during construction.
    if (b.updating || state_ == State::Building) return;
    // The stored value is passed along because combos compare against it before deciding whether
    // there is anything to write.
    const auto outcome = b.to_store(b.section->get_property(b.property));
    // An accepted value passes an empty text, which clears a refusal left by an earlier edit.
    show_refusal(b, outcome.refusal.value_or(""));
    // An outcome with neither a refusal nor a value means nothing to store. The property then
    // keeps its old value and the dialog does not count as changed.
    if (outcome.refusal || !outcome.value) return;
    b.writing = true;
    b.section->set_property(b.property, *outcome.value);
    b.writing = false;
    changed();
    // The follow-up comes after the write because several of them read the new value back from the
    // settings.
    if (b.after_change) b.after_change();
}

void PreferencesDialog::show_refusal(Binding& b, const std::string& refusal) {
    // Pull runs on every text change, so repeated identical results return here without touching
    // the widget.
    if (b.refusal == refusal) return;
    b.refusal = refusal;
    GtkWidget* widget = GTK_WIDGET(b.widget);
    if (refusal.empty()) {
        gtk_widget_remove_css_class(widget, "error");
        // The accessible state and description are changed together with the CSS class, so
        // assistive tools report the same refusal that is drawn.
        gtk_accessible_reset_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_INVALID);
        gtk_accessible_reset_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
        if (b.row) adw_action_row_set_subtitle(b.row, b.subtitle.c_str());
    } else {
        gtk_widget_add_css_class(widget, "error");
        gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_INVALID, GTK_ACCESSIBLE_INVALID_TRUE, -1);
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, refusal.c_str(), -1);
        if (b.row) adw_action_row_set_subtitle(b.row, refusal.c_str());
    }
}

// Gives the message currently shown for a widget, or an empty string when its value is accepted or
// no binding has that widget.
std::string PreferencesDialog::get_refusal(const std::string& widget_id) const {
    GObject* widget = G_OBJECT(get_widget(widget_id));
    for (const auto& b : bindings_)
        if (b->widget == widget) return b->refusal;
    return {};
}

// Call this last in a bind method: the push needs to_widget, and the handler needs to_store and
// the owner. The first push comes before the connection, so filling the row does not reach the
// handler.
void PreferencesDialog::listen(Binding& b) {
    b.owner = this;
    push(b);
    b.handler = g_signal_connect(b.widget, ("notify::" + b.widget_property).c_str(),
                                 G_CALLBACK(Helpers::guarded<[](GObject*, GParamSpec*, gpointer data) {
                                     auto* binding = static_cast<Binding*>(data);
                                     binding->owner->pull(*binding);
                                 }>),
                                 &b);
}

void PreferencesDialog::bind_switch(PropertyObject& section, const std::string& property, const std::string& id) {
    Binding& b = bind(section, property, id, "active");
    b.to_widget = [&b](const PropertyValue& v) {
        // A value that is not a bool switches the row off.
        gtk_switch_set_active(GTK_SWITCH(b.widget), std::get_if<bool>(&v) && std::get<bool>(v));
    };
    b.to_store = [&b](const PropertyValue&) {
        return Binding::Outcome{PropertyValue(bool(gtk_switch_get_active(GTK_SWITCH(b.widget)))), std::nullopt};
    };
    listen(b);
}

void PreferencesDialog::bind_spin(PropertyObject& section, const std::string& property, const std::string& id) {
    Binding& b = bind(section, property, id, "value");
    b.to_widget = [&b](const PropertyValue& v) {
        // GtkSpinButton clamps to its own range, so a stored number outside it is displayed as the
        // nearest limit. The store keeps its number, since this change is made during a push.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(b.widget), static_cast<double>(as_integer(v)));
    };
    b.to_store = [&b](const PropertyValue&) {
        return Binding::Outcome{PropertyValue(std::int64_t(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(b.widget)))),
                                std::nullopt};
    };
    listen(b);
}

void PreferencesDialog::bind_font(PropertyObject& section, const std::string& property, const std::string& id) {
    Binding& b = bind(section, property, id, "font");
    b.to_widget = [&b](const PropertyValue& v) {
        const std::string font = as_text(v);
        // An empty preference means the view's own default; the button shows that.
        gtk_font_chooser_set_font(GTK_FONT_CHOOSER(b.widget), font.empty() ? "Monospace 12" : font.c_str());
    };
    b.to_store = [&b](const PropertyValue&) {
        // Returns a newly allocated string or null, hence the copy and the g_free.
        char* font = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(b.widget));
        PropertyValue value = std::string(font ? font : "");
        g_free(font);
        return Binding::Outcome{value, std::nullopt};
    };
    listen(b);
}

// Stores colours as text. A text that follows the theme stays in the store until the user picks a
// colour; from then on the fixed colour is stored and style changes no longer affect the row.
void PreferencesDialog::bind_color(PropertyObject& section, const std::string& property, const std::string& id) {
    Binding& b = bind(section, property, id, "rgba");
    b.to_widget = [&b, property](const PropertyValue& v) {
        const std::string text = as_text(v);
        // Text that is no colour shows as transparent black; one that follows the theme shows the
        // colour the grid takes from it now.
        GdkRGBA color{0, 0, 0, 0};
        if (Verdane::Contracts::Setting::DataGridSetting::follows_theme(text)) {
            // The theme supplies a colour name and an opacity. The looked-up colour's own alpha is
            // multiplied by that opacity, so an alpha of 1 with an opacity of 0.5 shows as half
            // transparent.
            const auto theme = Verdane::Contracts::Setting::DataGridSetting::theme_color(property);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(GTK_WIDGET(b.widget)), theme.name, &color))
                color = GdkRGBA{0, 0, 0, 0};
            G_GNUC_END_IGNORE_DEPRECATIONS
            color.alpha *= static_cast<float>(theme.alpha);
        } else if (!gdk_rgba_parse(&color, text.c_str())) {
            // The parse may fail, so the colour is set again to a defined value before use.
            color = GdkRGBA{0, 0, 0, 0};
        }
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(b.widget), &color);
    };
    b.to_store = [&b](const PropertyValue&) {
        GdkRGBA color;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(b.widget), &color);
        // Yields CSS notation such as "rgb(51,102,153)", which gdk_rgba_parse reads back when the
        // value is next pushed.
        char* text = gdk_rgba_to_string(&color);
        PropertyValue value = std::string(text);
        g_free(text);
        return Binding::Outcome{value, std::nullopt};
    };
    listen(b);
}

// `values` holds what to store for each item, and `index_of` finds the item for a stored value.
// The two have to agree: for each offered value, index_of should return its position.
void PreferencesDialog::bind_combo(PropertyObject& section, const std::string& property, const std::string& id,
                                   std::vector<PropertyValue> values,
                                   std::function<unsigned(const PropertyValue&)> index_of) {
    Binding& b = bind(section, property, id, "selected");
    b.to_widget = [&b, index_of](const PropertyValue& v) {
        adw_combo_row_set_selected(ADW_COMBO_ROW(b.widget), index_of(v));
    };
    b.to_store = [&b, values, index_of](const PropertyValue& current) {
        // With no selection GTK reports a position larger than any list, which the size test below
        // catches before `values` is indexed.
        const unsigned selected = adw_combo_row_get_selected(ADW_COMBO_ROW(b.widget));
        // The item already showing the stored value leaves it as it is ("1 MB" for 0, say).
        if (selected >= values.size() || index_of(current) == selected) return Binding::Outcome{};
        return Binding::Outcome{values[selected], std::nullopt};
    };
    listen(b);
}

// The three functions are optional. Without `check` any text is accepted, without `convert` it is
// stored as a string, and without `show` the stored string is displayed as it is.
void PreferencesDialog::bind_entry(PropertyObject& section, const std::string& property, const std::string& id,
                                   std::function<std::optional<std::string>(const std::string&)> check,
                                   std::function<PropertyValue(const std::string&)> convert,
                                   std::function<std::string(const PropertyValue&)> show) {
    Binding& b = bind(section, property, id, "text");
    b.to_widget = [&b, show](const PropertyValue& v) {
        const std::string text = show ? show(v) : as_text(v);
        gtk_editable_set_text(GTK_EDITABLE(b.widget), text.c_str());
    };
    b.to_store = [&b, check, convert](const PropertyValue&) {
        // Copied into a string at once, since the pointer belongs to the entry.
        const std::string text = gtk_editable_get_text(GTK_EDITABLE(b.widget));
        if (check)
            if (auto refusal = check(text)) return Binding::Outcome{std::nullopt, refusal};
        // Conversion happens after the check has passed, so `convert` may rely on what the check
        // guarantees.
        return Binding::Outcome{convert ? convert(text) : PropertyValue(text), std::nullopt};
    };
    listen(b);
}

// --- checks -----------------------------------------------------------------------------------

std::optional<std::string> PreferencesDialog::check_proxy_host(const std::string& text) {
    const bool bad = std::any_of(text.begin(), text.end(), [](char c) {
        return g_ascii_isspace(c) || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\';
    });
    if (!bad) return std::nullopt;
    return std::string(_("Enter a host name or address only, such as 127.0.0.1 or proxy.example.com: no scheme, "
                         "path or spaces."));
}

std::optional<std::string> PreferencesDialog::check_ai_base_address(const std::string& text) {
    const std::string address = StringHelper::strip(text);
    std::string refusal;
    // An empty result from completions_address means that the address is unusable and that the
    // reason is in `refusal`. An empty address is accepted without asking.
    if (address.empty() || !Integrate::OpenAI::completions_address(address, &refusal).empty()) return std::nullopt;
    return refusal;
}

std::vector<std::string> PreferencesDialog::model_list(const std::string& text) {
    std::vector<std::string> models;
    std::string current;
    // The added comma ends the last name, so no separate step is needed after the loop. For "a, b
    // c" the result is a, b and c: consecutive separators produce no empty names. Order and
    // duplicates are kept.
    for (char c : text + ",") {
        if (c == ',' || g_ascii_isspace(c)) {
            if (!current.empty()) models.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return models;
}

std::optional<std::string> PreferencesDialog::check_proxy_port(const std::string& text) {
    const std::string digits = StringHelper::strip(text);
    unsigned long port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The digit test rejects signs and inner blanks, and the limit of five characters keeps the
    // number small. "65535" passes, "70000" fails the range test, and "080" is accepted as 80.
    const bool all_digits = !digits.empty() && digits.size() <= 5 &&
                            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (all_digits && error == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535)
        return std::nullopt;
    return std::string(_("Enter a port number from 1 to 65535."));
}

std::optional<std::string> PreferencesDialog::check_external_editor(const std::string& text) {
    // An empty field is a valid setting, as the refusal text below tells the user.
    if (text.empty()) return std::nullopt;
    std::string path = text;
    if (text.find('/') == std::string::npos) {
        // A bare name is looked up as a command would be.
        char* found = g_find_program_in_path(text.c_str());
        path = found ? found : "";
        g_free(found);
    }
    // Directories commonly carry the executable bit too, so they are excluded separately. A bare
    // name that was not found left the path empty and is refused.
    if (!path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE) &&
        !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
        return std::nullopt;
    return std::string(_("Enter the path of a program file you may run, or leave it empty."));
}

std::optional<std::string> PreferencesDialog::check_titlebar_background(const std::string& text) {
    const std::string style = StringHelper::strip(text);
    // Empty text and "none" in any letter case are accepted without being parsed as CSS.
    if (style.empty() || Glib::ustring(style).lowercase() == "none") return std::nullopt;
    if (auto error = Helpers::StyleHelper::declarations_error(style))
        return Glib::ustring::compose(_("The style is not used: %1. Enter CSS declarations such as "
                                        "“background: #336699;”, or none."),
                                      *error)
            .raw();
    return std::nullopt;
}

// --- what a change does -----------------------------------------------------------------------

void PreferencesDialog::changed() {
    // Moves on from Built alone, so a change during construction is not counted and later edits
    // leave the state as it is.
    if (state_ == State::Built) state_ = State::Changed;
}

void PreferencesDialog::editor_changed() { setting_->get_editor()->signal_changed().emit(); }

void PreferencesDialog::restart_toast() {
    const char* text = _("This option requires restart to take effect.");
    // The text is also recorded in toasts_, since the toast handed to the window below is not
    // kept.
    toasts_.emplace_back(text);
    adw_preferences_window_add_toast(get_window(), adw_toast_new(text));
}

void PreferencesDialog::apply_logging() {
    const auto& logging = *setting_->get_logging();
    // Level and size are passed together, so either row's change reapplies both current values.
    LoggingService::configure(static_cast<Verdane::Contracts::Log::LogLevel>(logging.get_logger_level()),
                              log_slice_size(logging.get_file_size_max()));
}

void PreferencesDialog::toggle_password() {
    auto* button = GTK_TOGGLE_BUTTON(get_widget("button_network_proxy_password"));
    // The button's state decides everything below, so visibility, icon, tooltip and accessible
    // label change together.
    const bool shown = gtk_toggle_button_get_active(button);
    gtk_entry_set_visibility(GTK_ENTRY(get_widget("entry_network_proxy_password")), shown);
    gtk_button_set_icon_name(GTK_BUTTON(button), shown ? "changes-allow-symbolic" : "changes-prevent-symbolic");
    const char* label = shown ? _("Hide password") : _("Show password");
    gtk_widget_set_tooltip_text(GTK_WIDGET(button), label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

std::string PreferencesDialog::titlebar_css_with_image(const std::string& path) {
    return Helpers::StyleHelper::background_image_css(path);
}

// Builds a target for the colour and image choosers whose assign turns the chosen text into a CSS
// declaration and puts it into the titlebar entry.
Helpers::PropertyTarget PreferencesDialog::background_target(std::function<std::string(const std::string&)> declaration) {
    Helpers::PropertyTarget target;
    target.parent = this;
    auto* entry = GTK_EDITABLE(get_widget("entry_app_background"));
    // The chooser can answer later, so the target holds a reference to the entry. The shared
    // pointer's deleter gives it back when the last copy of the target is gone.
    g_object_ref(entry);
    std::shared_ptr<GtkEditable> held(entry, [](GtkEditable* e) { g_object_unref(e); });
    // The entry's change applies the style as typed text would.
    target.assign = [held, declaration](const std::string& chosen) {
        // Setting the text emits notify::text, so the binding's pull checks and stores the style
        // and then updates the main window.
        gtk_editable_set_text(held.get(), declaration(chosen).c_str());
    };
    return target;
}

void PreferencesDialog::choose_background_color() {
    Helpers::ColorHelper::choose_rgba_color(
        background_target([](const std::string& color) { return "background: " + color + ";"; }), "", false);
}

void PreferencesDialog::make_titlebar_css_with_image() {
    Dialogs::ImageChooser::load_image_file(background_target(&PreferencesDialog::titlebar_css_with_image));
}

// The chooser is kept in a member because nothing else holds it while it is open; the method
// returns before the user has answered.
void PreferencesDialog::choose_external_editor() {
    editor_chooser_ = Gtk::FileChooserNative::create(_("Open"), *this, Gtk::FileChooser::Action::OPEN, _("Open"), "");
    editor_chooser_->set_modal(true);
    auto programs = Gtk::FileFilter::create();
    programs->set_name(_("Executable"));
    for (const char* type : {"application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
                             "application/x-shellscript", "application/x-desktop"})
        programs->add_mime_type(type);
    auto all = Gtk::FileFilter::create();
    all->set_name(_("All files"));
    all->add_pattern("*");
    editor_chooser_->add_filter(programs);
    editor_chooser_->add_filter(all);
    editor_chooser_->set_filter(programs);
    const std::string documents = Glib::get_user_special_dir(Glib::UserDirectory::DOCUMENTS);
    editor_chooser_->set_current_folder(Gio::File::create_for_path(documents.empty() ? Glib::get_home_dir() : documents));
    editor_chooser_->signal_response().connect([this](int response) {
        // Moving the chooser out empties the member, so the destructor no longer has anything to
        // hide. The local reference keeps the object alive until this handler ends.
        auto chooser = std::move(editor_chooser_);
        if (response != static_cast<int>(Gtk::ResponseType::ACCEPT)) return;
        auto file = chooser->get_file();
        const std::string path = file ? file->get_path() : std::string();
        // An accepted location without a local path, such as one on a remote mount, cannot be
        // stored as an editor path. It is reported and the entry is left alone.
        if (path.empty()) {
            const std::string uri = file ? file->get_uri() : std::string();
            const std::string text = Glib::ustring::compose(_("Failed to open the file: %1"), uri).raw();
            LoggingService::error("", "Failed to open the file: %s", uri);
            MessageBox::error(this, text);
            return;
        }
        // Goes through the entry, so check_external_editor judges a picked file just like a typed
        // one. The "All files" filter allows picking a file that is not executable, which is then
        // refused in the row.
        gtk_editable_set_text(GTK_EDITABLE(get_widget("entry_external_editor")), path.c_str());
    });
    editor_chooser_->show();
}

// --- pages built on first view ----------------------------------------------------------------

void PreferencesDialog::page_shown() {
    const char* name = adw_preferences_window_get_visible_page_name(get_window());
    // The insert reports whether the name is new, so coming back to a page schedules nothing more.
    if (!name || !shown_pages_.insert(name).second) return;
    const std::string page = name;
    if (page != "editor" && page != "shortcut") return;
    // Later, so the page shows at once; a window closed meanwhile drops the timer with itself.
    timers_.push_back(Glib::signal_timeout().connect(
        [this, page] {
            if (page == "editor") build_style_schemes();
            else build_shortcuts();
            // Returning false ends the timer after a single run.
            return false;
        },
        static_cast<unsigned>(first_view_delay.count())));
}

void PreferencesDialog::build_style_schemes() {
    // The flag is set before the work is done, because the rows arrive over later turns and a
    // second call meanwhile would add them twice.
    if (schemes_started_ || !group_style_schema_) return;
    schemes_started_ = true;
    GtkSourceStyleSchemeManager* manager = gtk_source_style_scheme_manager_get_default();
    auto ids = std::make_shared<std::vector<std::string>>();
    // The ids are copied, because the rows are built over many turns and the manager's array may
    // be replaced in the meantime.
    for (const char* const* id = gtk_source_style_scheme_manager_get_scheme_ids(manager); id && *id; ++id)
        ids->emplace_back(*id);
    // One row per turn of the loop: a preview is costly to lay out, and the page stays usable.
    auto next = std::make_shared<std::size_t>(0);
    // The first radio button has to be remembered between turns so that later ones can join its
    // group; it is shared state of the idle callback.
    auto first = std::make_shared<GtkCheckButton*>(nullptr);
    timers_.push_back(Glib::signal_idle().connect([this, ids, next, first] {
        // The position advances before the row is built, so a scheme that cannot be loaded is
        // passed over and not tried again. After the last one the callback finishes in the same
        // turn, and with no schemes it finishes at once.
        if (*next < ids->size()) add_style_scheme_row((*ids)[(*next)++], *first);
        if (*next < ids->size()) return true;
        schemes_built_ = true;
        return false;
    }));
}

void PreferencesDialog::add_style_scheme_row(const std::string& scheme_id, GtkCheckButton*& first) {
    const char* id = scheme_id.c_str();
    GtkSourceStyleSchemeManager* manager = gtk_source_style_scheme_manager_get_default();
    const std::string current = StringHelper::strip(setting_->get_editor()->get_style_scheme());
    GtkSourceStyleScheme* scheme = gtk_source_style_scheme_manager_get_scheme(manager, id);
    if (!scheme) return; // cannot be loaded: skipped
    const char* title = gtk_source_style_scheme_get_name(scheme);
    auto* check = GTK_CHECK_BUTTON(gtk_check_button_new());
    // The scheme id is stored as the widget's name, from which the "toggled" handler reads it
    // back.
    gtk_widget_set_name(GTK_WIDGET(check), id);
    gtk_widget_set_valign(GTK_WIDGET(check), GTK_ALIGN_CENTER);
    // Grouping makes the buttons exclusive. The first scheme that loads becomes the group's anchor
    // through the reference parameter.
    if (first) gtk_check_button_set_group(check, first);
    else first = check;
    // Done before "toggled" is connected below, so marking the current scheme does not write the
    // setting.
    gtk_check_button_set_active(check, current == id);
    gtk_accessible_update_property(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_PROPERTY_LABEL, title ? title : id, -1);

    GtkWidget* preview = gtk_source_style_scheme_preview_new(scheme);
    gtk_widget_set_valign(preview, GTK_ALIGN_CENTER);
    // Ties the preview's selected look to the button in both directions, starting from the
    // button's state.
    g_object_bind_property(check, "active", preview, "selected", GBindingFlags(G_BINDING_BIDIRECTIONAL | G_BINDING_SYNC_CREATE));
    g_signal_connect_swapped(preview, "activate", G_CALLBACK(Helpers::guarded<[](GtkCheckButton* c) { gtk_check_button_set_active(c, TRUE); }>),
                             check);

    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title ? title : id);
    if (const char* description = gtk_source_style_scheme_get_description(scheme))
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), description);
    adw_action_row_add_prefix(ADW_ACTION_ROW(row), GTK_WIDGET(check));
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), GTK_WIDGET(check));
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), preview);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group_style_schema_), row);

    g_signal_connect_swapped(check, "toggled", G_CALLBACK(Helpers::guarded<[](PreferencesDialog* self, GtkCheckButton* button) {
                                 // Choosing another scheme toggles two buttons, the old one off
                                 // and the new one on. Ignoring the one switched off leaves a
                                 // single write per choice.
                                 if (!gtk_check_button_get_active(button)) return;
                                 self->setting_->get_editor()->set_style_scheme(gtk_widget_get_name(GTK_WIDGET(button)));
                                 self->changed();
                                 self->editor_changed();
                             }>),
                             this);
    // Registered so that get_widget finds it by "scheme:" and the id, and so that the destructor
    // disconnects its handler.
    widgets_.emplace_back(std::string("scheme:") + id, GTK_WIDGET(check));
}

void PreferencesDialog::build_shortcuts() {
    if (shortcuts_started_ || !page_shortcut_) return;
    // Set at the start for the same reason as the scheme flag: the rows are still being added when
    // this method returns.
    shortcuts_started_ = true;
    Helpers::StyleHelper::update_cursor_with_standard(this, "wait");
    GtkWidget* sample = get_widget("action_row_example");
    // The practice row comes from the UI file, so its label is attached here in the way
    // build_shortcut_row does it for the others.
    g_object_set_data(G_OBJECT(sample), "shortcut-label", get_widget("demo_shortcut_label"));
    listen_keys(sample);
    shortcut_rows_.push_back(sample);

    // What the page lists, gathered at once; its rows are made a few at a time below.
    struct Group {
        std::string title, description;
        std::vector<std::pair<std::string, std::vector<Glib::ustring>>> actions;
    };
    auto groups = std::make_shared<std::vector<Group>>();
    Gtk::Application* application = context_.get_application();
    for (const auto& group : context_.get_action_groups()) {
        Group g{group.title, group.description, {}};
        for (const auto& action : group.actions) {
            // Action names are qualified by their group, as in "app.quit", which is the form GTK
            // expects for accelerators. The same text becomes the row's title.
            const std::string full = group.name + "." + action;
            g.actions.emplace_back(full, application ? application->get_accels_for_action(full)
                                                     : std::vector<Glib::ustring>{});
        }
        groups->push_back(std::move(g));
    }
    // A few rows a frame: each frame measures only the rows it added, so the page stays usable
    // while the list grows.
    struct Progress {
        std::size_t group = 0, action = 0;
        GtkWidget* box = nullptr;
    };
    // Shared with the tick callback so that it survives from frame to frame; it records the next
    // group, the next action and the box being filled.
    auto at = std::make_shared<Progress>();
    shortcut_tick_ = add_tick_callback([this, groups, at](const Glib::RefPtr<Gdk::FrameClock>&) {
        // A row's labels take several milliseconds to shape and measure on a slow machine.
        constexpr std::size_t rows_per_frame = 4;
        // The limit is tested between actions, so an action with several accelerators is added
        // whole. With three rows made and an action holding two, the frame ends at five.
        for (std::size_t made = 0; made < rows_per_frame && at->group < groups->size();) {
            const Group& group = (*groups)[at->group];
            // A null box marks the start of a group, and the group is added to the page before its
            // rows.
            if (!at->box) {
                at->box = adw_preferences_group_new();
                adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(at->box), group.title.c_str());
                adw_preferences_group_set_description(ADW_PREFERENCES_GROUP(at->box), group.description.c_str());
                adw_preferences_page_add(ADW_PREFERENCES_PAGE(page_shortcut_), ADW_PREFERENCES_GROUP(at->box));
            }
            if (at->action < group.actions.size()) {
                // The position moves on here, while the references still point to the entry just
                // taken.
                const auto& [full, accels] = group.actions[at->action++];
                if (accels.size() >= 2) {
                    GtkWidget* expander = adw_expander_row_new();
                    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(expander), FALSE);
                    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander), full.c_str());
                    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(expander), TRUE);
                    for (const auto& accel : accels)
                        adw_expander_row_add_row(ADW_EXPANDER_ROW(expander), build_shortcut_row(full, accel));
                    adw_preferences_group_add(ADW_PREFERENCES_GROUP(at->box), expander);
                    made += accels.size();
                } else {
                    adw_preferences_group_add(ADW_PREFERENCES_GROUP(at->box),
                                              build_shortcut_row(full, accels.empty() ? "" : accels.front().raw()));
                    ++made;
                }
            }
            // Also true at once for a group without actions, which leaves just its heading.
            // Clearing the box makes the next group create its own.
            if (at->action >= group.actions.size()) {
                ++at->group;
                at->action = 0;
                at->box = nullptr;
            }
        }
        if (at->group < groups->size()) return true;
        // Returning false removes the callback, so the id is cleared to keep the destructor from
        // removing it a second time.
        shortcut_tick_ = 0;
        shortcuts_built_ = true;
        Helpers::StyleHelper::update_cursor_with_standard(this, "default");
        return false;
    });
}

void PreferencesDialog::listen_keys(GtkWidget* row) {
    auto* keys = gtk_event_controller_key_new();
    // The swapped connection puts the dialog first and the controller last in the argument list,
    // hence the handler's parameter order. The unnamed argument is the hardware key code.
    g_signal_connect_swapped(keys, "key-pressed",
                             G_CALLBACK(Helpers::guarded<[](PreferencesDialog* self, guint keyval, guint, GdkModifierType state,
                                            GtkEventController* controller) -> gboolean {
                                 // The row is taken from the controller, so one handler serves
                                 // every row that listens. A true result stops the key from going
                                 // further.
                                 return self->shortcut_key_pressed(gtk_event_controller_get_widget(controller), keyval, state);
                             }>),
                             this);
    // The widget takes ownership of the controller, so it is not unreferenced here.
    gtk_widget_add_controller(row, keys);
}

GtkWidget* PreferencesDialog::build_shortcut_row(const std::string& full_action, const std::string& accelerator) {
    GtkWidget* label = gtk_shortcut_label_new(accelerator.c_str());
    // Shown in place of keys when the accelerator is empty, which is how build_shortcuts passes an
    // action without one.
    gtk_shortcut_label_set_disabled_text(GTK_SHORTCUT_LABEL(label), _("No shortcut"));
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);

    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    // Action names may contain "_", which would otherwise be taken as a mnemonic mark and
    // disappear from the title.
    adw_preferences_row_set_use_underline(ADW_PREFERENCES_ROW(row), FALSE);
    // The title is more than a display text: shortcut_key_pressed reads it back as the name of the
    // action to change, so it has to remain the full action name.
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), full_action.c_str());
    adw_action_row_set_icon_name(ADW_ACTION_ROW(row), "preferences-desktop-keyboard-shortcuts-symbolic");
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), TRUE);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), TRUE);
    // Key events go to the focused widget, so the row must be able to take focus, by click as well
    // as by keyboard.
    gtk_widget_set_focusable(row, TRUE);
    gtk_widget_set_focus_on_click(row, TRUE);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), label);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), label);
    g_object_set_data(G_OBJECT(row), "shortcut-label", label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   _("Press a key combination to set the shortcut, Backspace to delete it"), -1);

    listen_keys(row);
    shortcut_rows_.push_back(row);
    return row;
}

// Tells whether some action already holds the combination. The application is used without a test,
// so the caller makes sure that there is one.
bool PreferencesDialog::accelerator_taken(const std::string& accel) const {
    guint key = 0;
    GdkModifierType mods;
    // Comparing key and modifiers instead of text makes different spellings match: "<Ctrl>s" and
    // "<Control>s" parse to the same pair.
    gtk_accelerator_parse(accel.c_str(), &key, &mods);
    const auto same = [&](const std::string& other) {
        guint other_key = 0;
        GdkModifierType other_mods;
        return gtk_accelerator_parse(other.c_str(), &other_key, &other_mods) && other_key == key && other_mods == mods;
    };
    // The toolkit's own lookup cannot name actions whose names hold "_" (as ours do), so the
    // registered actions are asked one by one first.
    Gtk::Application* application = context_.get_application();
    for (const auto& group : context_.get_action_groups())
        for (const auto& action : group.actions)
            for (const auto& held : application->get_accels_for_action(group.name + "." + action))
                if (same(held)) return true;
    // Catches accelerators of actions that are not in the listed groups.
    return !application->get_actions_for_accel(accel).empty();
}

bool PreferencesDialog::shortcut_key_pressed(GtkWidget* row, guint keyval, guint state) {
    // Drops bits such as Caps Lock and Num Lock, which would otherwise make the comparison with
    // Shift alone fail.
    state &= gtk_accelerator_get_default_mod_mask();
    // Comes before any change to the label, so moving through the list or leaving it alters no
    // shortcut.
    if (is_passed_on(keyval)) return false;
    GtkShortcutLabel* label = shortcut_label_of(row);
    if (!label) return false;
    // The row carries no other record of its action; the title set in build_shortcut_row is the
    // link.
    const std::string action = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row));
    const bool sample = action == sample_action;
    Gtk::Application* app = context_.get_application();

    if (keyval == GDK_KEY_BackSpace) {
        gtk_shortcut_label_set_accelerator(label, "");
        gtk_shortcut_label_set_disabled_text(label, _("No shortcut"));
        if (!sample && app) app->unset_accels_for_action(action);
        return true;
    }
    // Shift with a key is ordinary typing of a capital or symbol, so it is not recorded. This
    // follows the Backspace case, which therefore works with Shift held.
    if (state == GDK_SHIFT_MASK) return false;

    // With Shift held the key arrives as a capital; lowering it keeps the letter apart from the
    // modifier. Ctrl+Shift+S thus gives "<Control><Shift>s". A key pressed without modifiers gives
    // its bare name, such as "F5".
    const char* name = gdk_keyval_name(gdk_keyval_to_lower(keyval));
    if (!name) return false;
    std::string accel;
    if (state & GDK_CONTROL_MASK) accel += "<Control>";
    if (state & GDK_SHIFT_MASK) accel += "<Shift>";
    if (state & GDK_ALT_MASK) accel += "<Alt>";
    accel += name;
    guint parsed_key = 0;
    GdkModifierType parsed_mods;
    // GTK has to understand the text before it is shown or registered; otherwise the key is passed
    // on and the row stays as it was.
    if (!gtk_accelerator_parse(accel.c_str(), &parsed_key, &parsed_mods) || parsed_key == 0) return false;

    // A combination in use is explained in the label and not registered. The key still counts as
    // handled, so it does not also trigger something else in the window.
    if (app && accelerator_taken(accel)) {
        gtk_shortcut_label_set_accelerator(label, "");
        char* taken = g_strdup_printf(_("Key combination already exist: %s"), accel.c_str());
        gtk_shortcut_label_set_disabled_text(label, taken);
        g_free(taken);
        return true;
    }
    gtk_shortcut_label_set_accelerator(label, accel.c_str());
    // The practice row and a missing application stop at the label; otherwise the accelerator
    // takes effect in the running application at once.
    if (!sample && app) app->set_accels_for_action(action, {accel});
    return true;
}

} // namespace Tavrin::Dialogs
