#pragma once

#include "application/Assistants/Assistant.hpp"
#include "application/Assistants/DelayedStart.hpp"
#include "core/Contracts/ThreadProgress.hpp"

#include <sigc++/connection.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Gtk { class Label; class ProgressBar; class TextView; }

namespace Tavrin::Assistants::Transform {

class TransformAssistant;

// "Message output": 3 s after its first show the wizard's job runs on a thread named
// "Transformer" under the wizard's token; each 100 ms tick shows the counters and the time, pulses
// the bar and moves every queued message line into the view. Once the job finished and its lines
// are shown, the cursor returns and a last line says how the run ended. It runs once per wizard.
class OutputPage : public BasePage {
public:
    static constexpr unsigned start_delay_ms = DelayedStart::delay_ms;
    static constexpr unsigned tick_ms = 100;

    explicit OutputPage(TransformAssistant& wizard);
    ~OutputPage() override;

    void initialize() override;
    void closing() override;

    // Starts at once rather than after the delay (tests).
    void start_now();
    bool is_started() const { return start_.started(); }
    bool is_done() const { return done_; }
    std::string get_summary() const;
    std::string get_messages() const;
    const Verdane::Contracts::ThreadProgressPtr& get_progress() const { return progress_; }

    // "Total: <b>…</b> Processed: … Error: … Time: <b>hh:mm:ss</b>" (markup).
    static std::string summary_text(std::uint64_t total, std::uint64_t processed, std::uint64_t error,
                                    std::int64_t elapsed_us);
    // Elapsed microseconds as "hh:mm:ss".
    static std::string time_span(std::int64_t elapsed_us);

private:
    void start();
    bool tick();
    void add_text(const std::string& text);
    void finish(const std::string& line);

    TransformAssistant& wizard_;
    Gtk::Label* summary_ = nullptr;
    Gtk::ProgressBar* bar_ = nullptr;
    Gtk::TextView* view_ = nullptr;
    DelayedStart start_{[this] { start(); }};
    sigc::connection timer_;
    bool done_ = false;
    Verdane::Contracts::ThreadProgressPtr progress_;
};

} // namespace Tavrin::Assistants::Transform
