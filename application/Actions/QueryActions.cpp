/*
 * Registers the commands of the query page and forwards them to the query page that is in front
 * when a command is activated. The target is looked up anew through manager, window and workspace,
 * so the actions hold no page of their own, and a gap in that chain leaves a command without a
 * page to act on. Two commands take a string parameter and also store it as the action's state.
 * Saving and adding a snippet finish later, in callbacks that first check that what they use is
 * still there.
 */
#include "application/Actions/QueryActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/SqlBuilderCommand.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Dialogs/SnippetDialog.hpp"
#include "application/Editor/CodeView.hpp"
#include "services/IntelliSense/CodeUnit.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <giomm/liststore.h>
#include <giomm/simpleaction.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/notebook.h>

namespace Tavrin::Actions {

using Objects::QueryView;
using Verdane::AsyncResultPtr;

namespace {

// A missing parameter, or one that is not a string, reads as empty text. The type test comes first
// because cast_dynamic throws on a mismatch.
std::string text_of(const Glib::VariantBase& parameter) {
    if (!parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

// The snippet list a new snippet joins: the workspace's, else the connection's, its kind's or the
// shared one, whichever is registered first.
Glib::RefPtr<Gio::ListStore<IntelliSense::CodeUnit>> snippet_list(Contracts::Ide::IWorkspace* workspace,
                                                                    const QueryView& sheet) {
    if (workspace)
        if (auto list = std::dynamic_pointer_cast<Gio::ListStore<IntelliSense::CodeUnit>>(workspace->get_snippets()))
            return list;
    auto* application = sheet.get_application();
    if (!application) return {};
    auto& registry = application->get_datahosts();
    auto connection = sheet.get_connection();
    auto server = connection ? connection->get_server() : nullptr;
    auto saved = server ? server->get_saved_record() : nullptr;
    // A missing link leaves an empty key, which is skipped: with no connection only GLOBAL is
    // looked up, and a server without a saved record starts at its provider.
    for (const std::string& key : {saved ? saved->get_uuid() : std::string(), server ? server->get_provider() : std::string(),
                                   std::string("GLOBAL")})
        if (!key.empty())
            if (auto list = registry.get_snippets(key)) return list;
    return {};
}

} // namespace

QueryActions::QueryActions() {
    name_ = "query";
    title_ = _("Query view");
    description_ = _("Query view actions");

    // Wraps an operation on a page into an action handler that does nothing when no query page is
    // in front. It takes a plain function pointer, so the lambdas given to it cannot capture
    // anything; commands that need their parameter or this are written out below.
    const auto on_sheet = [this](void (*operation)(QueryView&)) {
        return [this, operation](const Glib::VariantBase&) {
            if (QueryView* sheet = get_target()) operation(*sheet);
        };
    };
    add_action_entries({
        {"output", on_sheet([](QueryView& sheet) {
             Gtk::Notebook* book = sheet.get_book_results();
             book->set_visible(!book->get_visible());
         })},
        {"load", on_sheet([](QueryView& sheet) { sheet.load(nullptr); })},
        {"save", on_sheet([](QueryView& sheet) {
             // The page may be closed before the save ends, so the reference to it is used only
             // after the lifetime token has been checked. The failure is logged either way.
             sheet.save_file([&sheet, life = sheet.lifetime()](const AsyncResultPtr& result) {
                 try {
                     result->value<void>();
                 } catch (const std::exception& e) {
                     Verdane::Foundation::LoggingService::error("", "Failed to save file: %s", std::string(e.what()));
                     if (!life.expired())
                         Dialogs::MessageBox::error(&sheet, Tools::format_text(_("Failed to save file: %s"), e.what()));
                 }
             });
         })},
        {"builder", on_sheet([](QueryView& sheet) { open_sql_builder(sheet, sheet, sheet.lifetime()); })},
        {"beautify", on_sheet([](QueryView& sheet) { sheet.beautify(); })},
        {"minify", on_sheet([](QueryView& sheet) { sheet.minify(); })},
        {"execute", on_sheet([](QueryView& sheet) { sheet.parse_and_execute_sql(nullptr); })},
        {"transform",
         [this](const Glib::VariantBase& p) {
             // The parameter is kept as state even when no page is in front. The quoted pair in
             // the entry is GVariant text for an empty string, the state before the first use.
             const std::string model = text_of(p);
             if (QueryView* sheet = get_target()) sheet->parse_and_transform(model, nullptr);
             keep_state("transform", model);
         },
         "s", "''"},
        {"explain",
         [this](const Glib::VariantBase& p) {
             const std::string format = text_of(p);
             if (QueryView* sheet = get_target()) sheet->parse_and_explain_sql(format, nullptr);
             keep_state("explain", format);
         },
         "s", "''"},
        {"analyze", on_sheet([](QueryView& sheet) { sheet.parse_and_analyze_sql("", nullptr); })},
        {"snippet", [this](const Glib::VariantBase&) {
             QueryView* sheet = get_target();
             if (!sheet) return;
             // The snippet is made from the selected text alone; with nothing selected no dialog
             // is opened.
             const std::string text = sheet->get_view_editor()->get_selection();
             if (text.empty()) return;
             auto unit = IntelliSense::CodeUnit::create();
             unit->set_text(text);
             Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
             auto list = snippet_list(window ? window->get_workspace() : nullptr, *sheet);
             if (!list || !get_app()) return;
             auto* dialog = Dialogs::SnippetDialog::create(*get_app());
             dialog->set_title(_("Append snippet"));
             dialog->initialize(unit);
             // The snippet joins the list only when the editor is applied; Cancel leaves it as it was.
             dialog->signal_applied().connect(
                 [weak = std::weak_ptr<Gio::ListStore<IntelliSense::CodeUnit>>(list)](
                     const Glib::RefPtr<IntelliSense::CodeUnit>& applied) {
                     // The handler holds the list weakly, so an open dialog does not keep alive a
                     // list its owners have dropped; the snippet is then discarded.
                     if (auto units = weak.lock()) units->append(applied);
                 });
             dialog->present();
         }},
    });
}

// dynamic_cast on a null pointer gives null, so a missing worksheet and one of another type come
// out the same.
QueryView* QueryActions::get_target() const {
    Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    Contracts::Ide::IWorkspace* workspace = window ? window->get_workspace() : nullptr;
    return dynamic_cast<QueryView*>(workspace ? workspace->get_worksheet() : nullptr);
}

// set_state stores the value directly, without going through the action's change-state signal. A
// name that does not lead to a SimpleAction is ignored.
void QueryActions::keep_state(const char* name, const std::string& value) {
    auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action(name));
    if (action) action->set_state(Glib::Variant<Glib::ustring>::create(value));
}

} // namespace Tavrin::Actions
