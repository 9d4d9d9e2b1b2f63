#pragma once

#include "application/Assistants/Assistant.hpp"

#include <giomm/liststore.h>

#include <array>
#include <string>
#include <vector>

typedef struct _AdwExpanderRow AdwExpanderRow;
typedef struct _AdwEntryRow AdwEntryRow;
namespace Gtk { class ColumnView; class DropDown; class Label; class SingleSelection; class Switch; }

namespace Tavrin::Assistants {

// "Format(DSV) options": how delimited text is written or read. Its first show takes the value
// separator from "FORMAT" (csv: comma, tsv: tab, both locked; else semicolon); each Next writes
// the nine keys of the delimited-text writer and reader.
class DsvOptionsPage : public BasePage {
public:
    // One quoting rule of the quotation table: left and right quote, and their escaped forms.
    class QuoteRule;

    explicit DsvOptionsPage(Assistant& assistant);
    ~DsvOptionsPage() override;

    void initialize() override;
    void completion() override;

    // The rules as the table holds them.
    std::vector<std::array<std::string, 4>> get_rules() const;
    // Sets one cell as typing into it does (the text is stored trimmed).
    void set_rule_cell(guint row, int column, const std::string& text);
    // The toolbar's work on the selected row.
    void append_rule();
    void delete_rule();
    void move_rule(bool up);
    Gtk::SingleSelection& get_selection() { return *selection_; }

    Gtk::DropDown& get_separator() { return *separator_; }
    Gtk::DropDown& get_row_separator() { return *rownew_; }
    Gtk::DropDown& get_null() { return *null_; }
    Gtk::DropDown& get_quote_time() { return *quote_time_; }
    Gtk::Switch& get_trim() { return *trim_; }
    Gtk::Switch& get_header() { return *header_; }
    void set_prefix(const std::string& text);
    void set_suffix(const std::string& text);
    std::string get_preview() const;

private:
    void refresh_preview();
    void build_table();

    Gtk::DropDown* separator_ = nullptr;
    Gtk::DropDown* rownew_ = nullptr;
    Gtk::DropDown* null_ = nullptr;
    Gtk::DropDown* quote_time_ = nullptr;
    Gtk::Switch* trim_ = nullptr;
    Gtk::Switch* header_ = nullptr;
    AdwEntryRow* prefix_ = nullptr;
    AdwEntryRow* suffix_ = nullptr;
    Gtk::Label* preview_ = nullptr;
    AdwExpanderRow* quote_expander_ = nullptr;
    Gtk::Widget* toolbar_ = nullptr;
    Gtk::ColumnView* table_ = nullptr;
    Glib::RefPtr<Gio::ListStore<QuoteRule>> rules_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
};

} // namespace Tavrin::Assistants
