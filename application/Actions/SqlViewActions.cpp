/*
 * Binds the SQL view designer's commands to the designer in front, which get_target looks up each
 * time a command runs. The handlers hold no sheet of their own; the builder command also passes
 * the sheet's lifetime, because its answer arrives after the handler has returned.
 */
#include "application/Actions/SqlViewActions.hpp"

#include "application/Actions/SqlBuilderCommand.hpp"
#include "application/Actions/Targets.hpp"
#include "application/Objects/View/StandardView.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

using Objects::StandardView;

SqlViewActions::SqlViewActions() {
    name_ = "sqlview";
    title_ = _("Query view");
    description_ = _("Query view actions");
    // Takes a function pointer, so the commands must be captureless and work on the sheet they are
    // given.
    const auto on_sheet = [this](void (*command)(StandardView&)) {
        return [this, command](const Glib::VariantBase&) {
            if (StandardView* sheet = get_target()) command(*sheet);
        };
    };
    add_action_entries({
        {"execute", on_sheet([](StandardView& sheet) { sheet.parse_and_execute_sql(nullptr); })},
        {"builder", on_sheet([](StandardView& sheet) { open_sql_builder(sheet, sheet, sheet.lifetime()); })},
        {"beautify", on_sheet([](StandardView& sheet) { sheet.beautify(); })},
        {"minify", on_sheet([](StandardView& sheet) { sheet.minify(); })},
        {"save", on_sheet([](StandardView& sheet) { sheet.save_and_report(); })},
        {"output", on_sheet([](StandardView& sheet) { sheet.toggle_output(); })},
    });
}

// Null for any other kind of worksheet.
StandardView* SqlViewActions::get_target() const { return current_worksheet<StandardView>(*this); }

} // namespace Tavrin::Actions
