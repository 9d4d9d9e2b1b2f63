/*
 * Joins a toolbar and a diagram into one worksheet and keeps the tab's title, changed mark and
 * backup in step with the diagram. Two signals of the diagram drive the mark: a change sets it, a
 * new file clears it. Save, backup and restore end in callbacks that may come after the worksheet
 * is gone, so they test a weak reference to alive_ before touching it. backup_ and unread_backup_
 * link a restore to later backups: a copy that failed to load is named again rather than
 * superseded.
 */
#include "application/Objects/Model/ModelView.hpp"

#include "application/Objects/Model/ModelArchive.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/EditorBackup.hpp"
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Serialization.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "application/Widgets/WrapLayout.hpp"
#include "core/Foundation/AsyncComplete.hpp"
#include "Providers/Contract/Error.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

#include <map>

namespace Tavrin::Objects {

using Verdane::AsyncCallback;
using Verdane::AsyncResultPtr;
using Verdane::Async::complete;

namespace {

// The constructor looks these ids up in the template and fills buttons_ with them. "button_shape"
// must stay in the list, as the constructor reads it from the map to attach the menu.
constexpr const char* button_ids[] = {
    "button_import", "button_generate", "button_open",  "button_save",  "button_save_as", "button_export",
    "button_table",  "button_view",     "button_foreign_key", "button_note", "button_image", "button_layer",
    "button_shape",  "button_layout",   "button_preview",
};

// The "Shape" submenu of the canvas menu (the one with the shape icon), found wherever it stands.
GMenuModel* shape_menu(GMenuModel* menu) {
    // Searches depth first through sections and submenus. The result is borrowed, valid as long as
    // the menu searched.
    if (!menu) return nullptr;
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            GMenuModel* inner = g_menu_model_get_item_link(menu, i, link);
            if (!inner) continue;
            char* icon = nullptr;
            const bool shapes = link == std::string(G_MENU_LINK_SUBMENU) &&
                                g_menu_model_get_item_attribute(menu, i, "icon", "s", &icon) &&
                                std::string(icon) == "tavrin-model-shape";
            // `icon` is still null when the item has no such attribute, which g_free accepts.
            g_free(icon);
            GMenuModel* found = shapes ? inner : shape_menu(inner);
            g_object_unref(inner);
            if (found) return found; // the diagram's menu holds it
        }
    }
    return nullptr;
}

// One error for every way a save can end without a file: a dismissed dialog, a failed write or no
// window to ask in.
std::exception_ptr not_saved() {
    return std::make_exception_ptr(Tavrin::Error("UI", -1, _("The model was not saved.")));
}

} // namespace

ModelView::ModelView(Contracts::Ide::IApplication* application) : Worksheet(application) {
    auto builder = Widgets::tool_builder("/app/ui/Objects/Model/model.ui");
    auto* root = builder->get_widget<Gtk::Box>("model_view");
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    for (const char* id : button_ids) buttons_[id] = builder->get_widget<Gtk::Widget>(id);
    auto* content = builder->get_widget<Gtk::Box>("content");
    diagram_ = Gtk::make_managed<Model::Diagram>();
    diagram_->set_hexpand(true);
    diagram_->set_vexpand(true);
    // Held until the worksheet closed its file: its children go before its destructor runs.
    diagram_->reference();
    content->append(*diagram_);
    append(*root);

    toolbar_->set_style(Widgets::ToolbarStyle::Icon);
    // A narrow tab scrolls the bar sideways rather than giving it a second row.
    Widgets::unwrap_box(GTK_WIDGET(toolbar_->gobj()));
    // The button shows the very submenu of the canvas menu, not a copy. If none is found, the
    // button's menu is left alone.
    if (GMenuModel* shapes = shape_menu(diagram_->get_canvas_menu()->gobj()))
        adw_split_button_set_menu_model(ADW_SPLIT_BUTTON(buttons_["button_shape"]->gobj()), shapes);
    set_focus_on_click(true);
    Model::Canvas* canvas = diagram_->get_canvas();
    canvas->set_focusable(true);
    canvas->set_focus_on_click(true);
    // The keyboard starts on the drawing, once there is a window to hold the focus.
    signal_map().connect([this, done = std::make_shared<bool>(false)] {
        // The tab is mapped again each time it comes back into view; the shared flag keeps later
        // times from moving the focus.
        if (*done) return;
        *done = true;
        diagram_->get_canvas()->grab_focus();
    });

    // A closed tab may keep its worksheet a while (something else may still hold it): its file is
    // let go at once, so that the model opens again in another tab.
    signal_unrealize().connect([this] {
        std::weak_ptr<int> alive = alive_;
        // is_placed is asked in an idle turn, not during the unrealize, so a worksheet that has
        // its place again by then keeps its file. The weak reference covers one destroyed in the
        // meantime.
        Glib::signal_idle().connect_once([this, alive] {
            if (!alive.expired() && !is_placed() && !get_filename().empty()) diagram_->close();
        });
    });
    // Both connections are kept so that the destructor can cut them before it closes the diagram.
    changed_ = diagram_->signal_changed().connect([this] { model_changed(); });
    file_changed_ = diagram_->signal_file_changed().connect([this](const std::string& path) { file_changed(path); });
    set_icon_name("tavrin-file-model");
}

ModelView::~ModelView() {
    // The order matters. Pending completions are turned away first, then the signals are cut so
    // that closing the diagram cannot call back into a half-destroyed worksheet, and the reference
    // taken in the constructor is given up last.
    alive_.reset();
    changed_.disconnect();
    file_changed_.disconnect();
    // The unpacked folder goes with the tab.
    diagram_->close();
    diagram_->unreference();
}

Gtk::Widget* ModelView::get_button(const std::string& id) const {
    // Uses find because the map's [] would add an entry for an unknown id.
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

std::string ModelView::get_filename() const { return diagram_->get_filename(); }

void ModelView::set_filename(const std::string& name) {
    diagram_->set_filename(name);
    signal_changed().emit();
}

void ModelView::model_changed() {
    // After an edit the diagram holds work that the unread copy lacks, so the next backup writes a
    // new one.
    unread_backup_ = false;
    set_dirty(true);
    signal_changed().emit();
}

void ModelView::file_changed(const std::string& path) {
    // The file the model now belongs to: what Save writes and the layout records.
    diagram_->set_filename(path);
    set_dirty(false);
    // An empty path leaves the title as it was.
    if (!path.empty()) set_title(Glib::path_get_basename(path));
    signal_changed().emit();
}

void ModelView::open_file(const std::string& path, std::function<void(bool)> done) {
    diagram_->load_from_file(path, std::move(done));
}

void ModelView::save(AsyncCallback callback) {
    std::weak_ptr<int> alive = alive_;
    // Both ways of saving end here. When the worksheet is gone the callback is still completed, as
    // a failure, without touching any member.
    auto finished = [this, alive, callback](bool ok) {
        if (!ok || alive.expired()) {
            complete(callback, {}, not_saved());
            return;
        }
        set_dirty(false);
        signal_changed().emit();
        complete(callback);
    };
    const std::string bound = diagram_->get_filename();
    if (!bound.empty()) {
        diagram_->save_to_file(bound, finished);
        return;
    }
    // Without a window there is nothing to attach the dialog to, so the save fails at once.
    Gtk::Window* parent = Dialogs::MessageBox::parent_of(this);
    if (!parent) {
        finished(false);
        return;
    }
    Model::ModelHelper::save_model_to_file(*parent, *diagram_, finished);
}

void ModelView::save_finish(const AsyncResultPtr& result) {
    // Reading the value throws the error the save was completed with.
    if (result) result->value<void>();
}

void ModelView::backup(const std::string& auto_save_path, AsyncCallback callback) {
    if (unread_backup_) {
        // It still holds the model, which never came back from it.
        complete(std::move(callback), backup_);
        return;
    }
    const std::string bound = diagram_->get_filename();
    // An unchanged model that has nodes but no file is still copied, since nothing else holds it.
    // An unchanged empty one without a file completes with "".
    if (!get_dirty() && (!bound.empty() || diagram_->get_nodes()->empty())) {
        // Its own file holds it, or there is nothing to keep.
        complete(std::move(callback), bound);
        return;
    }
    // Pictures the model keeps in its own folder are copied; pasted ones get a name in the copy
    // only, so the model itself stays as it was.
    const auto& archive = diagram_->get_archive();
    // `pictures` are images in memory, to be written under new names; `files` pairs an existing
    // file with the name it keeps in the copy.
    std::vector<Model::ModelArchive::NamedPicture> pictures;
    std::vector<std::pair<std::string, std::string>> files;
    // Maps a pasted picture's node to its name in the copy. It is shared because the node writer
    // below holds it beyond this loop.
    auto pasted = std::make_shared<std::map<const Model::Node*, std::string>>();
    for (const auto& node : *diagram_->get_nodes()) {
        auto* image = dynamic_cast<Model::Image*>(node.get());
        if (!image) continue;
        // Three cases: no name but a picture means pasted; a relative name means a file in the
        // model's folder; a name starting with '/' lies outside and goes into neither list.
        const std::string& name = image->get_filename();
        if (name.empty() && image->get_pixbuf()) {
            gchar* id = g_uuid_string_random();
            std::string stored = Model::ModelArchive::images_name;
            stored += '/';
            stored += id;
            stored += ".png";
            g_free(id);
            (*pasted)[image] = stored;
            pictures.push_back({image->get_pixbuf(), stored});
        } else if (!name.empty() && name.front() != '/' && archive) {
            // A name that resolves to nothing is not copied.
            if (std::string from = archive->resolve(name); !from.empty()) files.emplace_back(std::move(from), name);
        }
    }
    std::weak_ptr<int> alive = alive_;
    Model::ModelArchive::write_document(
        *diagram_->get_nodes(),
        [pasted](Model::DocumentWriter& writer, Model::Node& node) {
            const auto found = pasted->find(&node);
            if (found == pasted->end()) {
                writer.add(node);
                return;
            }
            // The cast holds because the loop above put only Image nodes into the map.
            auto& image = static_cast<Model::Image&>(node);
            // The name is set just while this node is written. It was empty when the node was
            // picked, so setting it to "" afterwards restores it.
            image.set_stored_filename(found->second);
            writer.add(node);
            image.set_stored_filename("");
        },
        [this, alive, folder = auto_save_path, pictures = std::move(pictures), files = std::move(files),
         callback](std::shared_ptr<Model::DocumentWriter> writer, std::exception_ptr error) mutable {
            // An error at this stage ends the backup before any copy is begun.
            if (error) {
                complete(std::move(callback), {}, error);
                return;
            }
            Model::ModelArchive::write_copy_async(
                folder, [](const std::string& in) { return EditorBackup::unique_name(in, "model", ".tvm"); },
                std::move(writer), std::move(pictures), std::move(files),
                [this, alive, callback](const AsyncResultPtr& result) {
                    std::string path;
                    try {
                        // Throws if the copy failed. The error is passed on and backup_ keeps
                        // naming the earlier copy.
                        path = result->value<std::string>();
                    } catch (...) {
                        complete(callback, {}, std::current_exception());
                        return;
                    }
                    // The caller gets the path even if the tab has closed; only the member needs a
                    // living worksheet.
                    if (!alive.expired()) backup_ = path;
                    complete(callback, path);
                });
        });
}

std::string ModelView::backup_finish(const AsyncResultPtr& result) { return result->value<std::string>(); }

void ModelView::restore(const std::string& filename, bool dirty, AsyncCallback callback) {
    std::weak_ptr<int> alive = alive_;
    // Title and file name are captured before the load starts, since the load replaces both.
    diagram_->load_from_file(filename, [this, alive, title = get_title(), bound = diagram_->get_filename(), dirty,
                                        filename, callback](bool ok) {
        if (!alive.expired()) {
            // Only a copy adopted earlier through adopt_backup, or written by backup, matches
            // backup_. Any other file that fails to load leaves the flag alone.
            if (!ok && filename == backup_) unread_backup_ = true;
            // Loading bound the diagram to the copy and titled the tab after it: neither is the model's.
            set_title(title);
            diagram_->set_filename(bound);
            // Set after the load because binding to the copy cleared the mark through
            // file_changed.
            set_dirty(dirty);
            signal_changed().emit();
        }
        // Completes without an error even when the load failed; for the model's own backup,
        // unread_backup_ is what remembers it.
        complete(callback);
    });
}

void ModelView::restore_finish(const AsyncResultPtr&) {}

} // namespace Tavrin::Objects
