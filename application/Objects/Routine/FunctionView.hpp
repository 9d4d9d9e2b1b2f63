#pragma once

#include "application/Contracts/IViewExecutable.hpp"
#include "application/Objects/ObjectDesigner.hpp"

#include <memory>
#include <string>

namespace Gtk {
class Button;
class Notebook;
class Paned;
}
namespace Tavrin::Verdane::MetaModel { class MetaFunction; }
namespace Tavrin::Widgets { class ColorTextView; }

namespace Tavrin::Objects {

namespace Routine {
class FunctionAdvancedMariaDB;
class FunctionGeneralMariaDB;
}

// The function designer ("TavrinObjectsFunctionView", "/app/ui/Objects/Routine/function.ui") and,
// through ProcedureView, the procedure designer: creates a routine (empty object) or changes the
// one the object names. Pages "Definition" and "Advanced" for a MariaDB connection, then "SQL
// Preview"; below them the output ("Message" and the test run's result tabs, hidden at first).
//
// An existing routine is replaced by one CREATE OR REPLACE under the sql_mode its body was read
// with: a failing replacement leaves the old routine, and the EXECUTE others hold on it stays. The
// edited routine starts from the loaded one's characteristics, so those the Advanced page was not
// touched for stay. A new routine is plain CREATE: a taken name fails. Loads, saves and the test
// run go on in the background.
class FunctionView : public ObjectDesigner, public Contracts::IViewExecutable {
public:
    using MetaFunctionPtr = std::shared_ptr<Verdane::MetaModel::MetaFunction>;

    explicit FunctionView(Contracts::Ide::IApplication* application);
    ~FunctionView() override;

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;

    // The statements a save would run now.
    std::string make() override;
    // The routine the pages describe now; with the test values kept in the parameter entries.
    MetaFunctionPtr edited_routine(bool with_values);
    // The test run: calls the saved routine with the parameters' test values (OUT and INOUT ones
    // read back from their variables), into the output's result tabs and log.
    void debug_with_parameters(Verdane::AsyncCallback callback);
    // Whether the test run may start: the routine exists and nothing was edited since it was saved.
    bool can_debug() const { return !is_new() && !get_dirty(); }
    // Formats the body (its selection, else all of it) with the connection's formatter.
    void format_body(bool beautify);
    // Shows or hides the output.
    void toggle_output();

    bool is_new() const override { return !loaded_; }
    bool is_function() const { return is_function_; }
    const MetaFunctionPtr& get_loaded() const { return loaded_; }
    Routine::FunctionGeneralMariaDB* get_definition() const { return general_; }
    Routine::FunctionAdvancedMariaDB* get_advanced() const { return advanced_; }
    Gtk::Button& get_debug_button() const { return *button_debug_; }

    Contracts::Ide::ConnectionPtr get_connection() const override { return Worksheet::get_connection(); }
    Gtk::Paned* get_view_paned() const override { return paned_; }
    Editor::CodeView* get_view_editor() const override;
    Gtk::Notebook* get_book_results() const override { return book_output_; }
    Widgets::ColorTextView* get_view_message() const override { return message_; }

protected:
    FunctionView(Contracts::Ide::IApplication* application, bool is_function);

    const SaveTexts& save_texts() const override;
    void take_name(const std::string& name) override;
    Job make_job() override;
    void saved() override;
    std::function<MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> object_reader() const override;
    void show_object(const MetaObjectPtr& object) override;
    void take_object(const MetaObjectPtr& object) override;

private:
    void update_debug();

    bool is_function_;
    Routine::FunctionGeneralMariaDB* general_ = nullptr;
    Routine::FunctionAdvancedMariaDB* advanced_ = nullptr;
    bool advanced_touched_ = false;
    MetaFunctionPtr loaded_;
    Gtk::Paned* paned_ = nullptr;
    Gtk::Notebook* book_output_ = nullptr;
    Widgets::ColorTextView* message_ = nullptr;
    Gtk::Button* button_debug_ = nullptr;
};

// The procedure designer ("TavrinObjectsProcedureView"): the function designer with a procedure's
// definition page.
class ProcedureView : public FunctionView {
public:
    explicit ProcedureView(Contracts::Ide::IApplication* application);
};

} // namespace Tavrin::Objects
