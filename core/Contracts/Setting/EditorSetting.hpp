/*
 * Holds the SQL editor options as typed fields that can be reached directly or by name through the
 * property table. A setter passes its field, the new value and the property name to update(),
 * which covers notice of a single property. signal_changed() stands apart from that: it tells
 * listeners once that the section as a whole should be applied again, after any number of setters
 * have run.
 */
#pragma once

#include "Providers/Contract/PropertyObject.hpp"
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {

// The SQL editor section. Nothing here emits signal_changed(): the preferences dialog does after
// changing an editor option, and every open editor re-applies the section.
// Stored under "editor" in the preferences file; setters notify only on a change.
class EditorSetting : public PropertyObject {
public:
    static constexpr const char* section_name = "editor";

    EditorSetting();
    // make_shared constructs the object from outside the class, so the default constructor has to
    // stay public.
    static std::shared_ptr<EditorSetting> create() { return std::make_shared<EditorSetting>(); }

    const PropertyTable& property_table() const override;

    bool get_highlight_syntax() const { return highlight_syntax_; }
    // The compiler does not check the name against the field, so a setter made by copying this one
    // needs both changed.
    void set_highlight_syntax(bool value) { update(highlight_syntax_, value, "highlight-syntax"); }
    bool get_highlight_matching_brackets() const { return highlight_matching_brackets_; }
    void set_highlight_matching_brackets(bool value) { update(highlight_matching_brackets_, value, "highlight-matching-brackets"); }
    bool get_highlight_current_line() const { return highlight_current_line_; }
    void set_highlight_current_line(bool value) { update(highlight_current_line_, value, "highlight-current-line"); }
    bool get_autocompletion() const { return autocompletion_; }
    void set_autocompletion(bool value) { update(autocompletion_, value, "autocompletion"); }
    bool get_code_fold() const { return code_fold_; }
    void set_code_fold(bool value) { update(code_fold_, value, "code-fold"); }
    bool get_text_wrap() const { return text_wrap_; }
    void set_text_wrap(bool value) { update(text_wrap_, value, "text-wrap"); }
    bool get_display_line_numbers() const { return display_line_numbers_; }
    void set_display_line_numbers(bool value) { update(display_line_numbers_, value, "display-line-numbers"); }
    bool get_insert_tab_as_spaces() const { return insert_tab_as_spaces_; }
    void set_insert_tab_as_spaces(bool value) { update(insert_tab_as_spaces_, value, "insert-tab-as-spaces"); }
    bool get_auto_indent() const { return auto_indent_; }
    void set_auto_indent(bool value) { update(auto_indent_, value, "auto-indent"); }
    int get_indent_width() const { return indent_width_; }
    // No range is applied in this setter. A JSON member of the wrong kind, such as "indent-width":
    // "four", arrives as 0.
    void set_indent_width(int value) { update(indent_width_, value, "indent-width"); }
    int get_tab_width() const { return tab_width_; }
    void set_tab_width(int value) { update(tab_width_, value, "tab-width"); }
    // The text is lent: the reference shows later changes and lasts as long as the section. Copy
    // it to keep an old value.
    const std::string& get_font_with_size() const { return font_with_size_; }
    void set_font_with_size(const std::string& value) { update(font_with_size_, value, "font-with-size"); }
    bool get_overview_map() const { return overview_map_; }
    void set_overview_map(bool value) { update(overview_map_, value, "overview-map"); }
    const std::string& get_style_scheme() const { return style_scheme_; }
    void set_style_scheme(const std::string& value) { update(style_scheme_, value, "style-scheme"); }

    // Returned as a non-const reference so that code outside the class can both connect to the
    // signal and emit it.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }

private:
    // These values hold until a setter runs, and loading calls setters just for members that are
    // present: a section with only "tab-width": 2 changes tab_width_ and leaves indent_width_ at
    // 4.
    bool highlight_syntax_ = true;
    bool highlight_matching_brackets_ = true;
    bool highlight_current_line_ = true;
    bool autocompletion_ = true;
    bool code_fold_ = false;
    bool text_wrap_ = true;
    bool display_line_numbers_ = true;
    bool insert_tab_as_spaces_ = true;
    bool auto_indent_ = true;
    int indent_width_ = 4;
    int tab_width_ = 4;
    std::string font_with_size_;
    bool overview_map_ = false;
    std::string style_scheme_ = "Adwaita";
    sigc::signal<void()> signal_changed_;
};

} // namespace Tavrin::Verdane::Contracts::Setting
