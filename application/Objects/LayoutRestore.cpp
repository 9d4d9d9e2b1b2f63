#include "application/Objects/LayoutRestore.hpp"

#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Objects/Content/ContentView.hpp"
#include "application/Objects/EditorBackup.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Objects/View/StandardView.hpp"
#include "application/Objects/Search/SearchView.hpp"
#include "application/Objects/Worksheet.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/AsyncComplete.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Supports/Setting/WorkspaceLayout.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gtkmm/widget.h>
#include <libpanel.h>

#include <glib/gi18n-lib.h>
#include <glibmm/ustring.h>

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace Tavrin::Objects {

using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Supports::Setting::LayoutView;
using Verdane::Supports::Setting::WorkspaceLayout;

namespace {

constexpr const char* explorer_name = "TavrinObjectsExplorerView";

using Verdane::Async::complete;

// Holds the workspace and the dock pages of one run: a page closed meanwhile stays until the run
// ends, so its worksheet is still there when its turn comes.
struct Run {
    GObject* workspace = nullptr;
    std::vector<PanelWidget*> panels;
    std::string auto_save;
    std::shared_ptr<WorkspaceLayout> layout;
    std::string failed; // why a worksheet's text could not be kept (the first one)
    size_t next = 0;
    AsyncCallback callback;

    explicit Run(Contracts::Ide::IWorkspace& ws) : workspace(G_OBJECT(g_object_ref(ws.get_widget()->gobj()))) {}
    ~Run() {
        for (PanelWidget* p : panels) g_object_unref(p);
        g_object_unref(workspace);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    Contracts::Ide::IWorkspace* get() const {
        return dynamic_cast<Contracts::Ide::IWorkspace*>(Glib::wrap(GTK_WIDGET(workspace)));
    }
    void hold(PanelWidget* panel) { panels.push_back(PANEL_WIDGET(g_object_ref(panel))); }
};

void save_next(const std::shared_ptr<Run>& run);

// The backups this workspace wrote or restored. Two tabs of one connection share its layout file:
// a layout write deletes only its own workspace's superseded backups, never the other tab's.
// `unnamed` are those written for a layout that then could not be written: no file names them.
struct Backups {
    std::set<std::string> owned, unnamed;
};
Backups& backups_of(GObject* workspace) {
    static const GQuark key = g_quark_from_static_string("tavrin-owned-backups");
    auto* backups = static_cast<Backups*>(g_object_get_qdata(workspace, key));
    if (!backups) {
        backups = new Backups;
        g_object_set_qdata_full(workspace, key, backups, [](gpointer data) { delete static_cast<Backups*>(data); });
    }
    return *backups;
}

// The backups in AutoSave a layout names.
std::set<std::string> backups_named(const WorkspaceLayout& layout, const std::string& auto_save) {
    std::set<std::string> named;
    for (const auto& view : layout.get_views()) {
        if (view.kind == LayoutView::Kind::Text && is_backup_in(view.content, auto_save)) named.insert(view.content);
        if (view.kind == LayoutView::Kind::Design && is_backup_in(view.filename, auto_save)) named.insert(view.filename);
    }
    return named;
}

// What the worker did with the layout file: why it could not be written ("" when it was), and then
// the backups of this run that no file names.
struct Written {
    std::string error;
    std::set<std::string> unnamed;
};

// The new layout replaces the old one whole; only then do the backups of this workspace that the
// old one named (or that no file named) and the new one does not (superseded by a newer backup, or
// their worksheet saved or closed) go. Until then a crash finds the old layout and every backup it
// names.
void write_layout(const std::shared_ptr<Run>& run) {
    Backups& own = backups_of(run->workspace);
    for (const auto& path : backups_named(*run->layout, run->auto_save)) own.owned.insert(path);
    Verdane::Async::run<Written>(
        nullptr,
        [layout = run->layout, auto_save = run->auto_save, own]() {
            WorkspaceLayout old(layout->get_filename());
            old.load();
            auto doomed = backups_named(old, auto_save);
            const auto keep = backups_named(*layout, auto_save);
            if (!layout->save()) {
                Written failed{layout->get_error(), {}};
                for (const auto& path : keep)
                    if (!doomed.count(path)) failed.unnamed.insert(path);
                return failed;
            }
            doomed.insert(own.unnamed.begin(), own.unnamed.end());
            for (const auto& path : doomed)
                if (!keep.count(path) && own.owned.count(path)) g_unlink(path.c_str()); // one already gone is no matter
            return Written{};
        },
        [run, unnamed = own.unnamed](const AsyncResultPtr& result) {
            std::string failed = run->failed;
            try {
                Backups& own = backups_of(run->workspace);
                Written written = result->value<Written>();
                if (written.error.empty()) {
                    // Deleted, or named by the file now.
                    for (const auto& path : unnamed) own.unnamed.erase(path);
                } else {
                    own.unnamed.merge(written.unnamed);
                    if (failed.empty())
                        failed = Glib::ustring::compose(_("The layout could not be written: %1"),
                                                        Glib::ustring(written.error))
                                     .raw();
                }
            } catch (const std::exception& e) {
                if (failed.empty()) failed = e.what();
            }
            if (failed.empty()) complete(std::move(run->callback));
            else complete(std::move(run->callback), {}, std::make_exception_ptr(Tavrin::Error(Tavrin::ErrorDomain::general, -1, failed)));
        });
}

void save_next(const std::shared_ptr<Run>& run) {
    while (run->next < run->panels.size()) {
        Worksheet* sheet = Worksheet::from_panel(run->panels[run->next++]);
        if (!sheet || !sheet->is_placed()) continue;
        const WorksheetType* type = find_worksheet_type(std::type_index(typeid(*sheet)));
        if (!type || type->name == explorer_name) continue;
        LayoutView view;
        view.view = type->name;
        view.icon = sheet->get_icon_name();
        view.title = sheet->get_title();
        view.database = sheet->get_database();
        view.schema = sheet->get_schema();
        if (auto* design = dynamic_cast<StandardView*>(sheet)) {
            // The object, and the unsaved definition in a backup of its own.
            view.kind = LayoutView::Kind::Design;
            view.content = design->get_object();
            view.position = design->get_position();
            view.dirty = design->get_dirty();
            if (!view.dirty) {
                run->layout->get_views().push_back(std::move(view));
                continue;
            }
            design->backup(run->auto_save, [run, view, panel = design->get_panel()](const AsyncResultPtr& result) mutable {
                if (auto* d = dynamic_cast<StandardView*>(Worksheet::from_panel(panel))) {
                    view.filename = d->backup_finish(result);
                    if (view.filename.empty()) {
                        // The previous backup still holds the definition: the layout keeps naming it.
                        view.filename = d->get_backup();
                        if (run->failed.empty())
                            run->failed = Glib::ustring::compose(_("The unsaved definition of “%1” could not be kept."),
                                                                 Glib::ustring(view.title))
                                              .raw();
                    }
                    view.encoding = d->backup_charset();
                }
                run->layout->get_views().push_back(std::move(view));
                save_next(run);
            });
            return;
        }
        if (auto* model = dynamic_cast<ModelView*>(sheet)) {
            // The unsaved model in a copy of its own, and the file it is bound to.
            view.kind = LayoutView::Kind::Text;
            view.dirty = model->get_dirty();
            view.filename = model->get_filename();
            model->backup(run->auto_save, [run, view, panel = model->get_panel()](const AsyncResultPtr& result) mutable {
                if (auto* m = dynamic_cast<ModelView*>(Worksheet::from_panel(panel))) {
                    try {
                        view.content = m->backup_finish(result);
                    } catch (const std::exception& e) {
                        // The previous copy still holds the model: the layout keeps naming it.
                        view.content = m->get_backup();
                        if (run->failed.empty())
                            run->failed = Glib::ustring::compose(_("The unsaved model of “%1” could not be kept: %2"),
                                                                 Glib::ustring(view.title), Glib::ustring(e.what()))
                                              .raw();
                    }
                }
                run->layout->get_views().push_back(std::move(view));
                save_next(run);
            });
            return;
        }
        auto* query = dynamic_cast<QueryView*>(sheet);
        if (!query) {
            // What load gives back as the object: a search's keyword, else the object shown.
            if (auto* search = dynamic_cast<SearchView*>(sheet)) view.content = search->get_keyword();
            else view.content = sheet->get_object();
            // A table's data is a metadata record (its SQL, page and line are not kept yet);
            // files that recorded it as a plain one still restore.
            if (dynamic_cast<Content::ContentView*>(sheet)) view.kind = LayoutView::Kind::Meta;
            run->layout->get_views().push_back(std::move(view));
            continue;
        }
        view.kind = LayoutView::Kind::Text;
        view.position = query->get_position();
        view.dirty = query->get_dirty();
        view.filename = query->get_filename();
        query->backup(run->auto_save, [run, view, panel = query->get_panel()](const AsyncResultPtr& result) mutable {
            if (auto* q = dynamic_cast<QueryView*>(Worksheet::from_panel(panel))) {
                try {
                    view.content = q->backup_finish(result);
                    if (view.content == q->get_backup()) view.encoding = q->backup_charset();
                } catch (const std::exception& e) {
                    // The previous backup still holds the worksheet's text: the layout keeps naming it.
                    view.content = q->get_backup();
                    view.encoding = q->backup_charset();
                    if (run->failed.empty())
                        run->failed = Glib::ustring::compose(_("The unsaved text of “%1” could not be kept: %2"),
                                                             Glib::ustring(view.title), Glib::ustring(e.what()))
                                          .raw();
                }
            }
            run->layout->get_views().push_back(std::move(view));
            save_next(run);
        });
        return;
    }
    write_layout(run);
}

void load_next(const std::shared_ptr<Run>& run);

// The backups read back stay on disk: the worksheets hold their text only in memory until the
// next layout names newer ones.
void finish_load(const std::shared_ptr<Run>& run) {
    complete(std::move(run->callback), static_cast<int>(run->layout->get_views().size()));
}

void load_next(const std::shared_ptr<Run>& run) {
    auto& views = run->layout->get_views();
    Contracts::Ide::IWorkspace* workspace = run->get();
    while (workspace && run->next < views.size()) {
        const LayoutView view = views[run->next++];
        const WorksheetType* type = find_worksheet_type(view.view);
        if (!type || type->name == explorer_name) continue;
        const bool is_query = type->type == std::type_index(typeid(QueryView));
        const bool is_search = type->type == std::type_index(typeid(SearchView));
        const bool is_model = type->type == std::type_index(typeid(ModelView));
        // A query's or a model's content is its backup and a search's its keyword, not an object name.
        auto* sheet = dynamic_cast<Worksheet*>(workspace->build_page(type->type, view.title, view.icon, view.database,
                                                                     view.schema,
                                                                     is_query || is_search || is_model ? "" : view.content,
                                                                     "", true));
        if (auto* search = dynamic_cast<SearchView*>(sheet)) search->set_keyword(view.content); // no search runs
        // Its object may be gone since: the read says so in the page, not over the window.
        if (sheet && !sheet->get_object().empty()) sheet->set_restored(true);
        if (auto* design = dynamic_cast<StandardView*>(sheet); design && view.kind == LayoutView::Kind::Design) {
            // The unsaved definition comes back only from a backup of this connection.
            if (!view.dirty || !is_backup_in(view.filename, run->auto_save)) {
                // A designer is a large widget: the next one is built in a later turn of the loop.
                run->hold(design->get_panel());
                Verdane::Async::post_to_main([run] { load_next(run); });
                return;
            }
            design->adopt_backup(view.filename, view.encoding);
            backups_of(run->workspace).owned.insert(view.filename);
            run->hold(design->get_panel());
            design->restore(view.filename, view.dirty, [run, position = view.position, panel = design->get_panel()](const AsyncResultPtr&) {
                if (auto* d = dynamic_cast<StandardView*>(Worksheet::from_panel(panel))) d->set_position(position);
                load_next(run);
            });
            return;
        }
        if (auto* model = dynamic_cast<ModelView*>(sheet); model && view.kind == LayoutView::Kind::Text) {
            // The model comes back from a copy of this connection, else from its own file; it is
            // bound to its own file again either way, so Save never writes into AutoSave.
            const bool backup = is_backup_in(view.content, run->auto_save);
            if (backup && view.content != view.filename) {
                model->adopt_backup(view.content);
                backups_of(run->workspace).owned.insert(view.content);
            }
            const std::string source = backup ? view.content : view.filename;
            if (source.empty()) continue;
            run->hold(model->get_panel());
            model->restore(source, backup && view.dirty,
                           [run, filename = view.filename, panel = model->get_panel()](const AsyncResultPtr&) {
                               if (auto* m = dynamic_cast<ModelView*>(Worksheet::from_panel(panel))) m->set_filename(filename);
                               load_next(run);
                           });
            return;
        }
        auto* query = dynamic_cast<QueryView*>(sheet);
        if (!query || view.kind != LayoutView::Kind::Text) continue;
        // The text comes back only from a backup of this connection or from the worksheet's own file.
        const bool backup = is_backup_in(view.content, run->auto_save);
        const bool own_file = !view.content.empty() && view.content == view.filename;
        if (backup && view.content != view.filename) {
            query->adopt_backup(view.content, view.encoding);
            backups_of(run->workspace).owned.insert(view.content);
        }
        if (backup) query->restore_charset(view.encoding);
        const auto bind = [view](QueryView* q) {
            q->set_position(view.position);
            if (!view.filename.empty()) q->bind_filename(view.filename);
        };
        if (!backup && !own_file) {
            bind(query);
            continue;
        }
        run->hold(query->get_panel());
        query->restore(view.content, view.dirty, [run, bind, panel = query->get_panel()](const AsyncResultPtr&) {
            if (auto* q = dynamic_cast<QueryView*>(Worksheet::from_panel(panel))) bind(q);
            load_next(run);
        });
        return;
    }
    finish_load(run);
}

} // namespace

bool is_backup_in(const std::string& path, const std::string& auto_save) {
    namespace fs = std::filesystem;
    if (path.empty() || auto_save.empty()) return false;
    const fs::path file = fs::path(path).lexically_normal();
    if (!file.is_absolute() || !EditorBackup::is_name(file.filename().string())) return false;
    fs::path folder = fs::path(auto_save).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path(); // a trailing separator
    return file.parent_path() == folder;
}

void save_layout(Contracts::Ide::IWorkspace& workspace, AsyncCallback callback) {
    const std::string folder = workspace.get_folder();
    if (folder.empty()) {
        complete(std::move(callback));
        return;
    }
    auto run = std::make_shared<Run>(workspace);
    run->callback = std::move(callback);
    run->auto_save = Glib::build_filename(folder, "AutoSave");
    run->layout = std::make_shared<WorkspaceLayout>(Glib::build_filename(folder, "layout.json"));
    Backups& own = backups_of(run->workspace);
    for (auto* s : workspace.get_worksheets())
        if (auto* sheet = dynamic_cast<Worksheet*>(s); sheet && sheet->get_panel()) {
            run->hold(sheet->get_panel());
            if (auto* query = dynamic_cast<QueryView*>(sheet); query && !query->get_backup().empty())
                own.owned.insert(query->get_backup());
            if (auto* design = dynamic_cast<StandardView*>(sheet); design && !design->get_backup().empty())
                own.owned.insert(design->get_backup());
            if (auto* model = dynamic_cast<ModelView*>(sheet); model && !model->get_backup().empty())
                own.owned.insert(model->get_backup());
        }
    // The folder may be missing when the connection was not opened from the start page.
    Verdane::Async::run<void>(
        nullptr, [dir = run->auto_save] { g_mkdir_with_parents(dir.c_str(), 0700); },
        [run](const AsyncResultPtr&) { save_next(run); });
}

void load_layout(Contracts::Ide::IWorkspace& workspace, AsyncCallback callback) {
    const std::string folder = workspace.get_folder();
    if (folder.empty()) {
        complete(std::move(callback), 0);
        return;
    }
    auto run = std::make_shared<Run>(workspace);
    run->callback = std::move(callback);
    run->auto_save = Glib::build_filename(folder, "AutoSave");
    auto layout = std::make_shared<WorkspaceLayout>(Glib::build_filename(folder, "layout.json"));
    Verdane::Async::run<bool>(
        nullptr, [layout] { return layout->load(); },
        [run, layout](const AsyncResultPtr& result) {
            bool loaded = false;
            try {
                loaded = result->value<bool>();
            } catch (const std::exception&) {
            }
            if (!loaded) {
                complete(std::move(run->callback), 0);
                return;
            }
            run->layout = layout;
            load_next(run);
        });
}

} // namespace Tavrin::Objects
