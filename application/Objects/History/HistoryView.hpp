#pragma once

#include "application/Objects/Worksheet.hpp"
#include "core/Contracts/Log/LogLevel.hpp"

#include <gtkmm/textview.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Gtk { class Button; class Image; class Label; class MenuButton; class ToggleButton; }
namespace Tavrin::Verdane::Contracts::Log { class ILogger; }
namespace Tavrin::Verdane::Supports::Log { class DelegateHandler; }

namespace Tavrin::Objects {

// The log of the worksheet's connection in a read-only view: the tail of what the connection's
// temporary log holds, then each new record up to the chosen level, coloured by level and stamped
// with its time of arrival. Records logged on worker threads reach the view in batches on the main
// loop, in order; the view keeps only the last `max_lines` lines, so a long script run neither
// floods the main loop nor grows the view without end.
class HistoryView : public Worksheet {
public:
    using LogLevel = Verdane::Contracts::Log::LogLevel;

    static constexpr int max_lines = 5000;
    // How much of the temporary log is read when the worksheet opens.
    static constexpr std::int64_t recent_bytes = 512 * 1024;

    explicit HistoryView(Contracts::Ide::IApplication* application);
    ~HistoryView() override;

    // Shows the connection's recent log and starts listening to its logger (once).
    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;

    // Records up to `index` (0 risky, 1 plain, 2 debug) arrive from now on; lines shown stay.
    void update_level_filter(int index);
    LogLevel get_level() const { return level_; }

    // Empties the view; the connection's log is left alone.
    void clear();
    // The view's text as plain text.
    std::string get_text() const;
    int get_line_count() const;
    // The colour a line of that level is shown in ("red", "blue", "green", "black").
    std::string color_at_line(int line) const;

    Gtk::TextView& get_editor() const { return *editor_; }
    Gtk::Button& get_clear_button() const { return *button_clear_; }
    Gtk::ToggleButton& get_wrap_button() const { return *button_wrap_; }
    Gtk::MenuButton& get_level_button() const { return *button_level_; }
    Gtk::Label& get_level_label() const { return *logger_text_; }

    // "12:03:04.005   text": the local time with milliseconds, three blanks and the text.
    static std::string format_line(std::int64_t unix_usec, const std::string& text);

    // Whether the log's earlier lines are in and new records are being taken (the earlier ones are
    // read in the background when the worksheet opens).
    bool get_following() const { return handler_ != nullptr; }

private:
    struct Feed;

    void attach(const std::string& log_key);
    void detach();
    void append_lines(std::vector<std::pair<LogLevel, std::string>> lines);
    void trim();
    void show_level(int index);

    Gtk::TextView* editor_ = nullptr;
    Gtk::Button* button_clear_ = nullptr;
    Gtk::ToggleButton* button_wrap_ = nullptr;
    Gtk::MenuButton* button_level_ = nullptr;
    Gtk::Image* logger_icon_ = nullptr;
    Gtk::Label* logger_text_ = nullptr;
    LogLevel level_ = LogLevel::RISKY;
    std::shared_ptr<Feed> feed_;
    std::shared_ptr<Verdane::Contracts::Log::ILogger> logger_;
    std::shared_ptr<Verdane::Supports::Log::DelegateHandler> handler_;
};

} // namespace Tavrin::Objects
