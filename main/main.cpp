#include "application/TApplication.hpp"
#include "Providers/Contract/ThreadsLimit.hpp"


#include <filesystem>
#include <system_error>

int main(int argc, char* argv[]) {
    // The installation folder comes from where the executable really lies, not from how it was
    // started: a bare name or a symlink would otherwise give the working folder.
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || exe.empty()) exe = argc > 0 ? argv[0] : "";

    auto* app = Tavrin::TApplication::get_singleton();
    app->set_app_home(Tavrin::TApplication::home_from_executable(exe));
    const int code = Tavrin::TApplication::get_singleton()->run(argc, argv);
    // A thread that shut-down had to leave (stuck on a silent server) may still use static objects.
    Tavrin::Threads::leave_process(code);
}
