/*
 * Edits the snippet list of the current workspace through a dialog. The helpers fetch the list and
 * the selected snippet and give null when something is absent, so the handlers need only test
 * their results. The workspace is looked up on each run because the selected tab can change
 * between two commands.
 */
#include "application/Actions/SnippetActions.hpp"

#include "application/Actions/Targets.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Dialogs/SnippetDialog.hpp"
#include "services/IntelliSense/CodeUnit.hpp"
#include "application/Panes/SnippetPane.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"

#include <giomm/liststore.h>
#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

namespace {

using Units = Gio::ListStore<IntelliSense::CodeUnit>;

// Null without a workspace, and also when the workspace's model is not a list store of CodeUnit.
Glib::RefPtr<Units> snippets_of(Contracts::Ide::IWorkspace* workspace) {
    return workspace ? std::dynamic_pointer_cast<Units>(workspace->get_snippets()) : nullptr;
}

// Null when there is no workspace, no snippet pane or no selection.
Glib::RefPtr<IntelliSense::CodeUnit> selected_of(Contracts::Ide::IWorkspace* workspace) {
    return workspace && workspace->get_snippet_pane() ? workspace->get_snippet_pane()->get_selected() : nullptr;
}

// The unit is loaded before the window is presented, so the editor appears already filled. The
// dialog is returned so that the caller can connect to its signals.
Dialogs::SnippetDialog* open_editor(const Contracts::Ide::IApplication& context, const char* title,
                                    const Glib::RefPtr<IntelliSense::CodeUnit>& unit) {
    auto* dialog = Dialogs::SnippetDialog::create(context);
    dialog->set_title(title);
    dialog->initialize(unit);
    dialog->present();
    return dialog;
}

} // namespace

SnippetActions::SnippetActions() {
    name_ = "snippet";
    title_ = _("Snippet pane");
    description_ = _("Snippet pane actions");
    const auto workspace = [this] { return current_workspace(*this); };
    add_action_entries({
        {"append", [this, workspace](const Glib::VariantBase&) {
             auto list = snippets_of(workspace());
             // Checked before the editor opens, so the user never types a snippet that has no list
             // to go to.
             if (!list || !get_app()) return;
             auto* dialog = open_editor(*get_app(), _("Append snippet"), IntelliSense::CodeUnit::create());
             // Cancel leaves the list as it was; the list outlives the dialog only while the
             // workspace holds it.
             dialog->signal_applied().connect(
                 [weak = std::weak_ptr<Units>(list)](const Glib::RefPtr<IntelliSense::CodeUnit>& unit) {
                     if (auto units = weak.lock()) units->append(unit);
                 });
         }},
        {"update", [this, workspace](const Glib::VariantBase&) {
             // The unit is in the list already, so unlike append nothing is connected to the
             // applied signal.
             if (auto unit = selected_of(workspace()); unit && get_app())
                 open_editor(*get_app(), _("Edit snippet"), unit);
         }},
        {"delete", [workspace](const Glib::VariantBase&) {
             // Fetched once so that the selection and the list come from the same workspace.
             Contracts::Ide::IWorkspace* ws = workspace();
             auto unit = selected_of(ws);
             auto list = snippets_of(ws);
             if (!unit || !list) return;
             // The list store finds the unit by identity, not by its text, so a second snippet
             // with equal content is not mistaken for it. A unit no longer in the list removes
             // nothing.
             if (auto [found, position] = list->find(unit); found) list->remove(position);
         }},
    });
}

} // namespace Tavrin::Actions
