#include "application/Actions/DesignerActions.hpp"

#include "application/Actions/Targets.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/Database/DatabaseView.hpp"
#include "application/Objects/Schema/SchemaView.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

using Verdane::Foundation::LoggingService;

namespace {

// Starts the designer's save; a failure is said over it (its edits and mark stay).
void save_designer(Objects::ObjectDesigner* sheet, const char* failure) {
    if (!sheet) return;
    std::weak_ptr<int> alive = sheet->lifetime();
    sheet->save([sheet, alive, failure](const Verdane::AsyncResultPtr& result) {
        if (alive.expired()) return;
        try {
            sheet->save_finish(result);
        } catch (const Tavrin::Error& e) {
            Dialogs::MessageBox::error(sheet, Tools::format_text(_(failure), e.message()));
        } catch (const std::exception& e) {
            Dialogs::MessageBox::error(sheet, Tools::format_text(_(failure), e.what()));
        }
    });
}

} // namespace

DatabaseActions::DatabaseActions() {
    name_ = "database";
    title_ = _("Database view");
    description_ = _("Database view actions");
    add_action_entries({
        {"save", [this](const Glib::VariantBase&) { save_designer(get_target(), N_("Failed to save database: %s")); }},
    });
}

Objects::DatabaseView* DatabaseActions::get_target() const { return current_worksheet<Objects::DatabaseView>(*this); }

SchemaActions::SchemaActions() {
    name_ = "schema";
    title_ = _("Schema view");
    description_ = _("Schema view actions");
    add_action_entries({
        {"save", [this](const Glib::VariantBase&) { save_designer(get_target(), N_("Failed to save schema: %s")); }},
    });
}

Objects::SchemaView* SchemaActions::get_target() const { return current_worksheet<Objects::SchemaView>(*this); }

ContentActions::ContentActions() {
    name_ = "content";
    title_ = _("Content view");
    description_ = _("Content view actions");
    const auto log = [](const char* line) {
        return [line](const Glib::VariantBase&) { LoggingService::debug("", line); };
    };
    const auto nothing = [](const Glib::VariantBase&) {};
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
