/*
 * Opens the SQL builder for a sheet and carries its answer back into the sheet's editor.
 */
#include "application/Actions/SqlBuilderCommand.hpp"

#include "application/Builder/SqlBuilderDialog.hpp"
#include "application/Contracts/IViewExecutable.hpp"
#include "application/Editor/CodeView.hpp"

#include <gtkmm/window.h>

namespace Tavrin::Actions {

void open_sql_builder(Gtk::Widget& owner, Contracts::IViewExecutable& sheet, std::weak_ptr<int> life) {
    auto connection = sheet.get_connection();
    if (!connection) return;
    // The parent is null while the owner is in no window.
    auto* dialog = Builder::SqlBuilderDialog::create(dynamic_cast<Gtk::Window*>(owner.get_root()));
    dialog->initialize(connection);
    dialog->signal_response().connect(
        [&sheet, life = std::move(life)](const std::string& statement, bool execute) {
            // The sheet is captured by reference, so this test must come before any use of it. The
            // statement is inserted first so that the run includes it.
            if (life.expired()) return;
            sheet.get_view_editor()->insert(statement);
            if (execute) sheet.parse_and_execute_sql(nullptr);
        });
    dialog->present();
}

} // namespace Tavrin::Actions
