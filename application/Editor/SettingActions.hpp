#pragma once

#include <giomm/simpleactiongroup.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace Tavrin::Editor {

class CodeView;

// The settings of one editor as a group of stateful actions, so that every page keeps its own:
// "auto-indent" (b), "indent-style" ('tab'/'space'), "indent-width" (i; below 1 the tab width),
// "tabkey-width" (i), "word-wrap" (b), "line-ending" (i, a GtkSourceNewlineType), "language" (the
// language's id) and "encoding" (a charset). Each state follows the view, whoever changed it (the
// preferences, a file's load, an action), and signal_changed() tells once per change.
//
// Whoever shows the settings of the editor in front inserts group() under `prefix` on its
// widgets (the workspace's status bar does); menus name the actions "editor.indent-width".
class SettingActions {
public:
    static constexpr const char* prefix = "editor";

    explicit SettingActions(CodeView& view);
    ~SettingActions();
    SettingActions(const SettingActions&) = delete;
    SettingActions& operator=(const SettingActions&) = delete;

    const Glib::RefPtr<Gio::SimpleActionGroup>& group() const { return group_; }
    // Activates one of the actions, as a menu would.
    void activate(const std::string& name, const Glib::VariantBase& parameter = {});
    // The state of one of the actions (empty for an unknown name).
    Glib::VariantBase state(const std::string& name) const;
    // One of the settings changed (the state of an action, or the indentation the label shows).
    sigc::signal<void()>& signal_changed() { return signal_changed_; }

private:
    void sync();
    void set_state(const char* name, const Glib::VariantBase& state);

    CodeView& view_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
    std::vector<sigc::connection> connections_;
    sigc::signal<void()> signal_changed_;
};

} // namespace Tavrin::Editor
