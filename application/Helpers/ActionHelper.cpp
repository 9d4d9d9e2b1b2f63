/*
 * Reaches the program's actions by name, in two ways. Enabling, querying and setting a state look
 * the action up in a group registered with the application and work on it directly. Activations go
 * through a widget instead, and GTK resolves the name from there upwards; the main window serves
 * when the caller gives no widget. Lookups and main-window activations need set_context() first:
 * without it the former find nothing and the latter log a warning. Addresses are handed to the
 * desktop's default program.
 */
#include "application/Helpers/ActionHelper.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"

#include <giomm/simpleaction.h>
#include <gtk/gtk.h>

namespace Tavrin::Helpers {

namespace {

// Reached on the main loop only.
Contracts::Ide::IApplication* context = nullptr;

// The simple action `action` of the registered group `group`, or null.
Glib::RefPtr<Gio::SimpleAction> find_simple_action(const std::string& group, const std::string& action) {
    GSimpleActionGroup* actions = context ? context->find_action_group(group) : nullptr;
    GAction* found = actions ? g_action_map_lookup_action(G_ACTION_MAP(actions), action.c_str()) : nullptr;
    // Enabling and setting a state are GSimpleAction calls, so another kind of GAction counts as
    // not found.
    if (!found || !G_IS_SIMPLE_ACTION(found)) return {};
    // The lookup returns a borrowed pointer. `true` takes a reference for the RefPtr, which would
    // otherwise drop the group's own when it goes.
    return Glib::wrap(G_SIMPLE_ACTION(found), true);
}

// Cuts at the first dot: "editor.indent-width" gives "editor" and "indent-width", "a.b.c" gives
// "a" and "b.c". Without a dot the whole text is the group and the action is empty.
std::pair<std::string, std::string> split_full_name(const std::string& full_name) {
    const auto dot = full_name.find('.');
    if (dot == std::string::npos) return {full_name, {}};
    return {full_name.substr(0, dot), full_name.substr(dot + 1)};
}

void activate_on(Gtk::Widget* widget, const std::string& full_name, GVariant* parameter) {
    const bool done = widget && gtk_widget_activate_action_variant(widget->gobj(), full_name.c_str(), parameter);
    if (!done) g_warning("Failed to activate action: %s", full_name.c_str());
}

void activate_on_workbench(const std::string& full_name, GVariant* parameter) {
    Contracts::Ide::IWorkbench* main = context ? context->get_main_window() : nullptr;
    activate_on(main ? main->get_window() : nullptr, full_name, parameter);
}

} // namespace

// The pointer is borrowed, so the application must outlive its use here or be replaced by null.
void ActionHelper::set_context(Contracts::Ide::IApplication* application) { context = application; }

void ActionHelper::update_action(const std::string& group, const std::string& action, bool enabled) {
    if (auto simple = find_simple_action(group, action)) simple->set_enabled(enabled);
}

bool ActionHelper::is_action_enabled(const std::string& group, const std::string& action) {
    auto simple = find_simple_action(group, action);
    // A missing action reads as disabled.
    return simple && simple->get_enabled();
}

void ActionHelper::update_action_simple(const std::string& full_name, bool enabled) {
    const auto [group, action] = split_full_name(full_name);
    update_action(group, action, enabled);
}

void ActionHelper::update_action_state(const std::string& full_name, const Glib::VariantBase& state) {
    const auto [group, action] = split_full_name(full_name);
    if (auto simple = find_simple_action(group, action)) simple->set_state(state);
}

void ActionHelper::activate_action(const std::string& group, const std::string& action) {
    activate_on_workbench(group + "." + action, nullptr);
}

void ActionHelper::activate_action(const std::string& group, const std::string& action,
                                   const Glib::VariantBase& parameter) {
    // GTK's function takes a non-const GVariant. An empty variant passes null, which means no
    // parameter.
    activate_on_workbench(group + "." + action, const_cast<GVariant*>(parameter.gobj()));
}

void ActionHelper::activate_action_from(Gtk::Widget* widget, const std::string& full_name) {
    activate_on(widget, full_name, nullptr);
}

void ActionHelper::activate_action_from(Gtk::Widget* widget, const std::string& full_name, const Glib::VariantBase& parameter) {
    activate_on(widget, full_name, const_cast<GVariant*>(parameter.gobj()));
}

void ActionHelper::activate_action(const std::string& group, const std::string& action, const std::string& text) {
    activate_action(group, action, Glib::Variant<Glib::ustring>::create(text));
}

void ActionHelper::open_with_default_app(const std::string& url) {
    // The launch ends after this function has returned, when `url` may be gone, so the callback
    // gets its own copy and frees it on success and failure alike.
    auto* copy = new std::string(url);
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        Helpers::guarded<([](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> url(static_cast<std::string*>(data));
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                g_warning("open url failed: %s", url->c_str());
                g_clear_error(&error);
            }
        })>,
        copy);
}

bool ActionHelper::open_web_link(const std::string& url) {
    if (!Business::is_https_address(url)) {
        g_warning("not an https link, not opened: %s", url.c_str());
        return false;
    }
    open_with_default_app(url);
    // True means the link was handed over, not that it opened: a failed launch shows up later, as
    // a warning from the callback.
    return true;
}

} // namespace Tavrin::Helpers
