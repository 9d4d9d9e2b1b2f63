/*
 * Turns a way of finding the current table designer into a list of named closures. Each closure
 * asks `target` for the designer anew, so one list keeps working while designers come and go. Most
 * row commands act at once through `on_rows`; saving and pasting end in a callback, which checks
 * the designer's lifetime token first because it holds plain pointers.
 */
#include "application/Objects/Table/TableCommands.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Table/ITablePage.hpp"
#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "Providers/Contract/Error.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Objects::Table {

std::vector<TableCommand> table_commands(std::function<TableView*()> target) {
    // The command on the list page in front; `edits` marks the page edited afterwards.
    const auto on_rows = [target](void (*command)(ITablePage&, TableView&), bool edits) {
        // `target`, the function pointer and the flag are copied, since the closure runs after
        // table_commands has returned. The commands passed in capture nothing, which is what lets
        // them convert to a plain function pointer.
        return [target, command, edits] {
            TableView* sheet = target();
            ITablePage* page = sheet ? sheet->get_list_page() : nullptr;
            if (!page) return;
            command(*page, *sheet);
            if (edits)
                if (auto* work = dynamic_cast<WorkPage*>(page)) work->make_dirty_and_event();
        };
    };
    return {
        {"save",
         [target] {
             TableView* sheet = target();
             if (!sheet) return;
             // The save may end after the designer is gone. The weak token expires with it, and
             // then the result is dropped without touching `sheet`.
             std::weak_ptr<int> alive = sheet->lifetime();
             sheet->save([sheet, alive](const Verdane::AsyncResultPtr& result) {
                 try {
                     if (!alive.expired()) sheet->save_finish(result);
                 } catch (const Tavrin::Error& e) {
                     // An unnamed table was left unsaved on purpose.
                     if (e.domain() == "Designer" && e.code() == TableView::save_cancelled) return;
                     Dialogs::MessageBox::error(sheet, Tools::format_text(_("Failed to save table: %s"), e.message()));
                 } catch (const std::exception& e) {
                     Dialogs::MessageBox::error(sheet, Tools::format_text(_("Failed to save table: %s"), e.what()));
                 }
             });
         }},
        {"row_append", on_rows([](ITablePage& p, TableView&) { p.row_new_and_append(); }, true)},
        {"row_insert", on_rows([](ITablePage& p, TableView&) { p.row_new_and_insert(); }, true)},
        {"row_clone", on_rows([](ITablePage& p, TableView&) { p.row_new_and_clone(); }, true)},
        {"rows_delete",
         on_rows([](ITablePage& p, TableView&) {
             p.rows_delete();
             // Called after the removal, so that the page can refresh what depends on its rows;
             // ColumnPage shows its details anew there.
             p.rows_changed();
         }, true)},
        {"rows_moveup", on_rows([](ITablePage& p, TableView&) { p.rows_move_up(); }, true)},
        {"rows_movedown", on_rows([](ITablePage& p, TableView&) { p.rows_move_down(); }, true)},
        {"rows_copy", on_rows([](ITablePage& p, TableView& s) { p.rows_copy_to_clipboard(s.get_clipboard()); }, false)},
        {"rows_cut", on_rows([](ITablePage& p, TableView& s) { p.rows_cut_to_clipboard(s.get_clipboard()); }, true)},
        {"rows_paste",
         [target] {
             // Pasting does not go through `on_rows`, which would mark the page edited before the
             // rows have arrived.
             TableView* sheet = target();
             ITablePage* page = sheet ? sheet->get_list_page() : nullptr;
             if (!page) return;
             std::weak_ptr<int> alive = sheet->lifetime();
             page->rows_new_and_paste(sheet->get_clipboard(), [sheet, page, alive](const Verdane::AsyncResultPtr& r) {
                 if (alive.expired()) return;
                 try {
                     // A failed paste throws here, so the line that marks the page edited is
                     // reached just when the rows came in.
                     ITablePage::rows_new_and_paste_finish(r);
                     if (auto* work = dynamic_cast<WorkPage*>(page)) work->make_dirty_and_event();
                 } catch (const Tavrin::Error& e) {
                     Dialogs::MessageBox::error(sheet, Tools::format_text(_("Failed to paste data: %s"), e.message()));
                 }
             });
         }},
        {"select_all", on_rows([](ITablePage& p, TableView&) { p.rows_select_all(); }, false)},
        {"select_inverse", on_rows([](ITablePage& p, TableView&) { p.rows_select_inverse(); }, false)},
    };
}

} // namespace Tavrin::Objects::Table
