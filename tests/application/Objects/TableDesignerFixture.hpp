#pragma once

// A workspace on a throwaway schema of the test server with the table designer's helpers: open a
// table, wait for it, preview, save.

#include "application/Objects/Table/TableView.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Editor/SourceWarmUp.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/application/Objects/SchemaWorkspaceFixture.hpp"

#include <gtest/gtest.h>
#include <gtkmm/notebook.h>

#include <memory>
#include <string>

namespace Tavrin::TestSupport {

using Objects::TableView;
using Verdane::Supports::Database::MariaDB::MariaDBConnection;

class TableDesignerUi : public SchemaWorkspaceUi {
protected:
    TableDesignerUi() : SchemaWorkspaceUi("tdui", "tavrin-table-view") {}
    std::string table(const std::string& object) const { return name(object); }
    TableView* open(const std::string& name) {
        auto* sheet = dynamic_cast<TableView*>(
            tab->workspace->build_page(typeid(TableView), name.empty() ? "New Table" : name, "tavrin-object-table",
                                       schema, schema, name, "", false));
        EXPECT_TRUE(sheet);
        if (sheet) {
            // The application pays the editors' one-off set-up at start-up; here the designer
            // starts it, and it is done before the sheet is worked with, as in the application.
            EXPECT_TRUE(run_main_loop_until([] { return Editor::SourceWarmUp::done(); }, std::chrono::seconds(20)));
            // Its pages are made and shown a frame at a time after the first: what follows is
            // measured on a designer that is up.
            EXPECT_TRUE(run_main_loop_until([sheet] { return sheet->get_settled(); }, std::chrono::seconds(20)));
            EXPECT_TRUE(idle(sheet));
            wait_for_frames(GTK_WIDGET(tab->window->gobj()));
        }
        return sheet;
    }
    static bool idle(TableView* sheet) {
        return run_main_loop_until([sheet] { return !sheet->get_busy(); }, std::chrono::seconds(20));
    }
    static std::string preview(TableView* sheet) {
        EXPECT_TRUE(idle(sheet));
        sheet->get_book().set_current_page(sheet->get_book().page_num(sheet->get_preview()));
        EXPECT_TRUE(idle(sheet));
        return sheet->get_preview().get_editor().get_text();
    }
    // Saves (a new table under `name`) and gives the error text, "" when it succeeded.
    static std::string save(TableView* sheet, const std::string& name = {}) {
        bool done = false;
        std::string error;
        auto finish = [&](const Tavrin::Verdane::AsyncResultPtr& r) {
            try {
                sheet->save_finish(r);
            } catch (const Tavrin::Error& e) {
                error = e.message();
            }
            done = true;
        };
        if (name.empty())
            sheet->save(finish);
        else
            sheet->save_as(name, finish);
        EXPECT_TRUE(run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
        EXPECT_TRUE(idle(sheet));
        return error;
    }

};

} // namespace Tavrin::TestSupport
