/*
 * Defines the action groups of the object designers and of the content view, each bound to one
 * type of worksheet. A callback asks for the current worksheet of its type when it runs and does
 * nothing if there is none, so a group can stay registered while other sheets are in front. The
 * designer groups pass saving on to the sheet's save_and_report, and the index group also edits
 * the rows of its general page. The content group is filled in the same way but ends up switched
 * off as a whole.
 */
#include "application/Actions/DesignerActions.hpp"

#include "application/Actions/Targets.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/Index/IndexPages.hpp"
#include "application/Objects/Index/IndexView.hpp"
#include "application/Objects/Schema/SchemaView.hpp"
#include "application/Objects/Trigger/TriggerView.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/multiselection.h>

namespace Tavrin::Actions {

using Objects::IndexView;
using Verdane::Foundation::LoggingService;
using Objects::TriggerView;

IndexActions::IndexActions() {
    name_ = "index";
    title_ = _("Index view");
    description_ = _("Index view actions");
    // Makes a callback out of a function that works on the index's general page. The lambdas
    // passed in capture nothing, which lets them convert to the plain function pointer taken here.
    // For "move-up" the result looks up the sheet, then its general page, and only with both
    // present calls rows_move_up on it. The returned callback copies the pointer and the group's
    // address, so it does not depend on this local helper after the constructor ends.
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

// Looked up afresh on each call and not stored, because the user may have switched or closed the
// sheet since the last action.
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

// Null unless the current worksheet is a trigger view, so the save callback has to test the
// result.
TriggerView* TriggerActions::get_target() const { return current_worksheet<TriggerView>(*this); }

DatabaseActions::DatabaseActions() {
    name_ = "database";
    title_ = _("Database view");
    description_ = _("Database view actions");
    add_action_entries({
        {"save",
         [this](const Glib::VariantBase&) {
             // Saving and telling the user the outcome are left to the sheet; this group keeps no
             // result of its own.
             if (auto* sheet = get_target()) sheet->save_and_report();
         }},
    });
}

Objects::DatabaseView* DatabaseActions::get_target() const { return current_worksheet<Objects::DatabaseView>(*this); }

SchemaActions::SchemaActions() {
    name_ = "schema";
    title_ = _("Schema view");
    description_ = _("Schema view actions");
    add_action_entries({
        {"save",
         [this](const Glib::VariantBase&) {
             if (auto* sheet = get_target()) sheet->save_and_report();
         }},
    });
}

Objects::SchemaView* SchemaActions::get_target() const { return current_worksheet<Objects::SchemaView>(*this); }

ContentActions::ContentActions() {
    name_ = "content";
    title_ = _("Content view");
    description_ = _("Content view actions");
    // The callback keeps only the pointer to the text, so the argument must outlive the group; the
    // string literals passed below do.
    const auto log = [](const char* line) {
        return [line](const Glib::VariantBase&) { LoggingService::debug("", line); };
    };
    // Gives an action a handler with no effect, so that its name still exists in the group and can
    // be looked up.
    const auto nothing = [](const Glib::VariantBase&) {};
    // The names taken from this table drive the loop after it, which switches each action off, so
    // an entry added here starts disabled as well. GIO does not emit activate for a disabled
    // simple action, so these callbacks stay silent until something enables them.
    add_action_entries({
        {"data_page_first",
         [this](const Glib::VariantBase&) {
             if (auto* sheet = current_worksheet<Objects::Content::ContentView>(*this))
                 LoggingService::debug("", "action_data_page_first clicked: %s", std::string(sheet->get_name()));
         }},
        {"data_page_previous", log("action_data_page_previous clicked.")},
        {"data_page_number", log("action_data_page_number clicked.")},
        {"data_page_next", log("action_data_page_next clicked.")},
        {"data_page_last", log("action_data_page_last clicked.")},
        {"data_paste", log("Content: paste data menu clicked.")},
        {"data_copy_with_columns", log("Content: copy data with column title menu clicked.")},
        {"data_copy_as_update", log("Content: copy data as update sql menu clicked.")},
        {"listbox-where-delete", nothing},
        {"listbox-where-delete-all", nothing},
        {"listbox-order-delete", nothing},
        {"listbox-order-delete-all", nothing},
    });
    // Nothing shows what they do: off, like every command without its target yet.
    for (const auto& action : get_action_names()) set_enabled(action.c_str(), false);
}

} // namespace Tavrin::Actions
