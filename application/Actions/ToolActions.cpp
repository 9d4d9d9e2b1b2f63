/*
 * Builds two action groups in their constructors: one opens data wizards, the dump and documents
 * windows and two worksheet pages, the other sets the history worksheet's level filter. No target
 * is kept between runs; a callback asks the main window for its selected workspace when it is
 * activated, and reads names from that workspace's object tree where it needs them. New windows
 * get the main window as their parent, when there is one, before they are presented.
 */
#include "application/Actions/ToolActions.hpp"

#include "application/Actions/Targets.hpp"
#include "application/Assistants/Export/ExportAssistant.hpp"
#include "application/Assistants/Import/ImportAssistant.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IRepository.hpp"
#include "application/Dialogs/DocumentsDialog.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/History/HistoryView.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "application/Tools/Dumper.hpp"

#include <giomm/simpleaction.h>
#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

ToolActions::ToolActions() {
    name_ = "tools";
    title_ = _("Tools view");
    description_ = _("Tools view actions");
    // A data wizard on the object selected in the tree, or on three empty names.
    const auto open_wizard = [this](auto create) {
        // The generic parameter takes the create function of either assistant, and the wizard's
        // type follows from what that function returns. Only the workspace is required here; a
        // missing tree or selection does not stop the wizard.
        Contracts::Ide::IWorkspace* workspace = current_workspace(*this);
        if (!workspace) return;
        std::string database, schema, object;
        if (Contracts::Ide::IRepository* tree = workspace->get_repository(); tree && tree->tree_list_selected(nullptr))
            tree->selected_object(database, schema, object);
        auto* wizard = create(workspace->get_connection(), database, schema, object);
        if (auto* main = main_window(*this)) wizard->set_transient_for(*main);
        wizard->present();
    };
    // A transform wizard with the tab's saved connection chosen first.
    const auto open_transform = [this](Assistants::Transform::TransformMode mode) {
        // Needs the application but no workspace: without a selected tab the wizard still opens,
        // with a null connection to start from.
        Contracts::Ide::IApplication* app = get_app();
        if (!app) return;
        Contracts::Ide::IWorkspace* workspace = current_workspace(*this);
        auto connection = workspace ? workspace->get_connection() : nullptr;
        auto server = connection ? connection->get_server() : nullptr;
        auto record = server ? server->get_saved_record() : nullptr;
        // The saved record wins over the connection's own server object, which is passed only when
        // it has no such record. Both are null when there is no connection.
        auto* wizard = Assistants::Transform::TransformAssistant::create(*app, mode, record ? record : server);
        if (auto* main = main_window(*this)) wizard->set_transient_for(*main);
        wizard->present();
    };
    // The callbacks copy the two helper lambdas, because those are locals that end with this
    // constructor. The copies still hold the group's pointer, so the group has to outlive its
    // callbacks.
    add_action_entries({
        {"transfer",
         [open_transform](const Glib::VariantBase&) {
             open_transform(Assistants::Transform::TransformMode::Transfer);
         }},
        {"sync-data",
         [open_transform](const Glib::VariantBase&) { open_transform(Assistants::Transform::TransformMode::SynchronizeData); }},
        {"sync-structure",
         [open_transform](const Glib::VariantBase&) {
             open_transform(Assistants::Transform::TransformMode::SynchronizeStructure);
         }},
        {"export", [open_wizard](const Glib::VariantBase&) { open_wizard(&Assistants::Export::ExportAssistant::create); }},
        {"import", [open_wizard](const Glib::VariantBase&) { open_wizard(&Assistants::Import::ImportAssistant::create); }},
        {"dumper", [this](const Glib::VariantBase&) {
             Contracts::Ide::IWorkspace* workspace = current_workspace(*this);
             Contracts::Ide::IRepository* tree = workspace ? workspace->get_repository() : nullptr;
             // Stricter than export and import: the dump needs a selected row. A non-null tree
             // also proves that the workspace exists, which is why it is used below without
             // another check.
             if (!tree || !tree->tree_list_selected(nullptr)) return;
             // A row that holds no database object (a folder) gives empty names.
             std::string database, schema, object;
             tree->selected_object(database, schema, object);
             auto* window = Dumper::create();
             if (auto* main = main_window(*this)) window->set_transient_for(*main);
             // The window learns its connection and names before it is shown.
             window->initialize(workspace->get_connection(), database, schema, object);
             window->present();
         }},
        {"document", [this](const Glib::VariantBase&) {
             Contracts::Ide::IWorkspace* workspace = current_workspace(*this);
             if (!workspace || !workspace->get_connection()) return;
             auto connection = workspace->get_connection();
             auto* main = main_window(*this);
             // The connection's initial database, else the one selected in the tree.
             std::string database = connection->get_server() ? connection->get_server()->get_initial() : std::string();
             // The tree is asked only while the name is still empty. With an initial database
             // "shop" and "crm" selected in the tree, the document is for "shop"; with no initial
             // database it is for "crm".
             if (Contracts::Ide::IRepository* tree = workspace->get_repository();
                 database.empty() && tree && tree->tree_list_selected(nullptr)) {
                 // The call fills three names, but only the database is used; these two are
                 // dropped.
                 std::string schema, object;
                 tree->selected_object(database, schema, object);
             }
             // Still empty when nothing is selected or when the selected row holds no database
             // object.
             if (database.empty()) {
                 Dialogs::MessageBox::information(main, _("Choose a database in the object tree first: the connection names none."));
                 return;
             }
             auto* dialog = Dialogs::DocumentsDialog::create();
             if (main) dialog->set_transient_for(*main);
             dialog->initialize(connection, database);
             dialog->present();
         }},
        {"diagram", [this](const Glib::VariantBase&) {
             Contracts::Ide::IWorkspace* workspace = current_workspace(*this);
             // A page is built only while the workspace is in its work view; in another view the
             // action does nothing.
             if (!workspace || !workspace->get_is_work_view()) return;
             std::string database, schema, object;
             if (Contracts::Ide::IRepository* tree = workspace->get_repository(); tree && tree->tree_list_selected(nullptr))
                 tree->selected_object(database, schema, object);
             workspace->build_page(typeid(Objects::ModelView), _("Model"), "tavrin-file-model", database, schema, object,
                                   "", true);
         }},
        {"history", [this](const Glib::VariantBase&) {
             Contracts::Ide::IWorkspace* workspace = current_workspace(*this);
             if (!workspace || !workspace->get_is_work_view()) return;
             // The log history is not tied to a database object, so the same translated word
             // stands in for database, schema and object, whatever the tree has selected.
             const std::string unknown = _("Unknown");
             workspace->build_page(typeid(Objects::HistoryView), _("History logs"), "tavrin-feature-history", unknown,
                                   unknown, unknown, "", true);
         }},
    });
}

HistoryActions::HistoryActions() {
    name_ = "history";
    title_ = _("History");
    description_ = _("History actions");
    // The action takes an int32 parameter and starts with state 0. Its state is changed by the
    // callback itself, because activating an action that has a handler does not change the state.
    add_action_entries({
        {"level-filter",
         [this](const Glib::VariantBase& parameter) {
             // The null test comes first because the type test needs a real variant, and the type
             // test comes before the cast because cast_dynamic throws on a mismatch.
             if (!parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_INT32)) return;
             const gint32 level = Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(parameter).get();
             auto* view = current_worksheet<Objects::HistoryView>(*this);
             // A refused level leaves both the view and the state alone: -1 returns here, while 3
             // filters the view and then becomes the state.
             if (!view || level < 0) return;
             view->update_level_filter(level);
             // Runs after the view has taken the level, so a menu showing the state matches the
             // filter. Setting the state directly does not activate the action again.
             if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action("level-filter")))
                 action->set_state(parameter);
         },
         "i", "0"},
    });
}

} // namespace Tavrin::Actions
