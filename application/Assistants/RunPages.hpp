#pragma once

#include "Providers/Contract/Threads.hpp"
#include "application/Assistants/Assistant.hpp"
#include "application/Assistants/DelayedStart.hpp"
#include "core/Contracts/ThreadProgress.hpp"

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk { class Label; class ProgressBar; }
namespace Tavrin::Widgets { class PlainTextView; }

namespace Tavrin::Assistants {

// "Process progress" of a wizard: a bar and a log of the run's own lines as plain text. The run
// starts `start_delay_ms` after the page's first show (or at start_now()), once; the page follows
// its progress record until it says finished. Closing the wizard cancels the run's token.
class RunPage : public BasePage {
public:
    static constexpr unsigned start_delay_ms = DelayedStart::delay_ms;

    // `waiting` is the log's first line, shown until the run starts.
    RunPage(Assistant& assistant, std::string waiting);
    ~RunPage() override;

    void initialize() override;
    void closing() override;

    // Starts at once rather than after the delay (tests).
    void start_now();
    bool is_running() const { return running_; }
    bool is_finished() const { return finished_; }
    std::string get_log() const;
    double get_fraction() const;
    const Verdane::Contracts::ThreadProgressPtr& get_progress() const { return progress_; }
    // The token of the run (cancelled when the wizard closes).
    const Threads::Cancellable& get_token() const { return token_; }

protected:
    // The wizard's work, run once.
    virtual void begin() = 0;
    // The run was started with get_token() and writes get_progress(): the bar shows `fraction`
    // and `done` runs once the record says finished.
    void follow(std::function<double()> fraction, std::function<void()> done);
    // The run is over: the bar is full and Next goes on.
    void finished();
    // A line with the time in front.
    void append_log(const std::string& line);
    // Lines as they are.
    void append_lines(const std::vector<std::string>& lines);
    void set_fraction(double fraction);

private:
    bool tick();

    Gtk::ProgressBar* bar_ = nullptr;
    Widgets::PlainTextView* log_ = nullptr;
    std::string waiting_;
    DelayedStart start_{[this] { begin(); }};
    sigc::connection timer_;
    bool running_ = false;
    bool finished_ = false;
    Threads::Cancellable token_;
    Verdane::Contracts::ThreadProgressPtr progress_ = Verdane::Contracts::ThreadProgress::create();
    std::function<double()> fraction_;
    std::function<void()> done_;
};

// "Process summary": the text the run left in "SUMMARY", as plain text (`empty` when there is none).
class SummaryPage : public BasePage {
public:
    SummaryPage(Assistant& assistant, std::string empty);
    void initialize() override;
    std::string get_text() const;

private:
    Gtk::Label* label_ = nullptr;
    std::string empty_;
};

} // namespace Tavrin::Assistants
