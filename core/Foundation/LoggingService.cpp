#include "core/Foundation/LoggingService.hpp"

#include "core/Foundation/Services.hpp"

#include <glib.h>

#include <mutex>

namespace Tavrin::Verdane::Foundation {

using Contracts::Log::ILogManager;

namespace {

// Never destroyed: threads may still log while static objects are torn down at exit.
std::recursive_mutex& facade_lock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Set once, under the facade's lock, by the first initialize.
std::shared_ptr<ILogManager>& manager_slot() {
    static auto* slot = new std::shared_ptr<ILogManager>;
    return *slot;
}

// Between initialize and shutdown. A manager that was shut down stays in its slot (threads may
// still hold it) but is not handed out: callers then fall back to GLib's log instead of writing
// to closed files.
bool& running() {
    static bool flag = false;
    return flag;
}

std::shared_ptr<ILogManager> current_manager() {
    std::lock_guard guard(facade_lock());
    return running() ? manager_slot() : nullptr;
}

} // namespace

void LoggingService::initialize(const std::string& uuid_default, LogLevel threshold, const std::string& log_file_dir,
                                std::int64_t size_limit) {
    g_return_if_fail(!uuid_default.empty());
    g_return_if_fail(!log_file_dir.empty());
    std::lock_guard guard(facade_lock());
    auto& manager = manager_slot();
    if (!manager) manager = Services::get_singleton().resolve<ILogManager>();
    if (!manager) g_error("LoggingService: no log manager is registered");
    manager->initialize(uuid_default, threshold, log_file_dir, size_limit);
    running() = true;
}

void LoggingService::shutdown() {
    std::lock_guard guard(facade_lock());
    if (auto& manager = manager_slot()) manager->shutdown();
    running() = false;
}

void LoggingService::configure(LogLevel threshold, std::int64_t size_limit) {
    std::lock_guard guard(facade_lock());
    if (const auto& manager = manager_slot()) manager->configure_main(threshold, size_limit);
}

std::shared_ptr<ILogManager> LoggingService::get_manager() { return current_manager(); }

bool LoggingService::wants(LogLevel level, std::string_view uuid) {
    std::lock_guard guard(facade_lock());
    const auto& manager = manager_slot();
    if (!manager || !running()) return false;
    // A handler drops records whose level is above its threshold.
    const auto takes = [level](const std::shared_ptr<Contracts::Log::ILogger>& logger) {
        if (!logger) return false;
        for (const auto& handler : logger->get_handlers())
            if (handler && static_cast<unsigned>(level) <= static_cast<unsigned>(handler->get_threshold())) return true;
        return false;
    };
    const auto main = manager->get_main();
    if (takes(main)) return true;
    if (uuid.empty() || (main && uuid == main->get_uuid())) return false;
    return takes(manager->open(std::string(uuid)));
}

void LoggingService::log(LogLevel level, std::string_view uuid, const Contracts::Log::LogMessage& message) {
    std::lock_guard guard(facade_lock());
    const auto& manager = manager_slot();
    g_return_if_fail(manager != nullptr);
    const auto main = manager->get_main();
    g_return_if_fail(main != nullptr);

    std::string server = main->get_server();
    std::string name = main->get_name();
    const std::string main_uuid = main->get_uuid();
    const std::string_view key = uuid.empty() ? std::string_view(main_uuid) : uuid;
    if (key != main_uuid) {
        if (const auto logger = manager->open(std::string(key))) {
            server = logger->get_server();
            name = logger->get_name();
            logger->log(level, server, name, message);
        }
    }
    main->log(level, server, name, message);
}

} // namespace Tavrin::Verdane::Foundation
