/*
 * Shows a native open-file dialog filtered to bitmap, PNG and JPEG names and hands the chosen
 * local path to a property target. The public overloads build or take such a target and meet in
 * open_image_chooser, which returns as soon as the dialog is shown. The result comes later through
 * on_image_response, so the target travels between the two in a heap-allocated ImageChoice that
 * the response handler frees.
 */
#include "application/Dialogs/ImageChooser.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/PropertyTarget.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <initializer_list>
#include <memory>

namespace Tavrin::Dialogs {

namespace {

// Carries the target and the dialog from open_image_chooser to its response handler. The chooser
// pointer stands for the reference that gtk_file_chooser_native_new returned, which the handler
// must give back.
struct ImageChoice {
    Helpers::PropertyTarget target;
    GtkFileChooserNative* chooser = nullptr;
};

void add_filter(GtkFileChooser* chooser, const char* name, std::initializer_list<const char*> patterns) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    for (const char* pattern : patterns) gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_chooser_add_filter(chooser, filter);
    // The chooser takes its own reference to the filter, so the one from gtk_file_filter_new is
    // dropped here.
    g_object_unref(filter);
}

void on_image_response(GtkNativeDialog* dialog, int response, gpointer data) {
    // Ownership is taken first, so the choice is freed on accept, on cancel and when assign
    // throws.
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
                MessageBox::error(choice->target.parent, Glib::ustring::compose(_("Failed to open the file: %1"), uri));
            g_free(uri);
        }
        g_free(path);
        if (file) g_object_unref(file);
    }
    // Disconnecting before the destroy keeps a further response from reaching this handler with a
    // choice that is about to be deleted. The unref comes last and gives back the creation
    // reference.
    g_signal_handlers_disconnect_by_data(dialog, data);
    gtk_native_dialog_destroy(dialog);
    g_object_unref(choice->chooser);
}

void open_image_chooser(Helpers::PropertyTarget target) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        _("Open file"), target.parent ? target.parent->gobj() : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, _("Open"), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* files = GTK_FILE_CHOOSER(chooser);
    add_filter(files, _("All images files"), {"*.bmp", "*.png", "*.jpg", "*.jpeg"});
    add_filter(files, _("BMP - Windows Bitmap"), {"*.bmp"});
    add_filter(files, _("PNG - Portable Network Graphics"), {"*.png"});
    add_filter(files, _("JPG/JPEG - JPEG Images"), {"*.jpg", "*.jpeg"});
    GListModel* filters = gtk_file_chooser_get_filters(files);
    // The model hands out a new reference, or null when it is empty. The first filter added, the
    // one for all image types, is preselected and that reference dropped.
    if (auto* first = static_cast<GtkFileFilter*>(g_list_model_get_item(filters, 0))) {
        gtk_file_chooser_set_filter(files, first);
        g_object_unref(first);
    }
    g_object_unref(filters);
    GFile* folder = g_file_new_for_path(ImageChooser::pictures_folder().c_str());
    gtk_file_chooser_set_current_folder(files, folder, nullptr);
    g_object_unref(folder);
    auto* choice = new ImageChoice{std::move(target), chooser};
    g_signal_connect(chooser, "response", G_CALLBACK(Helpers::guarded<on_image_response>), choice);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

std::string ImageChooser::pictures_folder() {
    // The lookup may give null, and a configured folder may not exist on disk, so both are tested
    // before home is used instead.
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    return pictures && g_file_test(pictures, G_FILE_TEST_IS_DIR) ? pictures : g_get_home_dir();
}

void ImageChooser::load_image_file(Glib::ObjectBase* target, const std::string& property) {
    open_image_chooser(Helpers::PropertyTarget::of(target, property));
}

void ImageChooser::load_image_file(const std::shared_ptr<PropertyObject>& target, const std::string& property,
                                   Gtk::Widget* parent) {
    open_image_chooser(Helpers::PropertyTarget::of(target, property, parent));
}

void ImageChooser::load_image_file(Helpers::PropertyTarget target) { open_image_chooser(std::move(target)); }

} // namespace Tavrin::Dialogs
