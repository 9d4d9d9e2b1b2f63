// The file filters of the model dialogs: model files chosen first, and "All files" that shows
// every file, those without a dot in their name too.
#include "application/Objects/Model/ModelArchive.hpp"

#include "tests/support/Gtk.hpp"
#include "tests/support/StallProbe.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>

namespace TS = Tavrin::TestSupport;

namespace {

// The filter is asked about a name alone. No file needs to exist, and the info holds nothing but
// its two names, so a match cannot rest on content or size.
bool shows(GtkFilter* filter, const char* name) {
    GFileInfo* info = g_file_info_new();
    g_file_info_set_display_name(info, name);
    g_file_info_set_name(info, name);
    const bool matched = gtk_filter_match(filter, info);
    g_object_unref(info);
    return matched;
}

} // namespace

TEST(ModelFileFilters, ModelFilesComeFirstAndAllFilesShowsEveryName) {
    TS::init_gtk();
    TS::StallProbe probe;
    auto dialog = Gtk::FileChooserNative::create("Open file", Gtk::FileChooser::Action::OPEN, "Open", "Cancel");
    Tavrin::Model::ModelArchive::add_filters(*dialog);
    auto filters = dialog->get_filters();
    ASSERT_EQ(filters->get_n_items(), 2u);
    // g_list_model_get_item returns a new reference, released at the end of the test. It gives
    // null past the end of the list, which is why the count is asserted first.
    auto* models = GTK_FILTER(g_list_model_get_item(const_cast<GListModel*>(filters->gobj()), 0));
    auto* all = GTK_FILTER(g_list_model_get_item(const_cast<GListModel*>(filters->gobj()), 1));
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(models)), "Tavrin model files");
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(all)), "All files");
    // Both sides are pointers, so the preselected filter must be the very object that stands first
    // in the list.
    EXPECT_EQ(dialog->get_filter()->gobj(), GTK_FILE_FILTER(models));
    struct Case {
        const char* name;
        bool model;
    };
    // The suffix matches in either case but has to end the name: "shop.tvm.bak" is no model file.
    for (const Case& c : {Case{"shop.tvm", true}, Case{"shop.TVM", true}, Case{"shop.tvm.bak", false},
                          Case{"README", false}, Case{"notes.png", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shows(models, c.name), c.model);
        EXPECT_TRUE(shows(all, c.name));
    }
    g_object_unref(models);
    g_object_unref(all);
    EXPECT_LT(probe.longest().count(), 100);
}
