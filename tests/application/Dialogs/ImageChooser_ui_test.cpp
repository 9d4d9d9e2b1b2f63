// The image file chooser: its filters and first folder, and the chosen path written into the
// target's text (Cancel leaves it).
#include "application/Dialogs/ImageChooser.hpp"

#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TempDir.hpp"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>

using Tavrin::Dialogs::ImageChooser;
using Tavrin::TestSupport::TempDir;
namespace fs = std::filesystem;

TEST(ImageChooserUi, ChosenImageFileBecomesTheTargetsText) {
    Tavrin::TestSupport::init_gtk();
    TempDir dir("tavrin-imagefile-ui");
    const fs::path picture = dir.path / "shot.png";
    Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 4, 4)->save(picture.string(), "png");
    Gtk::Window window;
    Gtk::Entry entry;
    window.set_child(entry);
    window.present();

    const auto open_chooser = [&entry]() -> GtkWindow* {
        ImageChooser::load_image_file(&entry, "text");
        GtkWindow* dialog = nullptr;
        Tavrin::TestSupport::run_main_loop_until([&dialog] {
            dialog = Tavrin::TestSupport::visible_window_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG);
            return dialog != nullptr;
        });
        return dialog;
    };
    const auto answer = [](GtkWindow* dialog, int response) {
        gtk_dialog_response(GTK_DIALOG(dialog), response);
        Tavrin::TestSupport::run_main_loop_until(
            [] { return !Tavrin::TestSupport::visible_window_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG); });
    };

    GtkWindow* dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(dialog), "Open file");
    EXPECT_EQ(gtk_window_get_transient_for(dialog), window.gobj());
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    GListModel* filters = gtk_file_chooser_get_filters(chooser);
    std::string names;
    for (guint i = 0; i < g_list_model_get_n_items(filters); ++i) {
        auto* filter = static_cast<GtkFileFilter*>(g_list_model_get_item(filters, i));
        names += std::string(gtk_file_filter_get_name(filter)) + "|";
        if (i == 0) {
            EXPECT_EQ(gtk_file_chooser_get_filter(chooser), filter);
        }
        g_object_unref(filter);
    }
    g_object_unref(filters);
    EXPECT_EQ(names, "All images files|BMP - Windows Bitmap|PNG - Portable Network Graphics|JPG/JPEG - JPEG Images|");
    GFile* folder = nullptr;
    Tavrin::TestSupport::run_main_loop_until(
        [&folder, chooser] { return (folder = gtk_file_chooser_get_current_folder(chooser)) != nullptr; },
        std::chrono::seconds(5));
    ASSERT_NE(folder, nullptr);
    char* folder_path = g_file_get_path(folder);
    EXPECT_EQ(folder_path, ImageChooser::pictures_folder());
    g_free(folder_path);
    g_object_unref(folder);

    GFile* file = g_file_new_for_path(picture.c_str());
    gtk_file_chooser_set_file(chooser, file, nullptr);
    g_object_unref(file);
    Tavrin::TestSupport::run_main_loop_until([chooser] {
        GFile* chosen = gtk_file_chooser_get_file(chooser);
        if (chosen) g_object_unref(chosen);
        return chosen != nullptr;
    });
    answer(dialog, GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(entry.get_text().raw(), picture.string());

    entry.set_text("kept");
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    answer(dialog, GTK_RESPONSE_CANCEL);
    EXPECT_EQ(entry.get_text(), "kept");
}
