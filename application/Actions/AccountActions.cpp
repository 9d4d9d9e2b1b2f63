/*
 * Binds the "save" action of two groups, one for the role editor and one for the user editor, to
 * the same asynchronous save. Each activation looks up the worksheet in front again, so the groups
 * hold no pointer to an editor between calls.
 */
#include "application/Actions/AccountActions.hpp"

#include "application/Actions/Targets.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Account/AccountView.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "Providers/Contract/Error.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

namespace {

// Saves `sheet`; a failure is shown over it with `failure` ("… %s"). What the page itself
// refused is said on the page.
void save_account(Objects::AccountView* sheet, const char* failure) {
    // The target is null when no matching editor is in front.
    if (!sheet) return;
    // The save may finish after the editor is closed. The callback therefore tests this weak
    // pointer before it touches the raw sheet pointer.
    std::weak_ptr<int> alive = sheet->lifetime();
    sheet->save([sheet, alive, failure](const Verdane::AsyncResultPtr& result) {
        if (alive.expired()) return;
        try {
            sheet->save_finish(result);
        } catch (const Tavrin::Error& e) {
            if (e.domain() == "Designer" && e.code() == Objects::AccountView::not_saved) return;
            Dialogs::MessageBox::error(sheet, Tools::format_text(failure, e.message()));
        } catch (const std::exception& e) {
            Dialogs::MessageBox::error(sheet, Tools::format_text(failure, e.what()));
        }
    });
}

} // namespace

// The group name and the entry name together form "role.save", the detailed name under which
// ActionManager stores and applies its shortcuts.
RoleActions::RoleActions() {
    name_ = "role";
    title_ = _("Role view");
    description_ = _("Role view actions");
    add_action_entries({
        {"save", [this](const Glib::VariantBase&) { save_account(get_target(), _("Failed to save role: %s")); }},
    });
}

Objects::RoleView* RoleActions::get_target() const { return current_worksheet<Objects::RoleView>(*this); }

UserActions::UserActions() {
    name_ = "user";
    title_ = _("User view");
    description_ = _("User view actions");
    add_action_entries({
        {"save", [this](const Glib::VariantBase&) { save_account(get_target(), _("Failed to save user: %s")); }},
    });
}

Objects::UserView* UserActions::get_target() const { return current_worksheet<Objects::UserView>(*this); }

} // namespace Tavrin::Actions
