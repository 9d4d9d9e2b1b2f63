#pragma once

#include "Providers/Contract/Threads.hpp"
#include "application/Assistants/RunPages.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "services/Tools/ExportRunHost.hpp"

#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <vector>


namespace Tavrin::Assistants::Export {

class ExportAssistant;

// "Process progress": 3 s after its first show the export runs on a worker over the wizard's
// session (existing files are named in one question first); the bar follows the objects and the
// log shows the run's own lines. Completed when the run ended. Closing the wizard cancels the run:
// its statement stops on the server and no target is touched.
class ProcessPage : public RunPage {
public:
    explicit ProcessPage(ExportAssistant& assistant);
    ~ProcessPage() override;

    // The objects the run exports, from the pages before (names, files, columns).
    std::vector<Tools::ExportItem> collect() const;
    const std::vector<Tools::ExportOutcome>& get_outcomes() const { return outcomes_; }

protected:
    void begin() override;

private:
    void run(std::vector<Tools::ExportItem> items);
    void finish(std::vector<Tools::ExportOutcome> outcomes);

    ExportAssistant& wizard_;
    std::shared_ptr<Tools::ExportRunHost> host_;
    std::vector<Tools::ExportOutcome> outcomes_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

using Assistants::SummaryPage;

} // namespace Tavrin::Assistants::Export
