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
