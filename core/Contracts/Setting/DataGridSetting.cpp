/*
 * Builds the property table through which the data grid preferences are read and written by name.
 * An entry ties a name to a getter and a setter, so the JSON functions can copy the section
 * without knowing its class. The setters in the header pass the same names to update(), and the
 * two spellings have to stay equal.
 */
#include "core/Contracts/Setting/DataGridSetting.hpp"

namespace Tavrin::Verdane::Contracts::Setting {

DataGridSetting::DataGridSetting() = default;

const PropertyTable& DataGridSetting::property_table() const {
    // Built on the first call and shared by all instances: the entries refer to member functions,
    // not to one object's values. A property left out here is neither saved nor loaded, and the
    // order here is the order of members written into an empty JSON object.
    static const PropertyTable table{
        property("submit-mode", &DataGridSetting::get_submit_mode, &DataGridSetting::set_submit_mode),
        property("records-limit", &DataGridSetting::get_records_limit, &DataGridSetting::set_records_limit),
        property("font-with-size", &DataGridSetting::get_font_with_size, &DataGridSetting::set_font_with_size),
        property("color-bg-dark", &DataGridSetting::get_color_bg_dark, &DataGridSetting::set_color_bg_dark),
        property("color-bg-light", &DataGridSetting::get_color_bg_light, &DataGridSetting::set_color_bg_light),
        property("color-bg-dirty", &DataGridSetting::get_color_bg_dirty, &DataGridSetting::set_color_bg_dirty),
        property("color-text", &DataGridSetting::get_color_text, &DataGridSetting::set_color_text),
        property("color-integer", &DataGridSetting::get_color_integer, &DataGridSetting::set_color_integer),
        property("color-float", &DataGridSetting::get_color_float, &DataGridSetting::set_color_float),
        property("color-datetime", &DataGridSetting::get_color_datetime, &DataGridSetting::set_color_datetime),
        property("color-binary", &DataGridSetting::get_color_binary, &DataGridSetting::set_color_binary),
        property("color-spatial", &DataGridSetting::get_color_spatial, &DataGridSetting::set_color_spatial),
        property("color-compute", &DataGridSetting::get_color_compute, &DataGridSetting::set_color_compute),
        property("color-others", &DataGridSetting::get_color_others, &DataGridSetting::set_color_others),
        property("color-dbnull", &DataGridSetting::get_color_dbnull, &DataGridSetting::set_color_dbnull),
        property("color-current", &DataGridSetting::get_color_current, &DataGridSetting::set_color_current),
    };
    return table;
}

} // namespace Tavrin::Verdane::Contracts::Setting
