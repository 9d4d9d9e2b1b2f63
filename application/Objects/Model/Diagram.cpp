/*
 * Runs the diagram widget: it wires the canvas to node creation, deletion and the context menus,
 * and turns databases into nodes over idle main-loop turns. The node list is shared with the
 * canvas, while the dataset mirrors its tables and views, so code that adds or removes nodes has
 * to keep the two in step. Edits end in content_changed(), which first lets go of a current node
 * that has left the list and then tells the listeners. Imports wait in a queue served by one idle
 * source; the front one keeps its position between turns, and its listeners hear of the change
 * when it ends.
 */
#include "application/Objects/Model/Diagram.hpp"

#include "application/Dialogs/ImageChooser.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/ModelClipboard.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Model/MetaDatabase.hpp"

#include <giomm/simpleaction.h>
#include <giomm/simpleactiongroup.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/builder.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace Tavrin::Model {

namespace Meta = Verdane::MetaModel;

Diagram::Diagram()
    : Glib::ObjectBase("TavrinModelDiagram"), Gtk::Box(Gtk::Orientation::VERTICAL),
      nodes_(std::make_shared<NodeList>()), dataset_(std::make_shared<Meta::MetaDatabase>()) {
    dataset_->set_name("");
    dataset_->append("default");
    canvas_ = Gtk::make_managed<Canvas>(nodes_, true);
    // Needs canvas_ to exist, since it installs the file resolver on it.
    start_files();
    canvas_->signal_node_create_request().connect(
        [this](NodeKind kind, int, double x, double y) { create_node(kind, x, y); });
    canvas_->signal_node_delete_request().connect([this](NodeKind kind) { delete_nodes(kind); });
    canvas_->signal_changed().connect([this] { content_changed(); });
    // This request brings no pointer position, so the point comes from the selection. With several
    // nodes selected, the first one gets the menu.
    canvas_->signal_menu_request().connect([this] {
        double x = 0, y = 0;
        canvas_->press_at_selection(x, y);
        const auto selected = canvas_->get_node_focused();
        show_menu(selected.empty() ? NodePtr() : selected.front(), x, y);
    });

    auto click = Gtk::GestureClick::create();
    // Button 0 listens to every button; menu_press() tells them apart.
    click->set_button(0);
    // The gesture is captured as a plain pointer: a counted one inside its own handler would keep
    // the gesture alive for ever.
    click->signal_pressed().connect([this, c = click.get()](int, double x, double y) {
        menu_press(c->get_current_button(), x, y, c->get_current_event_state());
    });
    canvas_->add_controller(click);

    scrolled_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled_->set_hexpand(true);
    scrolled_->set_vexpand(true);
    scrolled_->set_child(*canvas_);
    append(*scrolled_);
    canvas_->grab_focus();

    // Part of the program: a failure is a broken build.
    Glib::RefPtr<Gtk::Builder> builder;
    try {
        builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Model/menu.ui");
    } catch (const Glib::Error& e) {
        g_error("The diagram's menus cannot be loaded: %s", e.what());
    }
    node_menu_ = builder->get_object<Gio::MenuModel>("node_menu");
    canvas_menu_ = builder->get_object<Gio::MenuModel>("canvas_menu");
    // g_error() ends the program, so show_menu() can use both menus without a check.
    if (!node_menu_ || !canvas_menu_) g_error("The diagram's menus are missing from their file");

    popover_ = Gtk::make_managed<Gtk::PopoverMenu>();
    popover_->set_has_arrow(false);
    append(*popover_);
}

// The signal goes out even when the name is the same as before.
void Diagram::set_filename(const std::string& name) {
    filename_ = name;
    signal_filename_changed_.emit();
}

void Diagram::content_changed() {
    // A deleted or cut current node is let go, so the inspector lets it go too.
    if (current_ && std::find(nodes_->begin(), nodes_->end(), current_) == nodes_->end()) {
        current_.reset();
        signal_node_changed_.emit(nullptr);
    }
    canvas_->update_description();
    signal_changed_.emit();
}

// The number is a count, not a search for a free one: with two nodes of the kind whose names start
// with "New ", n ends at 3. The new node takes the focus from all the others.
void Diagram::create_node(NodeKind kind, double x, double y) {
    int n = 1;
    for (const auto& node : *nodes_)
        if (node->get_kind() == kind && node->get_name().starts_with("New ")) ++n;
    const std::string nick = kind_to_string(kind);
    char* name = g_strdup_printf(_("New %s %d"), nick.c_str(), n);
    auto node = factory_model(kind);
    node->set_mode(NodeMode::focused);
    node->set_name(name);
    g_free(name);
    node->initialize(canvas_->host(), x, y);
    // The creation goes on; the chooser writes the picked path into the node later.
    if (kind == NodeKind::image) Dialogs::ImageChooser::load_image_file(node, "filename", this);
    nodes_->push_back(node);
    auto schema = dataset_->append("default");
    // The dataset gets the node's own metadata, so that delete_nodes() can find the same entry
    // again.
    if (auto* table = dynamic_cast<Table*>(node.get()); table && table->get_meta() && schema->get_tables())
        schema->get_tables()->push_back(table->get_meta());
    if (auto* view = dynamic_cast<View*>(node.get()); view && view->get_meta() && schema->get_views())
        schema->get_views()->push_back(view->get_meta());
    for (const auto& other : *nodes_)
        if (other != node && other->get_mode() != NodeMode::none) other->set_mode(NodeMode::none);
    // The node was added last and the sort is stable, so it lands behind the existing nodes of
    // equal z-index in the list and the others keep their order.
    std::stable_sort(nodes_->begin(), nodes_->end(),
                     [](const NodePtr& a, const NodePtr& b) { return a->get_zindex() < b->get_zindex(); });
    Helpers::StyleHelper::update_cursor_with_standard(canvas_, "default");
    canvas_->queue_draw();
    content_changed();
}

void Diagram::delete_node_focused() { delete_nodes(NodeKind::unknown); }

// The kind `unknown` picks nodes by focus; any other kind takes every node of that kind, focused
// or not.
void Diagram::delete_nodes(NodeKind kind) {
    auto schema = dataset_->append("default");
    const auto forget = [](auto& list, const auto& meta) {
        if (list && meta) std::erase(*list, meta);
    };
    bool any = false;
    // Walking backwards, an erase at i shifts only entries already visited. The test before the
    // decrement also ends the loop properly for an unsigned index and an empty list.
    for (std::size_t i = nodes_->size(); i-- > 0;) {
        // A copy, not a reference: the erase below removes the list's own pointer, and the node is
        // still needed for detach_canvas().
        const NodePtr node = (*nodes_)[i];
        const bool doomed = kind == NodeKind::unknown ? node->is_focused() : node->get_kind() == kind;
        if (!doomed) continue;
        if (auto* table = dynamic_cast<Table*>(node.get())) forget(schema->get_tables(), table->get_meta());
        if (auto* view = dynamic_cast<View*>(node.get())) forget(schema->get_views(), view->get_meta());
        nodes_->erase(nodes_->begin() + std::ptrdiff_t(i));
        // The clipboard may still hold it after this diagram is gone.
        node->detach_canvas();
        any = true;
    }
    canvas_->queue_draw();
    if (any) content_changed();
}

// Once a group is set, it alone is asked: a name it lacks is ignored and does not go on to the
// main window's groups.
void Diagram::update_action(const std::string& name, bool enabled) {
    if (canvas_actions_) {
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(canvas_actions_->lookup_action(name)))
            action->set_enabled(enabled);
        return;
    }
    Helpers::ActionHelper::update_action("canvas", name, enabled);
}

// With Control held the current node stays as it is, though button 3 still opens the menu.
// current_ is set before the signal, so a listener asking for the current node gets the new one.
void Diagram::menu_press(unsigned button, double x, double y, Gdk::ModifierType state) {
    const NodePtr node = canvas_->get_node_at_pointer(x, y);
    if ((state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType::CONTROL_MASK && node != current_) {
        current_ = node;
        signal_node_changed_.emit(node);
    }
    if (button == GDK_BUTTON_SECONDARY) show_menu(node, x, y);
}

void Diagram::show_menu(const NodePtr& node, double x, double y) {
    if (node) {
        popover_->set_menu_model(node_menu_);
        // Only lines have the "point" action; it is set at each opening because the same action
        // serves every node.
        update_action("point", dynamic_cast<Line*>(node.get()) != nullptr);
    } else {
        popover_->set_menu_model(canvas_menu_);
    }
    // Asked at each opening, as the clipboard may have changed since the last one.
    update_action("paste", ModelClipboard::node_pasteable());
    // The popover lives in the box: the point is taken there from the canvas's own coordinates,
    // so it is right however far the sheet is scrolled.
    double bx = x, by = y;
    canvas_->translate_coordinates(*this, x, y, bx, by);
    popover_->set_pointing_to(Gdk::Rectangle(int(bx), int(by), 0, 0));
    popover_->popup();
}

void Diagram::next_slot(double& x, double& y) const {
    int width_request = 0, height_request = 0;
    canvas_->get_size_request(width_request, height_request);
    next_slot(x, y, width_request);
}

// Takes the place right of the rightmost node, level with the lowest top, or starts a new row when
// fewer than 200 pixels would remain. A single node at left 100, top 60, width 200 gives right =
// 350: a width request of 1000 yields (350, 60), one of 500 yields (50, 340).
void Diagram::next_slot(double& x, double& y, int width_request) const {
    double right = 50, top = 50;
    for (const auto& node : *nodes_) {
        right = std::max(right, node->get_left() + node->get_width() + 50);
        top = std::max(top, node->get_top());
    }
    if (right + 200 > width_request) {
        x = 50;
        y = top + 280;
    } else {
        x = right;
        y = top;
    }
}

namespace {

// A main-loop turn of an import makes nodes for this long (at least one), then lets frames and
// input through.
constexpr std::chrono::milliseconds import_slice_time{8};

} // namespace

void Diagram::import_from_model(const std::shared_ptr<Meta::MetaDatabase>& database, std::function<void()> done) {
    // Nothing to place, yet the caller still gets its `done`, on a later main-loop turn as with a
    // real import.
    if (!database || !database->get_schemas()) {
        if (done)
            Verdane::Async::post_to_main([alive = alive_token(), done = std::move(done)] {
                if (!alive.expired()) done();
            });
        return;
    }
    Import job;
    job.database = database;
    job.done = std::move(done);
    imports_.push_back(std::move(job));
    // One idle source serves the whole queue. An import asked for from another's `done` finds it
    // connected and is picked up by the slice already running.
    if (!import_turn_.connected())
        import_turn_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &Diagram::import_slice));
}

void Diagram::stop_imports() {
    if (imports_.empty()) return;
    // Read before the queue is cleared. Only the front import can have started, as the others wait
    // for it to finish.
    const bool placed_some = imports_.front().started;
    imports_.clear();
    import_turn_.disconnect();
    if (!placed_some) return;
    // An import sets the canvas size only when it finishes, so one stopped midway may have nodes
    // beyond the present edge.
    grow_canvas();
    canvas_->queue_draw();
    content_changed();
}

// Moves the import along its row and widens the area to fit. A node 200 wide at x = 50 moves x to
// 300 and asks for a width of 550, which leaves room for another like it.
void Diagram::place_imported(Import& job, const NodePtr& node) {
    node->initialize(canvas_->host(), job.x, job.y);
    nodes_->push_back(node);
    job.x += node->get_width() + 50;
    job.width = std::max(job.width, job.x + node->get_width() + 50);
    job.height = std::max(job.height, job.y + node->get_height() + 50);
}

// Walks on from where the import stood until it is done (true) or the slice's time is up.
bool Diagram::import_some(Import& job, std::chrono::steady_clock::time_point deadline) {
    // Done on the first turn, not when queued, so the first slot and the canvas size take in what
    // earlier imports placed.
    if (!job.started) {
        job.started = true;
        int width_request = 0, height_request = 0;
        canvas_->get_size_request(width_request, height_request);
        job.width_request = width_request;
        // Starting from the present request means the import can only enlarge the area.
        job.width = width_request;
        job.height = height_request;
        next_slot(job.x, job.y, job.width_request);
    }
    const auto& schemas = *job.database->get_schemas();
    const auto make = [&](auto node, const auto& schema, const auto& meta) {
        node->set_name(meta->get_name());
        node->set_schema(schema->get_name());
        node->set_meta(meta);
        place_imported(job, node);
        // Counted before the caller checks the time, so the next turn goes on with the following
        // item.
        ++job.item;
    };
    // The position lives in the job (schema, step, item), so returning false at any point lets the
    // next turn resume here.
    while (job.schema < schemas.size()) {
        const auto& schema = schemas[job.schema];
        if (!schema) {
            ++job.schema;
            continue;
        }
        switch (job.step) {
        // A step of its own, so a schema whose tables take several turns joins the dataset once.
        case Import::Step::join:
            if (auto& joined = dataset_->get_schemas()) joined->push_back(schema);
            job.step = Import::Step::tables;
            job.item = 0;
            break;
        case Import::Step::tables:
            // A missing list counts as an empty one and moves straight on to the views.
            if (const auto& tables = schema->get_tables(); tables && job.item < tables->size()) {
                make(std::make_shared<Table>(), schema, (*tables)[job.item]);
                if (std::chrono::steady_clock::now() >= deadline) return false;
            } else {
                // Views begin at a fresh slot, worked out from all nodes now on the canvas.
                next_slot(job.x, job.y, job.width_request);
                job.step = Import::Step::views;
                job.item = 0;
            }
            break;
        case Import::Step::views:
            if (const auto& views = schema->get_views(); views && job.item < views->size()) {
                make(std::make_shared<View>(), schema, (*views)[job.item]);
                if (std::chrono::steady_clock::now() >= deadline) return false;
            } else {
                // No new slot is taken here: the next schema's tables carry on in the row of this
                // one's views.
                ++job.schema;
                job.step = Import::Step::join;
            }
            break;
        }
    }
    return true;
}

// Returning true keeps the idle source for another turn; false removes it.
bool Diagram::import_slice() {
    const auto deadline = std::chrono::steady_clock::now() + import_slice_time;
    // Held locally because `done` may destroy the diagram, after which no member can be touched.
    std::weak_ptr<int> alive = alive_;
    while (!imports_.empty()) {
        Import& job = imports_.front();
        // Imports append to the list, so nodes from this index on are the ones made in this turn.
        const std::size_t before = nodes_->size();
        bool finished = false;
        try {
            finished = import_some(job, deadline);
        } catch (...) {
            // What the failed import placed stays; the ones behind it still run, on a turn of their
            // own (this one ends with the throw).
            imports_.pop_front();
            if (!imports_.empty())
                import_turn_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &Diagram::import_slice));
            canvas_->queue_draw();
            content_changed();
            throw;
        }
        if (!finished) {
            // A frame costs the whole visible sheet: drawn only when a node just made shows there.
            const Rect shown = canvas_->visible_area();
            for (std::size_t i = before; i < nodes_->size(); ++i)
                if ((*nodes_)[i]->get_ink_bounds().intersects(shown)) {
                    canvas_->queue_draw();
                    break;
                }
            return true;
        }
        if (!job.database->get_schemas()->empty()) canvas_->set_size_request(int(job.width), int(job.height));
        canvas_->queue_draw();
        // Taken out first, since pop_front() destroys the job and leaves the reference to it
        // dangling.
        auto done = std::move(job.done);
        imports_.pop_front();
        // Comes after the job has left the queue, so listeners see is_importing() false once the
        // last import is done.
        content_changed();
        if (done) done();
        if (alive.expired()) return false;
        // With time left, the loop starts the next import in the same turn; otherwise the source
        // stays only if one is waiting.
        if (std::chrono::steady_clock::now() >= deadline) return !imports_.empty();
    }
    return false;
}

void Diagram::save_to_model(const std::shared_ptr<Meta::MetaDatabase>&) {}

} // namespace Tavrin::Model
