/*
 * Saves editor content to uniquely named files in the background and recognises such names again.
 * write_async picks a name through unique_name, writes the bytes and passes either the path or the
 * exception to its callback.
 */
#include "application/Objects/EditorBackup.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <glib.h>
#include <glibmm/datetime.h>
#include <glibmm/miscutils.h>

#include <atomic>
#include <regex>

namespace Tavrin::Objects::EditorBackup {

// For kind "query", extension ".sql", 5 March 14:07:09 and counter 3 the name is
// "tavrin-query-0305140709-3.sql". The counter separates names within one process; the file test
// skips those left by an earlier run.
std::string unique_name(const std::string& folder, const char* kind, const char* extension) {
    static std::atomic<unsigned> counter{0};
    const std::string stamp = Glib::DateTime::create_now_local().format("%m%d%H%M%S").raw();
    for (;;) {
        std::string name = "tavrin-";
        name += kind;
        name += "-";
        name += stamp;
        name += "-" + std::to_string(++counter);
        name += extension;
        if (!g_file_test(Glib::build_filename(folder, name).c_str(), G_FILE_TEST_EXISTS)) return name;
    }
}

bool is_name(const std::string& name) {
    // The counter is optional for query and view but required for model. The whole text must
    // match, so a path with its folder fails.
    static const std::regex pattern(R"(tavrin-((query|view)-\d{10}(-\d+)?\.sql|model-\d{10}-\d+\.tvm))");
    return std::regex_match(name, pattern);
}

void write_async(const std::string& folder, const char* kind, std::shared_ptr<const std::string> bytes,
                 std::function<void(const std::string& path, std::exception_ptr)> done) {
    // `kind` is copied into a string because the caller's pointer may be gone when the task runs.
    Verdane::Async::run<std::string>(
        nullptr,
        [folder, kind = std::string(kind), bytes] {
            const std::string path = Glib::build_filename(folder, unique_name(folder, kind.c_str()));
            GError* error = nullptr;
            // The consistent flag keeps a partly written file from appearing under the final name,
            // and 0600 limits access to the owner.
            if (!g_file_set_contents_full(path.c_str(), bytes->data(), static_cast<gssize>(bytes->size()),
                                          G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
                const std::string message = error->message;
                g_error_free(error);
                throw Tavrin::Error(Tavrin::ErrorDomain::general, -1, message);
            }
            return path;
        },
        [done = std::move(done)](const Verdane::AsyncResultPtr& result) {
            std::string path;
            try {
                path = result->value<std::string>();
            } catch (const std::exception& e) {
                Verdane::Foundation::LoggingService::error("", "Failed to cache content: %s", std::string(e.what()));
                done({}, std::current_exception());
                return;
            }
            // Called outside the try block, so an exception from `done` cannot cause a second
            // call.
            done(path, nullptr);
        });
}

} // namespace Tavrin::Objects::EditorBackup
