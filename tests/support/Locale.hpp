#pragma once

// A locale whose decimal separator is a comma, as the program may well run under: texts written
// for files, SQL or CSS must not depend on it.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Tavrin::TestSupport {

// Sets LC_ALL to de_DE.UTF-8, building the locale once into a shared temporary folder when the
// system has not generated it (renamed into place, so a process that does not take the lock never
// sees half of it). False when the locale cannot be had.
inline bool use_comma_decimal_locale() {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return true;
    auto tmp = std::filesystem::temp_directory_path();
    auto dir = tmp / "tavrin-test-locales";
    // Test processes that start together wait for the first one's localedef instead of each
    // running their own (seconds of CPU apiece). The lock goes with the descriptor.
    const int lock = open((tmp / "tavrin-test-locales.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (lock >= 0) flock(lock, LOCK_EX);
    if (!std::filesystem::exists(dir / "de_DE.UTF-8")) {
        auto mine = tmp / ("tavrin-test-locales-" + std::to_string(getpid()));
        std::filesystem::create_directories(mine);
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + (mine / "de_DE.UTF-8").string() + "' 2>/dev/null";
        std::error_code ec;
        if (std::system(cmd.c_str()) == 0) std::filesystem::rename(mine, dir, ec);
        std::filesystem::remove_all(mine, ec);
    }
    if (lock >= 0) close(lock);
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

} // namespace Tavrin::TestSupport
