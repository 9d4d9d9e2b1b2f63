/*
 * Drives the designer for one stored function or procedure, from loading it to saving and
 * test-running it. loaded_ holds the routine as last read or last saved, and its being null is
 * what marks the routine as new. The pages work on copies; edited_routine lays their contents over
 * the loaded attributes, and the preview, the save and the test run all start from its result.
 * Pages exist only for a MariaDB connection, so the methods that need them check general_ first.
 */
#include "application/Objects/Routine/FunctionView.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Objects/Routine/RoutinePages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Widgets/ColorTextView.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IFormattable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlParameter.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Transform/ObjectDesign.hpp"
#include "core/Transform/RoutineDesign.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaFunction;
namespace RoutineDesign = Verdane::Transform::RoutineDesign;

FunctionView::FunctionView(Contracts::Ide::IApplication* application) : FunctionView(application, true) {}

FunctionView::FunctionView(Contracts::Ide::IApplication* application, bool is_function)
    : ObjectDesigner(application), is_function_(is_function) {
    auto builder = build_view("/app/ui/Objects/Routine/function.ui", "function_view");
    paned_ = builder->get_widget<Gtk::Paned>("paned");
    book_output_ = builder->get_widget<Gtk::Notebook>("book_output");
    message_ = Gtk::Builder::get_widget_derived<Widgets::ColorTextView>(builder, "editor_message");
    button_debug_ = builder->get_widget<Gtk::Button>("button_debug");
    // Not bound to the action: its sensitivity says whether the routine exists.
    button_debug_->signal_clicked().connect(
        [this] { Helpers::ActionHelper::activate_action_from(this, "routine.debug"); });
    set_icon_name(is_function ? "tavrin-object-function" : "tavrin-object-procedure");
}

FunctionView::~FunctionView() = default;

ProcedureView::ProcedureView(Contracts::Ide::IApplication* application) : FunctionView(application, false) {}

void FunctionView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                              const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    update_debug();
    auto server = connection ? connection->get_server() : nullptr;
    // A missing connection, a missing server or another provider ends here with general_ and
    // advanced_ still null; make then gives an empty text and make_job throws.
    if (!server || !Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::mariadb)) {
        initialize_pages({});
        return;
    }
    general_ = Gtk::make_managed<Routine::FunctionGeneralMariaDB>(get_editor_setting(), get_datahosts(), is_function_);
    advanced_ = Gtk::make_managed<Routine::FunctionAdvancedMariaDB>();
    insert_page(*general_, _("Definition"),
                is_function_ ? "accessories-text-editor-symbolic" : "accessories-text-editor");
    insert_page_later(*advanced_, _("Advanced"), "emblem-system-symbolic");
    general_->signal_changed().connect([this] { edited(); });
    // Kept apart from the general dirty state, so that a change on the Definition page alone does
    // not make edited_routine rewrite the Advanced characteristics.
    advanced_->signal_changed().connect([this] {
        advanced_touched_ = true;
        edited();
    });
    initialize_pages({general_, advanced_});
}

Editor::CodeView* FunctionView::get_view_editor() const { return general_ ? general_->get_editor() : nullptr; }

// Follows only whether a routine is loaded; unsaved edits are the concern of can_debug, which also
// checks get_dirty.
void FunctionView::update_debug() { button_debug_->set_sensitive(!is_new()); }

// Captures copies of the names instead of this, so the reader can run in the background without
// touching the view.
std::function<ObjectDesigner::MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> FunctionView::object_reader() const {
    const std::string database = get_database(), schema = get_schema(), name = get_object();
    const bool function = is_function_;
    return [database, schema, name, function](Verdane::Contracts::Database::IConnection& connection) -> MetaObjectPtr {
        return RoutineDesign::read_routine(connection, database, schema, name, function);
    };
}

// Replaces the loaded routine without refilling the pages, so what they show stays. The cast is
// unchecked: the object has to be a MetaFunction.
void FunctionView::take_object(const MetaObjectPtr& object) { loaded_ = std::static_pointer_cast<MetaFunction>(object); }

void FunctionView::show_object(const MetaObjectPtr& object) {
    loaded_ = std::static_pointer_cast<MetaFunction>(object);
    // The pages get copies: nothing they do reaches the loaded routine.
    if (general_) general_->load(loaded_->clone());
    if (advanced_) advanced_->load(loaded_->clone());
    // Cleared after both loads, so a change signal raised by them does not count as the user's
    // edit.
    advanced_touched_ = false;
    update_debug();
}

// Builds a new MetaFunction on each call, so that altering it leaves loaded_ alone. The order
// matters: the loaded attributes go in first and the Advanced page then overwrites or erases those
// it shows. The other way round, the loaded values would undo the edits.
FunctionView::MetaFunctionPtr FunctionView::edited_routine(bool with_values) {
    const std::string name = get_object().empty() ? std::string(_("Untitled")) : get_object();
    auto routine = std::make_shared<MetaFunction>(get_database(), get_schema(), name);
    routine->set_is_function(is_function_);
    // What the pages do not show, or were not touched for, stays as it was loaded.
    if (loaded_) *routine->get_attributes() = *loaded_->get_attributes();
    if (general_) {
        // With values, the entries keep the test values that only the test run wants; without
        // them, each entry that parses is cut down to its declaration.
        if (with_values) general_->save_with_value(routine);
        else general_->save(routine);
    }
    if (advanced_ && advanced_touched_) advanced_->save(routine);
    return routine;
}

// Any missing piece gives an empty text. For a new routine loaded_ is passed as a null pointer,
// which tells a creation from a replacement.
std::string FunctionView::make() {
    auto connection = get_connection();
    auto builder = connection ? connection->builder() : nullptr;
    auto statement = connection ? connection->statement() : nullptr;
    if (!builder || !statement || !general_) return {};
    auto edited = edited_routine(false);
    return Verdane::Transform::statements_text(
        RoutineDesign::statements(*builder->with_escapes(statement->get_escapes()), loaded_.get(), *edited));
}

const ObjectDesigner::SaveTexts& FunctionView::save_texts() const {
    static const SaveTexts texts{_("Function name"), _("Input new function name here"), "Failed to save routine %d : %s"};
    return texts;
}

void FunctionView::take_name(const std::string& name) { set_object(name); }

// Reads the widgets before returning, because the job runs in the background, where widgets must
// not be touched. The job owns a clone of loaded_ and a freshly built edited routine, so later
// edits or a reload cannot change what is being saved.
ObjectDesigner::Job FunctionView::make_job() {
    if (!general_) throw Error("Designer", -1, _("Routines of this connection cannot be designed here."));
    auto edited = edited_routine(false);
    MetaFunctionPtr loaded = loaded_ ? std::static_pointer_cast<MetaFunction>(loaded_->clone()) : nullptr;
    return [loaded, edited](Verdane::Contracts::Database::IConnection& session) {
        return RoutineDesign::save(session, loaded.get(), *edited);
    };
}

void FunctionView::saved() {
    // The existing routine now. Its pages keep what they show, test values included; the routine
    // is read again only for what the server adds (the sql_mode it was stored under).
    loaded_ = edited_routine(false);
    // Only after edited_routine, which reads this flag to decide whether the Advanced page's edits
    // go into loaded_. Cleared earlier, they would be missing there.
    advanced_touched_ = false;
    update_debug();
    auto connection = get_connection();
    if (!connection) return;
    begin_busy();
    // Lets the callback notice that the view is gone; it has to be tested before this is used for
    // anything.
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<MetaObjectPtr>(
        nullptr, [connection, read = object_reader()] { return read(*connection); },
        [this, alive](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            end_busy();
            try {
                // If value throws, the assignment does not happen and loaded_ keeps the routine
                // taken from the pages.
                loaded_ = std::static_pointer_cast<MetaFunction>(result->value<MetaObjectPtr>());
            } catch (const std::exception&) {
                // The next save replaces it as it was written.
            }
        });
}

void FunctionView::debug_with_parameters(Verdane::AsyncCallback callback) {
    auto connection = get_connection();
    auto builder = connection ? connection->builder() : nullptr;
    if (!builder || !general_) {
        complete_later(std::move(callback), nullptr);
        return;
    }
    auto routine = edited_routine(true);
    std::string text;
    try {
        text = builder->build_caller(routine);
    } catch (const Tavrin::Error& e) {
        book_output_->set_visible(true);
        book_output_->set_current_page(0);
        message_->append_colored_text(Widgets::ColorTextView::LogLevel::RISKY, e.message());
        complete_later(std::move(callback), std::current_exception());
        return;
    }
    // What the call left in its OUT and INOUT parameters, shown as a result.
    std::string variables;
    // For IN a, OUT b and INOUT c, the mode test leaves b and c, and variables becomes their two
    // variable names joined by ", ".
    for (const auto& entry : *routine->get_parameters()) {
        const auto parameter = Verdane::Helpers::Sql::parse_parameter(entry);
        if (!parameter || (parameter->mode != "OUT" && parameter->mode != "INOUT")) continue;
        variables += (variables.empty() ? "" : ", ") + Verdane::Helpers::Sql::parameter_variable(*parameter);
    }
    // With no such parameter nothing is added, since a SELECT without a list would not parse.
    if (!variables.empty()) text += ";\nSELECT " + variables;
    execute_and_show(text, std::move(callback));
}

void FunctionView::format_body(bool beautify) {
    auto connection = get_connection();
    auto* editor = get_view_editor();
    auto formatter = connection ? connection->formatter() : nullptr;
    if (!editor || !formatter) return;
    std::string text = editor->get_selection();
    if (text.empty()) text = editor->get_text();
    if (text.empty()) return;
    const std::string out = beautify ? formatter->beautify(text) : formatter->minify(text);
    // An empty result leaves the editor as it is instead of wiping the body.
    if (!out.empty()) editor->update_selection(out);
}

void FunctionView::toggle_output() { book_output_->set_visible(!book_output_->get_visible()); }

} // namespace Tavrin::Objects
