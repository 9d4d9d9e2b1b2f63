#include "application/Helpers/ActionHelper.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/PropertyTarget.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"

#include <giomm/simpleaction.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

namespace Tavrin::Helpers {

namespace {

// The simple action `action` of the registered group `group`, or null.
Glib::RefPtr<Gio::SimpleAction> find_simple_action(const std::string& group, const std::string& action) {
    auto* app = TApplication::get_singleton();
    auto* manager = app ? app->get_action() : nullptr;
    if (!manager) return {};
    for (const auto& base : manager->groups()) {
        if (base->get_name() != group) continue;
        return std::dynamic_pointer_cast<Gio::SimpleAction>(base->get_group()->lookup_action(action));
    }
    return {};
}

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
    auto* app = TApplication::get_singleton();
    activate_on(app ? app->get_workbench() : nullptr, full_name, parameter);
}

struct ImageChoice {
    PropertyTarget target;
    GtkFileChooserNative* chooser = nullptr;
};

void add_filter(GtkFileChooser* chooser, const char* name, std::initializer_list<const char*> patterns) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    for (const char* pattern : patterns) gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
}

void on_image_response(GtkNativeDialog* dialog, int response, gpointer data) {
    std::unique_ptr<ImageChoice> choice(static_cast<ImageChoice*>(data));
    if (response == GTK_RESPONSE_ACCEPT) {
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        char* path = file ? g_file_get_path(file) : nullptr;
        if (path) {
            choice->target.assign(path);
        } else {
            // A location without a local path cannot be a picture file the program reads.
            char* uri = file ? g_file_get_uri(file) : g_strdup("");
            g_critical("Failed to open the file: %s", uri);
            if (choice->target.parent)
                Dialogs::MessageBox::error(choice->target.parent, Glib::ustring::compose(_("Failed to open the file: %1"), uri));
            g_free(uri);
        }
        g_free(path);
        if (file) g_object_unref(file);
    }
    g_signal_handlers_disconnect_by_data(dialog, data);
    gtk_native_dialog_destroy(dialog);
    g_object_unref(choice->chooser);
}

void open_image_chooser(PropertyTarget target) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        _("Open file"), target.parent ? target.parent->gobj() : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, _("Open"), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* files = GTK_FILE_CHOOSER(chooser);
    add_filter(files, _("All images files"), {"*.bmp", "*.png", "*.jpg", "*.jpeg"});
    add_filter(files, _("BMP - Windows Bitmap"), {"*.bmp"});
    add_filter(files, _("PNG - Portable Network Graphics"), {"*.png"});
    add_filter(files, _("JPG/JPEG - JPEG Images"), {"*.jpg", "*.jpeg"});
    GListModel* filters = gtk_file_chooser_get_filters(files);
    if (auto* first = static_cast<GtkFileFilter*>(g_list_model_get_item(filters, 0))) {
        gtk_file_chooser_set_filter(files, first);
        g_object_unref(first);
    }
    g_object_unref(filters);
    GFile* folder = g_file_new_for_path(ActionHelper::pictures_folder().c_str());
    gtk_file_chooser_set_current_folder(files, folder, nullptr);
    g_object_unref(folder);
    auto* choice = new ImageChoice{std::move(target), chooser};
    g_signal_connect(chooser, "response", G_CALLBACK(guarded<on_image_response>), choice);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

void ActionHelper::update_action(const std::string& group, const std::string& action, bool enabled) {
    if (auto simple = find_simple_action(group, action)) simple->set_enabled(enabled);
}

bool ActionHelper::is_action_enabled(const std::string& group, const std::string& action) {
    auto simple = find_simple_action(group, action);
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
    return true;
}

std::string ActionHelper::pictures_folder() {
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    return pictures && g_file_test(pictures, G_FILE_TEST_IS_DIR) ? pictures : g_get_home_dir();
}

void ActionHelper::load_image_file(Glib::ObjectBase* target, const std::string& property) {
    open_image_chooser(PropertyTarget::of(target, property));
}

void ActionHelper::load_image_file(const std::shared_ptr<PropertyObject>& target, const std::string& property,
                                   Gtk::Widget* parent) {
    open_image_chooser(PropertyTarget::of(target, property, parent));
}

void ActionHelper::load_image_file(PropertyTarget target) { open_image_chooser(std::move(target)); }

} // namespace Tavrin::Helpers
