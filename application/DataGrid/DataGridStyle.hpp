#pragma once

#include <gtkmm/cssprovider.h>

#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {
class DataGridSetting;
class IUserSetting;
}

namespace Tavrin::DataGrid {

// The one style sheet of grid cells for the whole display, from the data-grid preferences
// (colours and font); rebuilt whenever the preferences change.
class DataGridStyle {
public:
    // The process-wide instance.
    static DataGridStyle& get_default();
    DataGridStyle() = default;
    ~DataGridStyle();

    // Binds to the preferences once (later calls keep the first binding) and applies them.
    void initialize(const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& settings);
    // Builds the sheet from a data-grid section and installs it in place of the previous one.
    void apply(const Verdane::Contracts::Setting::DataGridSetting& section);

    // The sheet a section gives (without installing it).
    static std::string build_css(const Verdane::Contracts::Setting::DataGridSetting& section);

    // The CSS colour of a stored preference: its own, or the theme's expression.
    static std::string css_color(const std::string& property, const std::string& value);
    const Glib::RefPtr<Gtk::CssProvider>& get_provider() const { return provider_; }

private:
    std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> settings_;
    Glib::RefPtr<Gtk::CssProvider> provider_;
    sigc::connection changed_;
};

} // namespace Tavrin::DataGrid
