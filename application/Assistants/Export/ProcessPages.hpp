#pragma once

#include "Providers/Contract/Threads.hpp"
#include "application/Assistants/Assistant.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "services/Tools/ExportRunHost.hpp"

#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <vector>

namespace Gtk { class Label; class ProgressBar; }
namespace Tavrin::Widgets { class PlainTextView; }

namespace Tavrin::Assistants::Export {

class ExportAssistant;

// "Process progress": 3 s after its first show the export runs on a worker over the wizard's
// session (existing files are named in one question first); the bar follows the objects and the
// log shows the run's own lines. Completed when the run ended. Closing the wizard cancels the run:
// its statement stops on the server and no target is touched.
class ProcessPage : public BasePage {
public:
    static constexpr unsigned start_delay_ms = 3000;

    explicit ProcessPage(ExportAssistant& assistant);
    ~ProcessPage() override;

    void initialize() override;
    void closing() override;

    // Starts at once rather than after the delay (tests).
    void start_now();
    bool is_running() const { return running_; }
    bool is_finished() const { return finished_; }
    // The objects the run exports, from the pages before (names, files, columns).
    std::vector<Tools::ExportItem> collect() const;
    const std::vector<Tools::ExportOutcome>& get_outcomes() const { return outcomes_; }
    std::string get_log() const;
    double get_fraction() const;
    const Verdane::Contracts::ThreadProgressPtr& get_progress() const { return progress_; }
    // The token of the run (cancelled when the wizard closes).
    const Threads::Cancellable& get_token() const { return token_; }

private:
    void check_targets();
    void run(std::vector<Tools::ExportItem> items);
    bool tick();
    void finish(std::vector<Tools::ExportOutcome> outcomes);
    void append_log(const std::string& line);

    ExportAssistant& wizard_;
    Gtk::ProgressBar* bar_ = nullptr;
    Widgets::PlainTextView* log_ = nullptr;
    sigc::connection delay_;
    sigc::connection timer_;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
    Threads::Cancellable token_;
    Verdane::Contracts::ThreadProgressPtr progress_;
    std::shared_ptr<Tools::ExportRunHost> host_;
    std::vector<Tools::ExportOutcome> outcomes_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "Process summary": one line per object, exported or why not, as plain text.
class SummaryPage : public BasePage {
public:
    explicit SummaryPage(Assistant& assistant);
    void initialize() override;
    std::string get_text() const;

private:
    Gtk::Label* label_ = nullptr;
};

} // namespace Tavrin::Assistants::Export
