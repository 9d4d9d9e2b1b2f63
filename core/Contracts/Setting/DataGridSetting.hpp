#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {

// The data grid section: how edits are sent, page size, font and the CSS colours the grid
// places into its stylesheet as they stand. A text or marker colour left empty follows the theme
// (follows_theme), so it reads in light and dark styles alike.
// Stored under "datagrid" in the preferences file; setters notify only on a change.
class DataGridSetting : public PropertyObject {
public:
    static constexpr const char* section_name = "datagrid";

    DataGridSetting();
    static std::shared_ptr<DataGridSetting> create() { return std::make_shared<DataGridSetting>(); }

    const PropertyTable& property_table() const override;

    const std::string& get_submit_mode() const { return submit_mode_; }
    void set_submit_mode(const std::string& value) { update(submit_mode_, value, "submit-mode"); }
    int get_records_limit() const { return records_limit_; }
    void set_records_limit(int value) { update(records_limit_, value, "records-limit"); }
    const std::string& get_font_with_size() const { return font_with_size_; }
    void set_font_with_size(const std::string& value) { update(font_with_size_, value, "font-with-size"); }
    const std::string& get_color_bg_dark() const { return color_bg_dark_; }
    void set_color_bg_dark(const std::string& value) { update(color_bg_dark_, value, "color-bg-dark"); }
    const std::string& get_color_bg_light() const { return color_bg_light_; }
    void set_color_bg_light(const std::string& value) { update(color_bg_light_, value, "color-bg-light"); }
    const std::string& get_color_bg_dirty() const { return color_bg_dirty_; }
    void set_color_bg_dirty(const std::string& value) { update(color_bg_dirty_, value, "color-bg-dirty"); }
    const std::string& get_color_text() const { return color_text_; }
    void set_color_text(const std::string& value) { update(color_text_, value, "color-text"); }
    const std::string& get_color_integer() const { return color_integer_; }
    void set_color_integer(const std::string& value) { update(color_integer_, value, "color-integer"); }
    const std::string& get_color_float() const { return color_float_; }
    void set_color_float(const std::string& value) { update(color_float_, value, "color-float"); }
    const std::string& get_color_datetime() const { return color_datetime_; }
    void set_color_datetime(const std::string& value) { update(color_datetime_, value, "color-datetime"); }
    const std::string& get_color_binary() const { return color_binary_; }
    void set_color_binary(const std::string& value) { update(color_binary_, value, "color-binary"); }
    const std::string& get_color_spatial() const { return color_spatial_; }
    void set_color_spatial(const std::string& value) { update(color_spatial_, value, "color-spatial"); }
    const std::string& get_color_compute() const { return color_compute_; }
    void set_color_compute(const std::string& value) { update(color_compute_, value, "color-compute"); }
    const std::string& get_color_others() const { return color_others_; }
    void set_color_others(const std::string& value) { update(color_others_, value, "color-others"); }
    const std::string& get_color_dbnull() const { return color_dbnull_; }
    void set_color_dbnull(const std::string& value) { update(color_dbnull_, value, "color-dbnull"); }
    const std::string& get_color_current() const { return color_current_; }
    void set_color_current(const std::string& value) { update(color_current_, value, "color-current"); }

    // Whether a stored colour means "the theme's": empty, or the fixed black that earlier versions
    // wrote as the default of every text colour (a colour picked by the user is never written so).
    static bool follows_theme(const std::string& value) { return value.empty() || value == "rgba(0, 0, 0, 1.0)"; }

    // The theme's colour for a colour preference ("color-current", "color-text", ...) that follows
    // it: a named colour of the style sheet and its opacity. The backgrounds have fixed defaults.
    struct ThemeColor {
        const char* name;
        double alpha;
    };
    static ThemeColor theme_color(const std::string& property) {
        // The current cell is tinted, not covered: its value and the text typed there stay readable.
        if (property == "color-current") return {"accent_bg_color", 0.25};
        if (property == "color-dbnull") return {"view_fg_color", 0.5};
        return {"view_fg_color", 1.0};
    }

private:
    std::string submit_mode_ = "live";
    int records_limit_ = 1000;
    std::string font_with_size_ = "monospace 10";
    std::string color_bg_dark_ = "rgba(0, 0, 0, 0.05)";
    std::string color_bg_light_ = "rgba(255, 255, 255, 0.05)";
    std::string color_bg_dirty_ = "rgba(245, 108, 108, 0.3)";
    std::string color_text_;
    std::string color_integer_;
    std::string color_float_;
    std::string color_datetime_;
    std::string color_binary_;
    std::string color_spatial_;
    std::string color_compute_;
    std::string color_others_;
    std::string color_dbnull_;
    std::string color_current_;
};

} // namespace Tavrin::Verdane::Contracts::Setting
