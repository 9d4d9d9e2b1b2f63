/*
 * Binds the routine designer's commands to whichever designer is in front. Each handler looks up
 * its target through get_target when it runs, so nothing about a sheet is kept between runs and
 * one instance serves all open designers.
 */
#include "application/Actions/RoutineActions.hpp"

#include "application/Actions/Targets.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Routine/FunctionView.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

using Objects::FunctionView;

RoutineActions::RoutineActions() {
    name_ = "routine";
    title_ = _("Function view");
    description_ = _("Function view actions");
    // Takes a plain function pointer, so the command lambdas below must stay captureless; the
    // designer reaches them as a reference, bound only after the null check.
    const auto on_sheet = [this](void (*command)(FunctionView&)) {
        return [this, command](const Glib::VariantBase&) {
            if (FunctionView* sheet = get_target()) command(*sheet);
        };
    };
    add_action_entries({
        {"execute", on_sheet([](FunctionView& sheet) { sheet.parse_and_execute_sql(nullptr); })},
        {"debug", on_sheet([](FunctionView& sheet) {
             if (sheet.can_debug()) sheet.debug_with_parameters(nullptr);
             else Dialogs::MessageBox::error(&sheet, _("The function / procedure not yet saved"));
         })},
        {"beautify", on_sheet([](FunctionView& sheet) { sheet.format_body(true); })},
        {"minify", on_sheet([](FunctionView& sheet) { sheet.format_body(false); })},
        {"save", on_sheet([](FunctionView& sheet) { sheet.save_and_report(); })},
        {"output", on_sheet([](FunctionView& sheet) { sheet.toggle_output(); })},
    });
}

// Null when the worksheet in front is not a FunctionView, which the handlers take as nothing to
// do.
FunctionView* RoutineActions::get_target() const { return current_worksheet<FunctionView>(*this); }

} // namespace Tavrin::Actions
