#pragma once

#include "Providers/Contract/DBObject.hpp"
#include "application/Assistants/Assistant.hpp"
#include "application/Helpers/ListViewRows.hpp"

#include <giomm/liststore.h>
#include <sigc++/connection.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Gtk { class ColumnView; class DropDown; class Image; class Label; class SingleSelection; class ToggleButton; class Widget; }
namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Helpers { class PreloadedIcons; }
namespace Tavrin::Verdane::MetaModel { class MetaObject; class MetaSchema; }
namespace Tavrin::Verdane::Transform { class StructureSynchronizer; }

namespace Tavrin::Assistants::Transform {

class TransformAssistant;

// "Result preview" of the structure synchronization: the wizard's synchronizer compares the two
// schemas on a worker (a spinner meanwhile; a failure is shown and the page stays) and the page
// lists every compared table, view, function and event with the action synchronizing takes.
// Ticks live on the compared objects, so the filter toggles and the ordering keep them; Next
// writes the key of every ticked object and removes the others', shown or filtered. Selecting a
// row shows both sides' CREATE text and the statements deployed for that object alone. When the
// synchronizer read the schemas anew (Next on "Connections"), the next show compares again.
class SchemaPage : public BasePage {
public:
    class CompareRow;
    // What a row of the list shows.
    struct RowText {
        std::string type, source, action, target, icon;
        bool ticked = false;
    };
    enum Filter { Identical = 1, Delete = 2, Insert = 4, Update = 8 };

    explicit SchemaPage(TransformAssistant& wizard);
    ~SchemaPage() override;

    void initialize() override;
    void shown() override;
    void completion() override;
    void closing() override;

    // Comparing, or still adding the rows to the view.
    bool is_busy() const { return busy_ || filling_.connected(); }
    // The failure of the last comparison ("" after a success).
    const std::string& get_last_error() const { return last_error_; }
    // The rows shown, in order, and all compared ones (filtered out or not).
    std::size_t shown_count() const;
    RowText shown_row(std::size_t position) const;
    std::size_t compared_count() const { return all_.size(); }
    // A shown row's tick, as its check button sets it.
    void set_ticked(std::size_t position, bool ticked);
    // Shows the row's texts in the notebook (as selecting it does).
    void select(std::size_t position);
    Gtk::ToggleButton& filter_button(Filter filter) const;
    // 0 "Object type", 1 "Operation action".
    void set_order(unsigned order);
    std::string source_text() const;
    std::string target_text() const;
    std::string script_text() const;
    std::string source_header() const;
    std::string target_header() const;
    Gtk::ColumnView& get_list() const { return *list_; }
    // The two sides of "DDL compare" (header and text).
    Gtk::Widget& source_pane() const;
    Gtk::Widget& target_pane() const;

    // The kind's label: "Table", "View", "Function", "Event".
    static std::string kind_label(Providers::Contract::DBObject kind);

private:
    std::shared_ptr<Verdane::Transform::StructureSynchronizer> synchronizer() const;
    void compare();
    void take(const std::shared_ptr<Verdane::MetaModel::MetaSchema>& patch);
    void refill();
    bool fill_more();
    void fill_first();
    bool empty_more();
    void selection_changed();
    void show_object(const Glib::RefPtr<CompareRow>& row);
    void clear_object();
    void reset();
    void profile_loaded();
    void add_columns();

    TransformAssistant& wizard_;
    std::unique_ptr<Helpers::PreloadedIcons> icons_;
    Glib::RefPtr<Gio::ListStore<CompareRow>> rows_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    std::vector<Glib::RefPtr<CompareRow>> all_;
    std::vector<Glib::RefPtr<CompareRow>> shown_; // what the filters and the order give; the view fills up to it
    sigc::connection filling_;
    // Rows of five cells made (or dropped) in one turn of the loop; the frame after it measures them.
    static constexpr std::size_t fill_step = 10;
    // Rows past the first Helpers::rows_built_at_once have no widgets: they cost nothing to drop.
    static constexpr guint rows_made = static_cast<guint>(Helpers::rows_built_at_once);
    // The rows of the comparison before are going (filling_ does that first).
    bool emptying_ = false;
    Gtk::ColumnView* list_ = nullptr;
    Gtk::Widget* busy_box_ = nullptr;
    Gtk::Widget* source_side_ = nullptr;
    Gtk::Widget* target_side_ = nullptr;
    Gtk::Label* failure_ = nullptr;
    Gtk::DropDown* group_ = nullptr;
    std::array<Gtk::ToggleButton*, 4> filters_{};
    Gtk::Image* source_icon_ = nullptr;
    Gtk::Image* target_icon_ = nullptr;
    Gtk::Label* source_name_ = nullptr;
    Gtk::Label* target_name_ = nullptr;
    Editor::CodeView* view_source_ = nullptr;
    Editor::CodeView* view_target_ = nullptr;
    Editor::CodeView* view_script_ = nullptr;
    std::string last_error_;
    unsigned request_ = 0;
    unsigned compared_generation_ = 0;
    bool busy_ = false;
    bool closed_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Transform
