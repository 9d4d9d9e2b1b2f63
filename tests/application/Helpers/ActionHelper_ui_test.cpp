// Named actions of the real main window, reached through the helper: enabling, state and
// activation, with names that exist and names that do not; and the image file chooser.
#include "application/Helpers/ActionHelper.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/TempDir.hpp"

#include <adwaita.h>
#include <giomm/simpleaction.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>

using Tavrin::TApplication;
using Tavrin::TestSupport::run_application;
using Tavrin::Helpers::ActionHelper;
namespace fs = std::filesystem;
using Tavrin::TestSupport::TempDir;

namespace {

// A group with a stateful action and one that takes a text, standing in for the editor's groups.
class ProbeActions : public Tavrin::Actions::ActionsBase {
public:
    ProbeActions() {
        name_ = "probe"; // no built-in group has this name
        add_action_entries({
            {"auto-indent", nullptr, nullptr, "true"},
            {"echo", [this](const Glib::VariantBase& p) {
                 heard += Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(p).get() + ";";
             }, "s"},
            {"ping", [this](const Glib::VariantBase&) { heard += "ping;"; }},
        });
    }
    std::string heard;
};

Glib::RefPtr<Gio::Action> action_of(TApplication* app, const char* group, const char* name) {
    return app->get_action()->lookup(group)->get_group()->lookup_action(name);
}

std::string flag(bool on) { return on ? "1" : "0"; }

} // namespace

TEST(ActionHelperUi, EnablesExactlyTheNamedActionOfARegisteredGroup) {
    TempDir root("tavrin-actionhelper-ui");
    fs::create_directories(root.path / "install");
    const std::string said = run_application(root.path, [](TApplication* app) {
        auto pin = action_of(app, "workbench", "tab_pin");
        auto unpin = action_of(app, "workbench", "tab_unpin");
        std::string out;
        ActionHelper::update_action("workbench", "tab_pin", true);
        ActionHelper::update_action("workbench", "tab_unpin", false);
        out += flag(pin->get_enabled()) + flag(unpin->get_enabled());
        ActionHelper::update_action("workbench", "tab_pin", false);
        out += flag(pin->get_enabled()) + flag(unpin->get_enabled());
        ActionHelper::update_action_simple("workbench.tab_unpin", true);
        out += flag(pin->get_enabled()) + flag(unpin->get_enabled());
        // Names that do not exist change nothing.
        ActionHelper::update_action("workbenc", "tab_pin", true);
        ActionHelper::update_action("workbench", "tab_pi", true);
        ActionHelper::update_action_simple("workbench", true);
        ActionHelper::update_action_simple("workbench.", true);
        ActionHelper::update_action_simple("tab_pin", true);
        out += flag(pin->get_enabled()) + flag(unpin->get_enabled());
        return out;
    });
    EXPECT_EQ(said, "10" "00" "01" "01");
}

TEST(ActionHelperUi, SetsStateAndActivatesThroughTheMainWindow) {
    TempDir root("tavrin-actionhelper-ui");
    fs::create_directories(root.path / "install");
    const std::string said = run_application(root.path, [](TApplication* app) {
        auto probe = std::make_shared<ProbeActions>();
        app->get_action()->register_group(probe);
        auto indent = action_of(app, "probe", "auto-indent");
        std::string out = indent->get_state_variant().print() + " ";
        ActionHelper::update_action_state("probe.auto-indent", Glib::Variant<bool>::create(false));
        out += indent->get_state_variant().print() + " ";
        ActionHelper::update_action_state("probe.no-such", Glib::Variant<bool>::create(true));
        ActionHelper::update_action_state("nowhere.auto-indent", Glib::Variant<bool>::create(true));
        out += indent->get_state_variant().print() + " ";

        ActionHelper::activate_action("probe", "ping");
        ActionHelper::activate_action("probe", "echo", std::string("it's \"quoted\""));
        ActionHelper::activate_action("probe", "echo", Glib::Variant<Glib::ustring>::create("variant"));
        // An unknown action only logs a warning.
        ActionHelper::activate_action("probe", "nothing");
        out += probe->heard + " ";

        const int before = adw_tab_view_get_n_pages(app->get_workbench()->get_tab_view());
        ActionHelper::activate_action("workbench", "tab_new");
        out += std::to_string(adw_tab_view_get_n_pages(app->get_workbench()->get_tab_view()) - before);
        app->get_workbench()->action_tab_close_all();
        Tavrin::TestSupport::run_main_loop_until(
            [app] { return adw_tab_view_get_n_pages(app->get_workbench()->get_tab_view()) == 0; });
        return out;
    });
    EXPECT_EQ(said, "true false false ping;it's \"quoted\";variant; 1");
}

TEST(ActionHelperUi, ChosenImageFileBecomesTheTargetsText) {
    Tavrin::TestSupport::init_gtk();
    TempDir dir("tavrin-imagefile-ui");
    const fs::path picture = dir.path / "shot.png";
    Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 4, 4)->save(picture.string(), "png");
    Gtk::Window window;
    Gtk::Entry entry;
    window.set_child(entry);
    window.present();

    const auto open_chooser = [&entry]() -> GtkWindow* {
        ActionHelper::load_image_file(&entry, "text");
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
    EXPECT_EQ(folder_path, ActionHelper::pictures_folder());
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
