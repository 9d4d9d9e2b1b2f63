/*
 * Redirects GLib's default log handler to an object for as long as that object lives, so a test
 * can check which messages were logged. The constructor installs the handler and remembers the one
 * before, and the destructor puts that one back, so captures in nested scopes have to end in
 * reverse order.
 */
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace Tavrin::TestSupport {

// Collects what goes through GLib's (unstructured) log while it lives, instead of printing it.
class LogCapture {
public:
    LogCapture() { previous_ = g_log_set_default_handler(&LogCapture::collect, this); }
    ~LogCapture() { g_log_set_default_handler(previous_, nullptr); }
    // GLib holds this object's address, which a copy would not take over.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& text) const {
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string joined() const {
        std::string all;
        for (const auto& line : lines_) all += line + "\n";
        return all;
    }
    void clear() { lines_.clear(); }

private:
    static void collect(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<LogCapture*>(self)->lines_.emplace_back(message ? message : "");
    }

    GLogFunc previous_ = nullptr;
    std::vector<std::string> lines_;
};

} // namespace Tavrin::TestSupport
