#include "application/Actions/DesignerActions.hpp"

#include "application/Actions/Targets.hpp"
#include "application/Objects/Index/IndexPages.hpp"
#include "application/Objects/Index/IndexView.hpp"
#include "application/Objects/Trigger/TriggerView.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/multiselection.h>

namespace Tavrin::Actions {

using Objects::IndexView;
using Objects::TriggerView;

IndexActions::IndexActions() {
    name_ = "index";
    title_ = _("Index view");
    description_ = _("Index view actions");
    const auto on_list = [this](void (*command)(Objects::Index::IndexGeneralMariaDB&)) {
        return [this, command](const Glib::VariantBase&) {
            IndexView* sheet = get_target();
            if (sheet && sheet->get_general()) command(*sheet->get_general());
        };
    };
    add_action_entries({
        {"save",
         [this](const Glib::VariantBase&) {
             if (IndexView* sheet = get_target()) sheet->save_and_report();
         }},
        {"move-up", on_list([](Objects::Index::IndexGeneralMariaDB& page) { page.rows_move_up(); })},
        {"move-down", on_list([](Objects::Index::IndexGeneralMariaDB& page) { page.rows_move_down(); })},
        {"append",
         on_list([](Objects::Index::IndexGeneralMariaDB& page) {
             page.get_entries()->append(Objects::Index::ColumnEntry::create(""));
         })},
        {"delete", on_list([](Objects::Index::IndexGeneralMariaDB& page) { page.rows_delete(); })},
    });
}

IndexView* IndexActions::get_target() const { return current_worksheet<IndexView>(*this); }

TriggerActions::TriggerActions() {
    name_ = "trigger";
    title_ = _("Trigger view");
    description_ = _("Trigger view actions");
    add_action_entries({
        {"save",
         [this](const Glib::VariantBase&) {
             if (TriggerView* sheet = get_target()) sheet->save_and_report();
         }},
    });
}

TriggerView* TriggerActions::get_target() const { return current_worksheet<TriggerView>(*this); }

} // namespace Tavrin::Actions
