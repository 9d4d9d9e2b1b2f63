/*
 * Calls the application's static path and size helpers directly, so no window or running
 * application is needed. The folder choices are tried on a real temporary tree, because the answer
 * depends on which markers exist there and on whether the installation folder can be written. The
 * last test looks up the resources registered in the test process and expects none of the named
 * ones to be empty.
 */
#include "application/TApplication.hpp"
#include "application/Dialogs/PreferencesDialog.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using Tavrin::TApplication;
namespace fs = std::filesystem;

TEST(TApplication, InstallationFolderIsTwoLevelsAboveTheExecutable) {
    struct Case { const char* path; const char* home; };
    // Each case drops the file name and then the folder holding it. When the parts run out, an
    // absolute path stays at "/" and a relative one at ".", while an empty path stays empty.
    const Case cases[] = {
        {"/opt/t/bin/tavrin", "/opt/t"},
        {"/tavrin", "/"},
        {"/bin/tavrin", "/"},
        {"tavrin", "."},
        {"bin/tavrin", "."},
        {"/opt/t/bin//tavrin", "/opt/t"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TApplication::home_from_executable(c.path), c.home) << c.path;
}

TEST(TApplication, DataFolderChoice) {
    char tmpl[] = "/tmp/tavrin-profile-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    const std::string user_data = "/home/u/.local/share";
    const std::string per_user = user_data + "/org.gnome.Tavrin";
    struct Case {
        const char* what;
        bool marker;
        bool dot_folder;
        bool expect_portable;
    };
    const Case cases[] = {
        {"marker only", true, false, true},
        {"dot folder only", false, true, true},
        {"both", true, true, true},
        {"neither", false, false, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A folder of its own for each case keeps one case's marker from deciding the next.
        const fs::path home = root / std::to_string(i++);
        fs::create_directories(home);
        if (c.marker) std::ofstream(home / ".profile-in-place") << "";
        if (c.dot_folder) fs::create_directories(home / ".org.gnome.Tavrin");
        const std::string expected = c.expect_portable ? (home / ".org.gnome.Tavrin").string() : per_user;
        EXPECT_EQ(TApplication::choose_profile(home.string(), user_data), expected) << c.what;
    }
    EXPECT_EQ(TApplication::choose_profile("", user_data), per_user);

    // A marker in an installation folder we cannot write to keeps the per-user folder.
    if (geteuid() != 0) {
        const fs::path ro = root / "readonly";
        fs::create_directories(ro);
        std::ofstream(ro / ".profile-in-place") << "";
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(TApplication::choose_profile(ro.string(), user_data), per_user);
        // Write permission has to come back first, or remove_all could not delete the marker
        // inside.
        fs::permissions(ro, fs::perms::owner_all);
    }
    fs::remove_all(root);

    EXPECT_EQ(TApplication::choose_document("/home/u/Documents", "/home/u"), "/home/u/Documents/Tavrin");
    EXPECT_EQ(TApplication::choose_document("", "/home/u"), "/home/u/Tavrin");
}

TEST(TApplication, LogSliceSizeIsMebibytesIn32Bits) {
    using Tavrin::Dialogs::PreferencesDialog;
    EXPECT_EQ(PreferencesDialog::log_slice_size(0), 1048576u);
    EXPECT_EQ(PreferencesDialog::log_slice_size(5), 5242880u);
    // 4096 * 1048576 is 2^32, whose low 32 bits are 0, so the result is the same single mebibyte
    // as for a setting of 0.
    EXPECT_EQ(PreferencesDialog::log_slice_size(4096), 1048576u); // wraps to 0 in 32 bits
}

TEST(ResourceBundle, ServesFilesUnderApp) {
    for (const char* path : {"/app/styles/stylesheet.css", "/app/ui/workbench.ui", "/app/settings/extensions.json"}) {
        GBytes* data = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        ASSERT_NE(data, nullptr) << path;
        EXPECT_GT(g_bytes_get_size(data), 0u) << path;
        // The lookup hands over a reference, which is released here.
        g_bytes_unref(data);
    }
}
