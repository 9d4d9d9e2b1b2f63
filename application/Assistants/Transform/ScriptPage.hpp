#pragma once

#include "application/Assistants/Assistant.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Gtk { class Spinner; }
namespace Tavrin::Editor { class CodeView; }

namespace Tavrin::Assistants::Transform {

class TransformAssistant;

// "Deployment script" of the synchronization modes: the script the wizard's job (an ISynchronize)
// generates, read-only, generated anew on a worker each time the page is shown and after a
// profile load once it was shown. What it shows is what the run executes: a generation that
// succeeds hands its statements to the job (ISynchronize::set_script), and Next is refused while
// a generation is under way or after one failed (the failure is shown over the wizard).
class ScriptPage : public BasePage {
public:
    explicit ScriptPage(TransformAssistant& wizard);
    ~ScriptPage() override;

    void initialize() override;
    void shown() override;
    void closing() override;

    // Asks the job for its script again (a newer request supersedes a running one).
    void regenerate();
    // Back to original: the text, the job's reviewed script and any generation under way are
    // dropped (the comparison behind it changed).
    void reset();

    bool is_busy() const { return busy_; }
    // The statements shown, in order, and the view's text (each followed by "\n").
    const std::vector<std::string>& get_statements() const { return statements_; }
    std::string get_text() const;
    Editor::CodeView& get_view() const { return *view_; }
    // The last generation's failure ("" after a success).
    const std::string& get_last_error() const { return last_error_; }

    // The view's text for a list of statements: each followed by a line break.
    static std::string script_text(const std::vector<std::string>& statements);
    // A code view's whole text, exactly.
    static std::string text_of(const Editor::CodeView& view);

private:
    void finished(unsigned generation, const std::vector<std::string>* statements, const std::string& error);

    TransformAssistant& wizard_;
    Editor::CodeView* view_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    std::vector<std::string> statements_;
    std::string last_error_;
    unsigned generation_ = 0;
    bool busy_ = false;
    bool closed_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Transform
