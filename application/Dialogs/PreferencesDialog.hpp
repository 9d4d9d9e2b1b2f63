#pragma once

#include "Providers/Contract/PropertyObject.hpp"
#include "application/Dialogs/SelfDeleting.hpp"

#include <glibmm/main.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _AdwActionRow AdwActionRow;
typedef struct _AdwPreferencesWindow AdwPreferencesWindow;
typedef struct _AdwStyleManager AdwStyleManager;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkCheckButton GtkCheckButton;

namespace Gtk { class Entry; class FileChooserNative; }
namespace Tavrin::Contracts::Ide { class IApplication; }
namespace Tavrin::Verdane::Contracts::Setting { class IUserSetting; }
namespace Tavrin::Helpers { struct PropertyTarget; }

namespace Tavrin::Dialogs {

// The preferences window: seven pages whose rows are bound both ways to the preferences store, so
// a change is in the store at once. Theme, title bar, editor options, style scheme and the main
// log's level and slice size apply at once; the grid style follows the store's "changed", which
// the window emits when it closes after a change. Text the store would not take (a proxy port,
// host, title-bar style or external editor that cannot work) is refused with a message on its
// row and the preference keeps its last good value. The window writes no file: the shut-down
// save does. It deletes itself once closed: callers create and present it and keep no pointer.
class PreferencesDialog : public Gtk::Window {
public:
    // 0 while building, 1 once built, 2 after the user changed something.
    enum class State { Building, Built, Changed };

    // Builds the window from "/app/ui/Dialogs/preference.ui" and binds every row; not yet shown.
    // The application gives the preferences store, the toolkit application that holds the accelerators, the
    // action groups of the shortcut page and the main window (its title bar; the window is placed
    // over it); it must outlive the window. Null, with a critical log, without preferences.
    static PreferencesDialog* create(Contracts::Ide::IApplication& context);
    PreferencesDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                      Contracts::Ide::IApplication& context);
    ~PreferencesDialog() override;

    // One row of the shortcut page: the action's full name and its accelerator ("" for none).
    GtkWidget* build_shortcut_row(const std::string& full_action, const std::string& accelerator);
    // Opens the picture chooser; the chosen file becomes the title-bar background declaration.
    void make_titlebar_css_with_image();

    // The title-bar background declaration for a picture file.
    static std::string titlebar_css_with_image(const std::string& path);
    // What a refused text of a checked row is told (none: accepted).
    static std::optional<std::string> check_proxy_host(const std::string& text);
    static std::optional<std::string> check_proxy_port(const std::string& text);
    // An empty AI service address turns the service off; any other must be one the client may use.
    static std::optional<std::string> check_ai_base_address(const std::string& text);
    // Model identifiers separated by commas or white space, in order.
    static std::vector<std::string> model_list(const std::string& text);
    static std::optional<std::string> check_external_editor(const std::string& text);
    static std::optional<std::string> check_titlebar_background(const std::string& text);
    // The main log's slice size for the preference in MiB (32-bit arithmetic; 0 gives 1 MiB).
    static std::uint32_t log_slice_size(unsigned file_size_max);

    AdwPreferencesWindow* get_window() const;
    State get_state() const { return state_; }
    // Toasts shown so far, oldest first.
    const std::vector<std::string>& get_toasts() const { return toasts_; }
    // Whether the style-scheme and shortcut lists have been built (once each, on first view).
    bool get_schemes_built() const { return schemes_built_; }
    bool get_shortcuts_built() const { return shortcuts_built_; }
    // The shortcut rows in page order (the sample row first, once built).
    const std::vector<GtkWidget*>& get_shortcut_rows() const { return shortcut_rows_; }
    // The message a row shows for refused text ("" when none); by the id of its widget.
    std::string get_refusal(const std::string& widget_id) const;
    // A widget of the template by id (borrowed).
    GtkWidget* get_widget(const std::string& id) const;

private:
    // How a row's widget and its preference are copied into each other.
    struct Binding {
        PreferencesDialog* owner = nullptr;
        PropertyObject* section = nullptr;
        std::string property;
        GObject* widget = nullptr;
        std::string widget_property;
        AdwActionRow* row = nullptr;
        std::string subtitle; // the row's own subtitle, shown again once a refusal is mended
        std::function<void(const PropertyValue&)> to_widget;
        // The value to store, none to leave the store as it is, or the reason the text is refused.
        struct Outcome {
            std::optional<PropertyValue> value;
            std::optional<std::string> refusal;
        };
        std::function<Outcome(const PropertyValue& current)> to_store;
        std::function<void()> after_change; // runs after the user changed the preference
        bool updating = false;              // the widget is being set from the store
        bool writing = false;               // the store is being set from the widget
        std::string refusal;
        gulong handler = 0;
    };

    void bind_rows(const Glib::RefPtr<Gtk::Builder>& builder);
    Binding& bind(PropertyObject& section, const std::string& property, const std::string& widget_id,
                  const std::string& widget_property);
    void bind_switch(PropertyObject& section, const std::string& property, const std::string& id);
    void bind_spin(PropertyObject& section, const std::string& property, const std::string& id);
    void bind_font(PropertyObject& section, const std::string& property, const std::string& id);
    void bind_color(PropertyObject& section, const std::string& property, const std::string& id);
    // A combo row over `values` (the preference for each item in order); `index_of` tells which
    // item shows a stored value. A stored value the items do not hold shows as `index_of` says
    // and stays until the user picks an item.
    void bind_combo(PropertyObject& section, const std::string& property, const std::string& id,
                    std::vector<PropertyValue> values, std::function<unsigned(const PropertyValue&)> index_of);
    // An entry; `check` refuses text, `convert` turns accepted text into the stored value.
    void bind_entry(PropertyObject& section, const std::string& property, const std::string& id,
                    std::function<std::optional<std::string>(const std::string&)> check = nullptr,
                    std::function<PropertyValue(const std::string&)> convert = nullptr,
                    std::function<std::string(const PropertyValue&)> show = nullptr);
    // Copies the store into the widget and follows the widget from then on.
    void listen(Binding& binding);
    void push(Binding& binding);
    void pull(Binding& binding);
    void show_refusal(Binding& binding, const std::string& refusal);

    void changed();
    void editor_changed();
    void restart_toast();
    void apply_logging();
    // Where a chooser writes the title-bar background: the entry, as the declaration made of the choice.
    Helpers::PropertyTarget background_target(std::function<std::string(const std::string&)> declaration);
    void choose_background_color();
    void choose_external_editor();
    void toggle_password();
    void page_shown();
    void build_style_schemes();
    void add_style_scheme_row(const std::string& scheme_id, GtkCheckButton*& first);
    void build_shortcuts();
    void listen_keys(GtkWidget* row);
    bool shortcut_key_pressed(GtkWidget* row, guint keyval, guint state);
    // Whether any action of the application holds the accelerator.
    bool accelerator_taken(const std::string& accel) const;
    void closing();

    Contracts::Ide::IApplication& context_;
    std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> setting_;
    State state_ = State::Building;
    std::vector<std::unique_ptr<Binding>> bindings_;
    std::vector<std::string> toasts_;
    std::vector<GtkWidget*> shortcut_rows_;
    std::set<std::string> shown_pages_;
    bool schemes_started_ = false, schemes_built_ = false;
    bool shortcuts_started_ = false, shortcuts_built_ = false;
    GtkWidget* group_style_schema_ = nullptr;
    GtkWidget* page_shortcut_ = nullptr;
    GtkWidget* group_shortcut_guide_ = nullptr;
    std::vector<std::pair<std::string, GtkWidget*>> widgets_; // the template's, by id
    std::vector<sigc::connection> connections_;
    Glib::RefPtr<Gtk::FileChooserNative> editor_chooser_;
    std::vector<sigc::connection> timers_;
    // Adds the shortcut rows while the page fills; 0 once it is full.
    guint shortcut_tick_ = 0;
    SelfDeleting deleting_{*this, [this] { closing(); }};
    // The display's style manager, which loads the light or dark style sheet before it tells.
    AdwStyleManager* style_manager_ = nullptr;
};

} // namespace Tavrin::Dialogs
