/*
 * Builds the window that switches the options of a transfer or synchronization on and off, and
 * fills in their defaults. The mode picks a table of candidate rows, and of its options only those
 * that both the source and the target server report as supported are used. Choices live in the
 * wizard's option map as "true" or "false" under "OPTION|RESULT|" plus the name. The constructor
 * reads a snapshot of that map to set the switches, and nothing is written back until the user
 * saves. The defaults can also be stored without opening the window, and are left alone once the
 * map holds any such key.
 */
#include "application/Assistants/Transform/OptionsDialog.hpp"

#include "application/Helpers/AccessibleNames.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/switch.h>

#include <algorithm>

namespace Tavrin::Assistants::Transform {

namespace {

using Verdane::Contracts::Database::DbMetaType;

// Shared by reading and writing, so a stored switch is found again only under this exact text, as
// in "OPTION|RESULT|INDEX".
const std::string result_prefix = "OPTION|RESULT|";

// Transfer leaves the switch and shares the final return, so a value outside the enumeration also
// ends as a transfer.
DbMetaType kind_of(TransformMode mode) {
    switch (mode) {
    case TransformMode::SynchronizeData: return DbMetaType::SyncData;
    case TransformMode::SynchronizeStructure: return DbMetaType::SyncStructure;
    case TransformMode::Transfer: break;
    }
    return DbMetaType::SyncTransfer;
}

// A missing connection or inspector gives an empty list. As an option must be in both lists, one
// unconnected side leaves no options at all, only groups.
std::vector<std::string> names_of(const TransformAssistant::IConnectionPtr& connection, DbMetaType kind) {
    if (!connection) return {};
    auto inspector = connection->inspector();
    return inspector ? inspector->support(kind) : std::vector<std::string>();
}

// The option names both sides support.
struct Offered {
    std::vector<std::string> source, target;
    bool has(const std::string& name) const {
        return std::find(source.begin(), source.end(), name) != source.end() &&
               std::find(target.begin(), target.end(), name) != target.end();
    }
};

// Asks both servers afresh on each call, for the mode the wizard has at that moment.
Offered offered(TransformAssistant& wizard) {
    const auto kind = kind_of(wizard.get_mode());
    return {names_of(wizard.get_server_source(), kind), names_of(wizard.get_server_target(), kind)};
}

// A group row: its name, and whether it has a switch of its own.
bool group_of(const std::string& key, std::string& name, bool& with_switch) {
    // "GROUP:" is six characters long, so the name starts at index 6. "GROUP:TABLE:true" has its
    // second colon at 11, which gives the name "TABLE" and a switch; "GROUP:OTHERS:false" gives
    // "OTHERS" and none. An option key such as "INDEX" returns false and leaves both outputs
    // untouched.
    if (key.rfind("GROUP:", 0) != 0) return false;
    const auto second = key.find(':', 6);
    name = key.substr(6, second == std::string::npos ? std::string::npos : second - 6);
    with_switch = second != std::string::npos && key.substr(second + 1) == "true";
    return true;
}

// One matching key is enough, whatever its value: a map where every switch is "false" still counts
// as holding choices.
bool holds_switches(const Verdane::Transform::OptionMap::Map& map) {
    return std::any_of(map.begin(), map.end(), [](const auto& e) { return e.first.find(result_prefix) != std::string::npos; });
}

} // namespace

// Order matters: an option belongs to the nearest group row above it. The tables are built once,
// so N_ only marks the labels for translation and the constructor translates them with _ when it
// shows them.
const std::vector<OptionsDialog::Candidate>& OptionsDialog::candidates(TransformMode mode) {
    static const std::vector<Candidate> transfer{
        {"GROUP:TABLE:true", "true", N_("Create table")},
        {"AUTOINC", "true", N_("Include auto increment")},
        {"CHARSET", "true", N_("Include charsets")},
        {"CHECK", "true", N_("Include checks")},
        {"ENGINE", "true", N_("Include engine type")},
        {"FOREIGN", "true", N_("Include foreign keys")},
        {"INDEX", "true", N_("Include indexes")},
        {"OPTION", "true", N_("Include table options")},
        {"PARTITION", "true", N_("Include partitions")},
        {"PRIMARY", "true", N_("Include primary keys")},
        {"TRIGGER", "true", N_("Include triggers")},
        {"UNIQUE", "true", N_("Include Uniques")},
        {"GROUP:RECORD:true", "true", N_("Create records")},
        {"BLOB", "true", N_("Use hex format for BLOB")},
        {"INSERT", "true", N_("Use complete insert statements")},
        {"LOCK_TARGET", "true", N_("Lock target tables")},
        {"TRANSACTION", "true", N_("Use transaction")},
        {"GROUP:OTHERS:false", "false", N_("Other options")},
        {"CONTINUE", "false", N_("Continue on error")},
        {"CREATE_DATABASE", "false", N_("Create database")},
        {"CREATE_SCHEMA", "false", N_("Create schema")},
        {"DEFINER", "false", N_("Include definer")},
        // Dropping what the target holds is the user's explicit choice.
        {"DROP_OBJECT", "false", N_("Drop target objects before create")},
        {"LOCK_SOURCE", "false", N_("Lock source tables")},
    };
    // Fallbacks belong to the mode: DEFINER starts on here but off for a transfer.
    static const std::vector<Candidate> structure{
        {"GROUP:TABLE:true", "true", N_("Compare tables")},
        {"AUTOINC", "true", N_("Compare auto increment")},
        {"CHARSET", "true", N_("Compare charsets")},
        {"CHECK", "true", N_("Compare checks")},
        {"ENGINE", "true", N_("Compare engine type")},
        {"FOREIGN", "true", N_("Compare foreign keys")},
        {"INDEX", "true", N_("Compare indexes")},
        {"OPTION", "true", N_("Compare table options")},
        {"PARTITION", "true", N_("Compare partitions")},
        {"PRIMARY", "true", N_("Compare primary keys")},
        {"TRIGGER", "true", N_("Compare triggers")},
        {"UNIQUE", "true", N_("Compare Uniques")},
        {"GROUP:OTHERS:false", "false", N_("Other components")},
        {"DEFINER", "true", N_("Include definer")},
        {"EVENT", "true", N_("Compare events")},
        {"FUNCTION", "true", N_("Compare functions")},
        {"VIEW", "true", N_("Compare views")},
        {"GROUP:METHOD:false", "false", N_("Compare method")},
        {"IDENTIFIER", "true", N_("Compare sensitive")},
    };
    // The group has no switch, so these three are only ever flipped one by one.
    static const std::vector<Candidate> data{
        {"GROUP:RECORD:false", "false", N_("Statement options")},
        {"DELETE", "true", N_("Delete records")},
        {"INSERT", "true", N_("Insert records")},
        {"UPDATE", "true", N_("Update records")},
    };
    switch (mode) {
    case TransformMode::SynchronizeData: return data;
    case TransformMode::SynchronizeStructure: return structure;
    case TransformMode::Transfer: break;
    }
    return transfer;
}

void OptionsDialog::make_options_as_default(TransformAssistant& wizard) {
    const auto& map = wizard.get_option_map();
    // Stored choices win as a whole; defaults are not merged into a partly filled set.
    if (holds_switches(map->snapshot())) return;
    const auto names = offered(wizard);
    for (const auto& row : candidates(wizard.get_mode())) {
        std::string group;
        bool with_switch = false;
        // Groups are stored without asking the servers, and also when they have no switch:
        // "GROUP:OTHERS:false" becomes "OPTION|RESULT|OTHERS" with "false".
        if (group_of(row.key, group, with_switch)) map->set(result_prefix + group, row.fallback);
        else if (names.has(row.key)) map->set(result_prefix + row.key, row.fallback);
    }
}

OptionsDialog* OptionsDialog::create(TransformAssistant& wizard) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Assistants/Transform/options.ui");
    auto* dialog = Gtk::Builder::get_widget_derived<OptionsDialog>(builder, "options_dialog", wizard);
    dialog->set_transient_for(wizard);
    return dialog;
}

OptionsDialog::OptionsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                             TransformAssistant& wizard)
    : Gtk::Window(cobject), wizard_(wizard) {
    auto* client = builder->get_widget<Gtk::Box>("client");
    builder->get_widget<Gtk::Button>("button_save")->signal_clicked().connect([this] { save(); });
    builder->get_widget<Gtk::Button>("button_cancel")->signal_clicked().connect([this] { cancel(); });

    const auto stored = wizard_.get_option_map()->snapshot();
    const bool has_switches = holds_switches(stored);
    const auto names = offered(wizard_);
    // The fallback counts only while the map holds no switches at all. After that a missing key
    // means off, so an option whose fallback is "true" but which was never stored opens switched
    // off.
    const auto is_on = [&](const std::string& name, const char* fallback) {
        if (!has_switches) return std::string(fallback) == "true";
        auto it = stored.find(result_prefix + name);
        return it != stored.end() && it->second == "true";
    };
    AdwPreferencesGroup* group = nullptr;
    Gtk::Switch* group_switch = nullptr;
    std::vector<Gtk::Switch*> members;
    const auto make_switch = [this](const std::string& name, bool on, const char* label) {
        auto* s = Gtk::make_managed<Gtk::Switch>();
        // The widget name carries the option name to save(), which builds the map key from it.
        s->set_name(name);
        s->set_valign(Gtk::Align::CENTER);
        s->set_active(on);
        Helpers::name_widget(GTK_WIDGET(s->gobj()), label);
        switches_.push_back(s);
        return s;
    };
    for (const auto& row : candidates(wizard_.get_mode())) {
        std::string name;
        bool with_switch = false;
        if (group_of(row.key, name, with_switch)) {
            group = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
            adw_preferences_group_set_title(group, _(row.label));
            client->append(*Glib::wrap(GTK_WIDGET(group)));
            group_switch = nullptr;
            if (with_switch) {
                group_switch = make_switch(name, is_on(name, row.fallback), _(row.label));
                adw_preferences_group_set_header_suffix(group, GTK_WIDGET(group_switch->gobj()));
                // The user's flip of the group sets its options; opening keeps each stored value.
                auto* driving = group_switch;
                // Index of the group's first option, as the group's own switch is already in the
                // list. An index stays valid while later rows make the vector grow, where an
                // iterator might not.
                const std::size_t first = switches_.size();
                group_switch->property_active().signal_changed().connect([this, driving, first] {
                    for (std::size_t i = first; i < switches_.size(); ++i) {
                        auto* option = switches_[i];
                        // Members lie next to each other, so the first switch with another tag, or
                        // none, ends the group. With every transfer option supported, TABLE sits
                        // at 0, its options at 1 to 11, and the loop stops at 12, the untagged
                        // RECORD switch.
                        if (g_object_get_data(G_OBJECT(option->gobj()), "tavrin-group") != driving) break;
                        option->set_active(driving->get_active());
                    }
                });
            }
            continue;
        }
        if (!names.has(row.key) || !group) continue;
        auto* option = make_switch(row.key, is_on(row.key, row.fallback), _(row.label));
        // The tag is only compared as a pointer, never followed. Options under a group without a
        // switch stay untagged, which also stops the loop of the group before them.
        if (group_switch) g_object_set_data(G_OBJECT(option->gobj()), "tavrin-group", group_switch);
        auto* action = ADW_ACTION_ROW(adw_action_row_new());
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(action), _(row.label));
        // A label of ours, never markup from elsewhere; still plain text.
        adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(action), FALSE);
        adw_action_row_set_icon_name(action, "preferences-other-symbolic");
        adw_action_row_add_suffix(action, GTK_WIDGET(option->gobj()));
        // Makes a click anywhere on the row flip its switch.
        adw_action_row_set_activatable_widget(action, GTK_WIDGET(option->gobj()));
        adw_preferences_group_add(group, GTK_WIDGET(action));
    }
}

// Once the window is dismissed a further call writes nothing. Only switches that were built are
// written, group switches included, so keys of options that were not offered keep what the map
// had.
void OptionsDialog::save() {
    if (deleting_.dismissed()) return;
    const auto& map = wizard_.get_option_map();
    for (auto* s : switches_) map->set(result_prefix + std::string(s->get_name()), s->get_active() ? "true" : "false");
    deleting_.dismiss();
}

// The switches hold the only copy of the edits, so leaving the map untouched is enough to drop
// them.
void OptionsDialog::cancel() { deleting_.dismiss(); }

} // namespace Tavrin::Assistants::Transform
