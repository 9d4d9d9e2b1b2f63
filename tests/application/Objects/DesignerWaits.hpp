#pragma once

// Designer worksheet tests: open a kind's designer through the dispatch, read its preview, save
// it, each waiting with the main loop running so a stall probe measures the designer.

#include "application/Actions/ObjectCommands.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Editor/SourceWarmUp.hpp"
#include "application/Objects/ObjectDesigner.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Workspace.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/application/Objects/WorkspaceTab.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <gtkmm/notebook.h>

#include <string>

namespace Tavrin::TestSupport {

// The designer the dispatch opens for the kind in `schema`, ready to use (null when it is not a T).
template <class T>
T* open_designer(WorkspaceTab& tab, Providers::Contract::DBObject kind, const std::string& schema,
                 const std::string& object, const std::string& extend = "") {
    // The application pays the editors' one-off set-up at start-up, before any designer opens:
    // so is it here, or the first preview shown in the process would carry it.
    Editor::SourceWarmUp::warm_up(nullptr);
    EXPECT_TRUE(run_main_loop_until([] { return Editor::SourceWarmUp::done(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(Actions::design_object(*tab.workspace, kind, schema, schema, object, extend));
    auto* sheet = dynamic_cast<T*>(tab.workspace->get_worksheet());
    EXPECT_TRUE(sheet);
    if (sheet) {
        EXPECT_TRUE(run_main_loop_until([sheet] { return sheet->get_ready() && !sheet->get_busy(); },
                                        std::chrono::seconds(20)));
        wait_for_frames(GTK_WIDGET(tab.window->gobj()));
    }
    return sheet;
}

// The preview's text, shown by bringing its tab (the last) to the front.
inline std::string designer_preview(Objects::ObjectDesigner* sheet) {
    sheet->get_book().set_current_page(sheet->get_book().get_n_pages() - 1);
    return sheet->get_preview().get_editor().get_text();
}

// Saves (a new object under `as`) and gives the failure text, "" when it succeeded.
inline std::string designer_save(Objects::ObjectDesigner* sheet, const std::string& as = {}) {
    bool done = false;
    std::string error;
    auto finish = [&](const Verdane::AsyncResultPtr& r) {
        try {
            sheet->save_finish(r);
        } catch (const Tavrin::Error&) {
            error = sheet->failure_text(std::current_exception());
        }
        done = true;
    };
    if (as.empty()) sheet->save(finish);
    else sheet->save_as(as, finish);
    EXPECT_TRUE(run_main_loop_until([&] { return done && !sheet->get_busy(); }, std::chrono::seconds(20)));
    return error;
}

} // namespace Tavrin::TestSupport
