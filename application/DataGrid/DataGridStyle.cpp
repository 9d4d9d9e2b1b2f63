/*
 * Turns the data-grid preferences into a CSS sheet of datagrid-* classes and puts it on the
 * default display. initialize keeps the settings object and listens to its change signal; the
 * first binding and later changes both end in apply, which has build_css write the sheet and then
 * swaps the provider. css_color decides, colour by colour, between a stored value and an
 * expression that names a theme colour.
 */
#include "application/DataGrid/DataGridStyle.hpp"

#include "application/Helpers/StyleHelper.hpp"
#include "core/Contracts/Setting/DataGridSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"

#include <gdkmm/display.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>

namespace Tavrin::DataGrid {

using Verdane::Contracts::Setting::DataGridSetting;

namespace {

// Fills a printf format of string fields. A format may use fewer fields than the five on offer,
// since printf ignores surplus arguments; it must not use more.
std::string block(const char* format, const std::string& a, const std::string& b = {}, const std::string& c = {},
                  const std::string& d = {}, const std::string& e = {}) {
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
    // The measured length leaves out the terminator that snprintf writes, so one byte is added
    // here and cut off again below.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace

DataGridStyle& DataGridStyle::get_default() {
    static DataGridStyle* style = new DataGridStyle(); // lives for the process
    return *style;
}

DataGridStyle::~DataGridStyle() { changed_.disconnect(); }

// A colour that does not follow the theme passes through unchanged. A theme colour named x gives
// "@x" when opaque and "alpha(@x, 0.50)" at an alpha of 0.5.
std::string DataGridStyle::css_color(const std::string& property, const std::string& value) {
    if (!DataGridSetting::follows_theme(value)) return value;
    const auto theme = DataGridSetting::theme_color(property);
    if (theme.alpha >= 1.0) return std::string("@") + theme.name;
    char alpha[16];
    // CSS needs a dot as the decimal sign. Plain printf would write a comma in some locales, and
    // the sheet would not parse.
    g_ascii_formatd(alpha, sizeof alpha, "%.2f", theme.alpha);
    return std::string("alpha(@") + theme.name + ", " + alpha + ")";
}

std::string DataGridStyle::build_css(const DataGridSetting& s) {
    // Missing parts of the font take the grid's defaults: monospace, 10 pt, normal weight.
    const std::string font =
        Helpers::StyleHelper::font_css(s.get_font_with_size(), {"monospace", 10, "normal"}, "\r\n  ");
    std::string css;
    css += block("\r\n.datagrid-current {\r\n  background-color: %s;\r\n}\r\n",
                 css_color("color-current", s.get_color_current()));
    const char* background = "\r\n.datagrid-%s {\r\n  background-color: %s;\r\n}\r\n";
    css += block(background, "light", s.get_color_bg_light());
    css += block(background, "dark", s.get_color_bg_dark());
    css += block(background, "dirty", s.get_color_bg_dirty());
    const char* text = "\r\n.datagrid-%s {\r\n  color: %s;\r\n  %s\r\n}\r\n";
    const std::pair<const char*, std::string> classes[] = {
        {"binary", css_color("color-binary", s.get_color_binary())},
        {"compute", css_color("color-compute", s.get_color_compute())},
        {"datetime", css_color("color-datetime", s.get_color_datetime())},
        {"float", css_color("color-float", s.get_color_float())},
        {"integer", css_color("color-integer", s.get_color_integer())},
        {"spatial", css_color("color-spatial", s.get_color_spatial())},
        {"string", css_color("color-text", s.get_color_text())},
        {"dbnull", css_color("color-dbnull", s.get_color_dbnull())},
        {"others", css_color("color-others", s.get_color_others())},
    };
    for (const auto& [name, colour] : classes) css += block(text, name, colour, font);
    return css;
}

void DataGridStyle::initialize(const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& settings) {
    if (!settings) {
        g_critical("DataGridStyle::initialize: no preferences");
        return;
    }
    // A second binding would connect a second handler, and changes of either object would then
    // fight over one sheet.
    if (settings_) return;
    settings_ = settings;
    changed_ = settings_->signal_changed().connect([this] {
        if (settings_->get_datagrid()) apply(*settings_->get_datagrid());
    });
    if (settings_->get_datagrid()) apply(*settings_->get_datagrid());
}

void DataGridStyle::apply(const DataGridSetting& section) {
    auto display = Gdk::Display::get_default();
    // The old provider has to leave the display first, or its rules would stay in force beside the
    // new ones.
    if (provider_ && display) Gtk::StyleContext::remove_provider_for_display(display, provider_);
    provider_ = Gtk::CssProvider::create();
    provider_->load_from_data(build_css(section));
    if (display) Gtk::StyleContext::add_provider_for_display(display, provider_, 600);
}

} // namespace Tavrin::DataGrid
