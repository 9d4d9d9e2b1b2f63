/*
 * Keeps the loggers in a map by identifier and equips them with file handlers. initialize
 * registers the main logger and then adds its SliceFileLogHandler; open finds a logger or builds
 * one with a TempFileLogHandler. close and shutdown take entries out under the lock and close the
 * loggers after releasing it. The main logger is also held apart from the map, for get_main and
 * configure_main.
 */
#include "core/Supports/Log/LogManager.hpp"

#include "core/Supports/Log/Logger.hpp"
#include "core/Supports/Log/SliceFileLogHandler.hpp"
#include "core/Supports/Log/TempFileLogHandler.hpp"
#include "core/Supports/Log/Warning.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <exception>

namespace Tavrin::Verdane::Supports::Log {

void LogManager::initialize(const std::string& uuid_default, LogLevel threshold, const std::string& log_file_dir,
                            std::int64_t size_limit) {
    g_return_if_fail(!uuid_default.empty());
    g_return_if_fail(!log_file_dir.empty());

    auto main = std::make_shared<Logger>(uuid_default);
    // Done before the logger is put in the map, where other threads can find it.
    main->initialize("SYS", "SYS");
    {
        std::lock_guard guard(lock_);
        uuid_default_ = uuid_default;
        loggers_[uuid_default] = main;
        main_ = main;
    }

    // The main logger is already registered, so a failure here leaves it in place without this
    // file handler and costs only a warning.
    try {
        // g_mkdir makes one level only, open to the owner alone; a missing parent directory ends
        // in the warning below.
        if (!g_file_test(log_file_dir.c_str(), G_FILE_TEST_EXISTS) && g_mkdir(log_file_dir.c_str(), 0700) != 0) {
            // Saved at once, because building the message may change errno.
            const int err = errno;
            throw std::runtime_error("Error creating directory “" + log_file_dir + "”: " + g_strerror(err));
        }
        auto handler = std::make_shared<SliceFileLogHandler>();
        handler->initialize(uuid_default, log_file_dir, size_limit);
        handler->set_threshold(threshold);
        // Appended last, so the handler receives records only with its file and threshold set.
        main->append_handler(handler);
    } catch (const std::exception& e) {
        TAVRIN_LOG_WARNING("*** Failed creating FileHandler: %s\n", e.what());
    }
}

void LogManager::configure_main(LogLevel threshold, std::int64_t size_limit) {
    const auto main = get_main();
    if (!main) return;
    // The threshold applies to every handler of the main logger, the size limit only to those that
    // are a SliceFileLogHandler.
    for (const auto& handler : main->get_handlers()) {
        handler->set_threshold(threshold);
        if (auto slices = std::dynamic_pointer_cast<SliceFileLogHandler>(handler)) slices->set_size_limit(size_limit);
    }
}

std::shared_ptr<ILogger> LogManager::open(const std::string& uuid) {
    g_return_val_if_fail(!uuid.empty(), nullptr);
    {
        std::lock_guard guard(lock_);
        // An identifier already open gives back the same logger, so its callers share one.
        if (auto it = loggers_.find(uuid); it != loggers_.end()) return it->second;
    }
    // Built outside the map's lock: the map's lock is never held while a logger's is taken, so a
    // callback that logs from inside a logger cannot deadlock against open, close or shutdown.
    auto logger = std::make_shared<Logger>(uuid);
    auto handler = std::make_shared<TempFileLogHandler>();
    handler->initialize(uuid);
    handler->set_threshold(LogLevel::PLAIN);
    // Attached before the logger enters the map, so no other caller gets it without its handler.
    logger->append_handler(handler);

    std::lock_guard guard(lock_);
    // Another thread may have opened the same identifier meanwhile: theirs stays, ours (and its
    // file) goes.
    return loggers_.emplace(uuid, logger).first->second;
}

void LogManager::close(const std::string& uuid) {
    g_return_if_fail(!uuid.empty());
    std::shared_ptr<ILogger> logger;
    {
        std::lock_guard guard(lock_);
        auto it = loggers_.find(uuid);
        if (it == loggers_.end()) return;
        // This reference keeps the logger alive once its entry is erased. From then on, open with
        // the same identifier builds a new one.
        logger = it->second;
        loggers_.erase(it);
    }
    // Runs unlocked, so a logger that is slow to close does not hold up open or get_main.
    logger->close();
}

void LogManager::shutdown() {
    std::map<std::string, std::shared_ptr<ILogger>, std::less<>> closing;
    {
        std::lock_guard guard(lock_);
        // The swap empties the map in one step: each logger is closed from the local map, and a
        // close for the same identifier finds nothing.
        closing.swap(loggers_);
    }
    for (const auto& [uuid, logger] : closing) logger->close();
}

std::shared_ptr<ILogger> LogManager::get_main() const {
    std::lock_guard guard(lock_);
    return main_;
}

} // namespace Tavrin::Verdane::Supports::Log
