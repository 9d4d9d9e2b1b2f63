/*
 * Gives a settings test its own temporary folder, made in SetUp() and deleted with its contents in
 * TearDown(), and helpers for the files in it. Names are taken relative to that folder, while
 * read_path() and mode_of() take full paths, as returned by path() and kept().
 */
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

// A private temporary folder for one settings-file test.
class SettingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // GLib replaces the XXXXXX by a unique ending and returns a string that the caller frees.
        gchar* made = g_dir_make_tmp("settings-XXXXXX", nullptr);
        ASSERT_NE(made, nullptr);
        dir_ = made;
        g_free(made);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }

    void write(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(g_file_set_contents(path(name).c_str(), text.data(), static_cast<gssize>(text.size()), nullptr));
    }

    std::string read(const std::string& name) const { return read_path(path(name)); }

    static std::string read_path(const std::string& file) {
        gchar* text = nullptr;
        gsize length = 0;
        // Returned in place of an error, so a missing file shows up as a mismatch in the
        // comparison.
        if (!g_file_get_contents(file.c_str(), &text, &length, nullptr)) return "<missing>";
        std::string out(text, length);
        g_free(text);
        return out;
    }

    static unsigned mode_of(const std::string& file) {
        GStatBuf st;
        // The mask drops the file type; a file that is missing gives 0.
        return g_stat(file.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }

    // Files kept aside as "<name>.bad-<timestamp>".
    std::vector<std::string> kept(const std::string& name) const {
        std::vector<std::string> out;
        // Looks at the folder itself, not at subfolders.
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            std::string file = entry.path().filename().string();
            if (file.rfind(name + ".bad-", 0) == 0) out.push_back(entry.path().string());
        }
        return out;
    }

    std::string dir_;
};

} // namespace Tavrin::TestSupport
