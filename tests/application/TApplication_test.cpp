#include "application/TApplication.hpp"

#include <gtest/gtest.h>

using Tavrin::TApplication;

TEST(TApplication, InstallationFolderIsTwoLevelsAboveTheExecutable) {
    struct Case { const char* path; const char* home; };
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

#include <gio/gio.h>

TEST(ResourceBundle, ServesFilesUnderApp) {
    for (const char* path : {"/app/styles/stylesheet.css"}) {
        GBytes* data = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        ASSERT_NE(data, nullptr) << path;
        EXPECT_GT(g_bytes_get_size(data), 0u) << path;
        g_bytes_unref(data);
    }
}
