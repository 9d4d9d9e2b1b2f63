#include "core/Contracts/Setting/EditorSetting.hpp"

namespace Tavrin::Verdane::Contracts::Setting {

EditorSetting::EditorSetting() = default;

const PropertyTable& EditorSetting::property_table() const {
    static const PropertyTable table{
        property("highlight-syntax", &EditorSetting::get_highlight_syntax, &EditorSetting::set_highlight_syntax),
        property("highlight-matching-brackets", &EditorSetting::get_highlight_matching_brackets, &EditorSetting::set_highlight_matching_brackets),
        property("highlight-current-line", &EditorSetting::get_highlight_current_line, &EditorSetting::set_highlight_current_line),
        property("autocompletion", &EditorSetting::get_autocompletion, &EditorSetting::set_autocompletion),
        property("code-fold", &EditorSetting::get_code_fold, &EditorSetting::set_code_fold),
        property("text-wrap", &EditorSetting::get_text_wrap, &EditorSetting::set_text_wrap),
        property("display-line-numbers", &EditorSetting::get_display_line_numbers, &EditorSetting::set_display_line_numbers),
        property("insert-tab-as-spaces", &EditorSetting::get_insert_tab_as_spaces, &EditorSetting::set_insert_tab_as_spaces),
        property("auto-indent", &EditorSetting::get_auto_indent, &EditorSetting::set_auto_indent),
        property("indent-width", &EditorSetting::get_indent_width, &EditorSetting::set_indent_width),
        property("tab-width", &EditorSetting::get_tab_width, &EditorSetting::set_tab_width),
        property("font-with-size", &EditorSetting::get_font_with_size, &EditorSetting::set_font_with_size),
        property("overview-map", &EditorSetting::get_overview_map, &EditorSetting::set_overview_map),
        property("style-scheme", &EditorSetting::get_style_scheme, &EditorSetting::set_style_scheme),
    };
    return table;
}

} // namespace Tavrin::Verdane::Contracts::Setting
