/*
 * Keeps the registry of action groups and carries their keyboard shortcuts between a JSON file, a
 * built-in seed resource and the GTK application. load_shortcut() creates a missing file from the
 * seed, reads it, adds the seed's groups it lacks and applies the result; save_shortcut() goes the
 * other way and asks the application for the accelerators of the registered groups. read_ carries
 * the file's content from load to save, so a save without a successful load starts from an empty
 * object. Applying works on names alone, but saving covers just the groups registered by then.
 */
#include "application/Actions/ActionManager.hpp"

#include "application/Actions/AccountActions.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/Actions/ApplicationActions.hpp"
#include "application/Actions/DataGridActions.hpp"
#include "application/Actions/DesignerActions.hpp"
#include "application/Actions/ExplorerActions.hpp"
#include "application/Actions/HomeViewActions.hpp"
#include "application/Actions/ModelActions.hpp"
#include "application/Actions/QueryActions.hpp"
#include "application/Actions/RepositoryActions.hpp"
#include "application/Actions/RoutineActions.hpp"
#include "application/Actions/SearchActions.hpp"
#include "application/Actions/SnippetActions.hpp"
#include "application/Actions/SqlViewActions.hpp"
#include "application/Actions/StarterActions.hpp"
#include "application/Actions/TableActions.hpp"
#include "application/Actions/ToolActions.hpp"
#include "application/Actions/WorkbenchActions.hpp"
#include "application/Actions/WorkspaceActions.hpp"
#include "application/Contracts/Ide/IApplication.hpp"

#include <gio/gio.h>
#include <glibmm/miscutils.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

namespace Tavrin::Actions {

using nlohmann::ordered_json;
using Verdane::Supports::Setting::JsonFile;

namespace {

// The backward search stops at first, so a text of blanks alone gives an empty string rather than
// crossed iterators.
std::string stripped(const std::string& text) {
    const auto is_space = [](char c) { return g_ascii_isspace(c); };
    auto first = std::find_if_not(text.begin(), text.end(), is_space);
    auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), is_space).base();
    return std::string(first, last);
}

// A single string stands for a list of one; other values (objects, null, numbers) for none.
std::vector<std::string> accelerators_of(const ordered_json& value) {
    // Blank strings are dropped and the order is kept, since GTK treats the first accelerator of
    // an action as the primary one, which menus may show.
    std::vector<std::string> out;
    const auto take = [&out](const ordered_json& item) {
        if (!item.is_string()) return;
        std::string accel = stripped(item.get<std::string>());
        if (!accel.empty()) out.push_back(std::move(accel));
    };
    if (value.is_array()) {
        for (const auto& item : value) take(item);
    } else {
        take(value);
    }
    return out;
}

// Only asks whether GLib can parse the name; the parsed parts are freed at once. On failure both
// pointers are still null, which g_free() and the test on target allow for.
bool is_action_name(const std::string& detailed) {
    gchar* name = nullptr;
    GVariant* target = nullptr;
    const bool ok = g_action_parse_detailed_name(detailed.c_str(), &name, &target, nullptr);
    g_free(name);
    if (target) g_variant_unref(target);
    return ok;
}

bool is_object(const ordered_json& root) { return root.is_object(); }

// One spelling per key combination ("<Ctrl>w" and "<Control>w" are the same key); empty when the
// text is no accelerator.
std::string canonical(const std::string& accel) {
    // Parsing and naming again gives GTK's own spelling, so two texts for one key compare equal as
    // strings.
    guint key = 0;
    GdkModifierType mods{};
    if (!gtk_accelerator_parse(accel.c_str(), &key, &mods)) return {};
    gchar* name = gtk_accelerator_name(key, mods);
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

// Returns the seed's root object, or a null value when the resource is missing, is not valid JSON
// or has another kind of root. Callers test is_object() before using it.
ordered_json read_seed() {
    GError* error = nullptr;
    GBytes* bytes = g_resources_lookup_data(ActionManager::seed_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    if (!bytes) {
        g_critical("failed to handle shortcut data: %s", error->message);
        g_error_free(error);
        return {};
    }
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // With exceptions turned off, bad JSON gives a discarded value, which the is_object() test
    // below also rejects. The parsed value holds copies, so the bytes can be released right after.
    ordered_json seed = ordered_json::parse(data, data + size, nullptr, false);
    g_bytes_unref(bytes);
    return seed.is_object() ? seed : ordered_json();
}

// The user's file with the seed's groups it does not have: a file written by a version that knew
// fewer groups must not cost the user the defaults of the newer ones. A default key the file gives
// to another action stays that action's.
ordered_json with_seed_groups(const ordered_json& file, const ordered_json& seed) {
    ordered_json out = file;
    if (!seed.is_object()) return out;
    // The keys the file already uses, in canonical spelling. If the file has "<Ctrl>w" on some
    // action, a seed group being added loses its "<Control>w".
    std::set<std::string> taken;
    for (const auto& group : file)
        if (group.is_object())
            for (const auto& action : group)
                for (const auto& accel : accelerators_of(action))
                    if (auto key = canonical(accel); !key.empty()) taken.insert(key);
    for (auto group = seed.begin(); group != seed.end(); ++group) {
        // A group the file has is left alone even if it lacks some of the seed's actions; defaults
        // are added by whole groups.
        if (file.contains(group.key()) || !group->is_object()) continue;
        // An ordered_json object stores its members in a vector, so this reference lasts only
        // until the next key is inserted into out; it is taken anew for each group.
        ordered_json& added = out[group.key()] = ordered_json::object();
        for (auto action = group->begin(); action != group->end(); ++action) {
            ordered_json accels = ordered_json::array();
            for (const auto& accel : accelerators_of(action.value()))
                if (!taken.count(canonical(accel))) accels.push_back(accel);
            // An action that lost all its default keys is still added, with an empty list. A seed
            // accelerator that cannot be parsed has an empty canonical form, which taken never
            // holds, so it passes through to the warning in apply_shortcuts().
            added[action.key()] = std::move(accels);
        }
    }
    return out;
}

} // namespace

ActionManager::ActionManager(Gtk::Application* application, Contracts::Ide::IApplication* app,
                             Contracts::Ide::IWorkbench* workbench, std::string shortcut_file)
    : application_(application), app_(app), workbench_(workbench), shortcut_file_(std::move(shortcut_file)) {
    file_.set_filename(shortcut_file_);
}

ActionManager::~ActionManager() = default;

// The returned pointer is borrowed: no reference is added, and the group keeps ownership. Null for
// an unknown name or a group without an action group.
GSimpleActionGroup* ActionManager::find_action_group(const std::string& name) const {
    ActionsBase* group = lookup(name);
    return group && group->get_group() ? group->get_group()->gobj() : nullptr;
}

std::vector<Contracts::Ide::ActionGroupInfo> ActionManager::get_action_groups() const {
    std::vector<Contracts::Ide::ActionGroupInfo> out;
    out.reserve(groups_.size());
    for (const auto& group : groups_)
        out.push_back({group->get_name(), group->get_title(), group->get_description(), group->get_action_names()});
    return out;
}

// Names are unique and the first registration wins; a second group of the same name is logged and
// dropped. The name must therefore be set before this call, as the group constructors do.
void ActionManager::register_group(const std::shared_ptr<ActionsBase>& group) {
    if (!group) return;
    if (lookup(group->get_name())) {
        g_warning("Action group exist: %s\n\t%s, %s", group->get_name().c_str(), group->get_title().c_str(),
                  group->get_description().c_str());
        return;
    }
    // Initialized before it is listed, so lookup() cannot find a group that is not set up yet.
    group->initialize(this);
    groups_.push_back(group);
}

void ActionManager::register_builtin() {
    // The fixed order of the built-in groups; each group joins here once it exists.
    register_group(std::make_shared<ApplicationActions>());
    register_group(std::make_shared<CanvasActions>());
    register_group(std::make_shared<ContentActions>());
    register_group(std::make_shared<DatabaseActions>());
    register_group(std::make_shared<DataGridActions>());
    register_group(std::make_shared<DiagramActions>());
    register_group(std::make_shared<ExplorerActions>());
    register_group(std::make_shared<HomeViewActions>());
    register_group(std::make_shared<HistoryActions>());
    register_group(std::make_shared<IndexActions>());
    register_group(std::make_shared<QueryActions>());
    register_group(std::make_shared<RepositoryActions>());
    register_group(std::make_shared<RoleActions>());
    register_group(std::make_shared<RoutineActions>());
    register_group(std::make_shared<SchemaActions>());
    register_group(std::make_shared<SearchActions>());
    register_group(std::make_shared<SnippetActions>());
    register_group(std::make_shared<SqlViewActions>());
    register_group(std::make_shared<StarterActions>());
    register_group(std::make_shared<TableActions>());
    register_group(std::make_shared<ToolActions>());
    register_group(std::make_shared<TriggerActions>());
    register_group(std::make_shared<UserActions>());
    register_group(std::make_shared<WorkbenchActions>());
    register_group(std::make_shared<WorkspaceActions>());
}

// A copy of the list that shares ownership, so the caller may keep it while further groups are
// registered.
std::vector<std::shared_ptr<ActionsBase>> ActionManager::groups() const { return groups_; }

// The pointer is borrowed from the registry; null when no group has the name.
ActionsBase* ActionManager::lookup(const std::string& name) const {
    for (const auto& group : groups_)
        if (group->get_name() == name) return group.get();
    return nullptr;
}

void ActionManager::seed_shortcut_file() {
    // Copied line by line, so the user's file keeps the seed's layout; what was copied before a
    // failure stays.
    GError* error = nullptr;
    // One error variable serves all steps: each step runs only if the one before succeeded, so it
    // never receives an error that is already set.
    GInputStream* in = g_resources_open_stream(seed_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    GFileOutputStream* out = nullptr;
    if (in) {
        GFile* file = g_file_new_for_path(shortcut_file_.c_str());
        // Private, and never over a file that appeared meanwhile.
        out = g_file_create(file, G_FILE_CREATE_PRIVATE, nullptr, &error);
        g_object_unref(file);
    }
    GDataInputStream* lines = nullptr;
    if (out) {
        lines = g_data_input_stream_new(in);
        // Releasing the line reader must not close the resource stream below it, because that
        // stream is closed separately at the end and its failure reported.
        g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines), FALSE);
        // Accepts LF, CR and CRLF. The line comes without its ending and is written with "\n", so
        // the copy ends in a newline even if the seed does not.
        g_data_input_stream_set_newline_type(lines, G_DATA_STREAM_NEWLINE_TYPE_ANY);
        for (;;) {
            gsize length = 0;
            char* line = g_data_input_stream_read_line(lines, &length, nullptr, &error);
            if (!line) break; // the end, or an error
            const bool ok = g_output_stream_write_all(G_OUTPUT_STREAM(out), line, length, nullptr, nullptr, &error) &&
                            g_output_stream_write_all(G_OUTPUT_STREAM(out), "\n", 1, nullptr, nullptr, &error);
            g_free(line);
            if (!ok) break;
        }
    }
    if (error) {
        // I/O errors are reported as trouble with the file, other domains, such as a failed
        // resource lookup, as trouble with the seed data.
        if (error->domain == G_IO_ERROR)
            g_critical("failed to handle shortcut file: %s", error->message);
        else
            g_critical("failed to handle shortcut data: %s", error->message);
        g_clear_error(&error);
    }
    // Closes explicitly so that a late failure, such as a flush at close, is logged, then drops
    // the reference. A stream that was never opened is null and skipped.
    const auto close = [](GObject* stream, gboolean (*close_fn)(GObject*, GCancellable*, GError**)) {
        if (!stream) return;
        GError* close_error = nullptr;
        if (!close_fn(stream, nullptr, &close_error)) {
            g_critical("close resource stream failed: %s", close_error->message);
            g_error_free(close_error);
        }
        g_object_unref(stream);
    };
    // Released before the streams are closed, since it still refers to the input stream.
    if (lines) g_object_unref(lines);
    close(G_OBJECT(in), [](GObject* s, GCancellable* c, GError** e) { return g_input_stream_close(G_INPUT_STREAM(s), c, e); });
    close(G_OBJECT(out), [](GObject* s, GCancellable* c, GError** e) { return g_output_stream_close(G_OUTPUT_STREAM(s), c, e); });
}

// Expects an object of groups, each an object from action name to accelerators; a group of another
// kind is skipped. An entry "save" in the group "role" applies to "role.save", whether or not such
// a group is registered.
void ActionManager::apply_shortcuts(const ordered_json& root) {
    if (!application_) return;
    for (auto group = root.begin(); group != root.end(); ++group) {
        if (!group->is_object()) continue;
        for (auto action = group->begin(); action != group->end(); ++action) {
            const std::string detailed = group.key() + "." + action.key();
            if (!is_action_name(detailed)) {
                g_warning("Skipped the shortcuts of \"%s\": not an action name", detailed.c_str());
                continue;
            }
            std::vector<Glib::ustring> accels;
            for (const auto& accel : accelerators_of(action.value())) {
                guint key = 0;
                GdkModifierType mods{};
                // The toolkit drops the whole list for one accelerator it cannot read.
                if (gtk_accelerator_parse(accel.c_str(), &key, &mods))
                    accels.emplace_back(accel);
                else
                    g_warning("Skipped the accelerator \"%s\" of %s: it cannot be parsed", accel.c_str(),
                              detailed.c_str());
            }
            // Replaces the action's whole list, so an empty list takes away the keys it had.
            application_->set_accels_for_action(detailed, accels);
        }
    }
}

void ActionManager::apply_seed() {
    const ordered_json seed = read_seed();
    if (seed.is_object()) apply_shortcuts(seed);
}

void ActionManager::load_shortcut() {
    std::error_code ec;
    // When the existence check itself fails it also reports false, but seeding then does no harm:
    // g_file_create() refuses to replace an existing file. An empty path skips the seeding.
    if (!shortcut_file_.empty() && !std::filesystem::exists(shortcut_file_, ec)) seed_shortcut_file();

    ordered_json root;
    // Forgets the earlier load first, so that after a failed one save_shortcut() does not write
    // back stale groups.
    read_.reset();
    switch (file_.read(root)) {
    case JsonFile::Status::Read:
        if (is_object(root)) {
            // The seed's groups go into a copy that is applied, while read_ keeps the root exactly
            // as the file had it. The move must come after this call, which still reads root.
            apply_shortcuts(with_seed_groups(root, read_seed()));
            read_ = std::make_unique<ordered_json>(std::move(root));
            return;
        }
        [[fallthrough]];
    case JsonFile::Status::Empty:
        g_warning("Load and get root object failed.");
        // Reached for an empty file and for JSON whose root is not an object.
        file_.keep_on_next_write();
        break;
    case JsonFile::Status::Missing:
    case JsonFile::Status::Unreadable:
        g_warning("Failed to load shortcut file: %s", shortcut_file_.c_str());
        break;
    }
    // The user's file stays as it was (it is moved aside before the next save); the defaults
    // serve meanwhile.
    apply_seed();
}

void ActionManager::save_shortcut() {
    // Groups this version does not register are written back as they were read: a later version
    // that has them still finds the user's keys.
    ordered_json root = read_ ? *read_ : ordered_json::object();
    for (const auto& group : groups_) {
        // A registered group's entry is rebuilt from nothing, so its accelerators come from the
        // application and not from the file as read.
        ordered_json& actions = root[group->get_name()] = ordered_json::object();
        for (const auto& action : group->get_action_names()) {
            ordered_json accels = ordered_json::array();
            if (application_)
                for (const auto& accel : application_->get_accels_for_action(group->get_name() + "." + action))
                    accels.push_back(accel.raw());
            // Empty lists are written too. The group is then present in the file, so
            // with_seed_groups() does not bring back a default key the user removed.
            actions[action] = std::move(accels);
        }
    }
    // A failed write is only logged; the application's accelerators stay in force for this
    // session.
    if (!file_.write(root)) g_warning("Failed to save shortcut file: %s", shortcut_file_.c_str());
}

} // namespace Tavrin::Actions
