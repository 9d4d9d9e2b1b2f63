#pragma once

#include "application/Assistants/Assistant.hpp"
#include "core/Transform/UserdataSynchronizer.hpp"

#include <sigc++/connection.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gtk { class CheckButton; class ColumnView; class Label; class Spinner; class StringList; class Switch; class ToggleButton; class Window; }
namespace Tavrin::DataGrid { class DataGridView; }

namespace Tavrin::Assistants::Transform {

class FieldMapping;
class TransformAssistant;

// "Table mapping" of the data synchronization: one row per base table of the source schema, paired
// with the equally named target table. A row is ticked only when its pair can be synchronized
// (rows are found by a whole key on both sides, else it says why). Both table lists load on a
// worker and the rows join the list a slice at a time; Next writes each ticked pair as "table|<source>|MODE" = "true" with NAME, KEYS and
// FIELDS (and removes the keys of unticked rows).
class TablesPage : public BasePage {
public:
    struct Row {
        std::string source;
        bool selected = false; // the user's tick; it counts while the pair has no problem
        std::string target; // "" for none
        std::string keys;   // key mapping text, "" for the default
        std::string fields; // field mapping text, "" for the default
        std::string problem; // why the pair cannot be ticked
    };

    explicit TablesPage(TransformAssistant& wizard);
    ~TablesPage() override;

    void initialize() override;
    void completion_async(std::function<void(bool proceed)> proceed) override;
    void closing() override;

    // True until both lists are read and every row is in the view.
    bool is_loading() const { return loading_ || filling_.connected(); }
    const std::vector<Row>& get_rows() const { return rows_; }
    // "" first (no target), then the target schema's tables.
    const std::vector<std::string>& get_target_choices() const { return target_names_; }
    // What the cells do; each one re-checks the pair. Ticking a pair that cannot be synchronized
    // is refused (false).
    bool set_selected(std::size_t row, bool selected);
    void set_target(std::size_t row, const std::string& target);
    void set_keys(std::size_t row, const std::string& text);
    void set_fields(std::size_t row, const std::string& text);
    Gtk::ColumnView& get_view() const { return *view_; }
    Gtk::Switch& get_preview_switch() const { return *preview_; }
    // The key mapping (`keys`) or field mapping editor of a row in a window of its own, as the
    // cell's icon opens it: it starts from the row's text, or from pairs by name when that is
    // empty, and each change lands in the row.
    void open_mapping(std::size_t row, bool keys);
    Gtk::Window* get_mapping_window() const { return mapping_window_; }
    FieldMapping* get_mapping_editor() const { return mapping_editor_; }

private:
    void close_mapping();
    void loaded(std::vector<Verdane::Transform::TableShape> source, std::vector<Verdane::Transform::TableShape> target);
    void check(Row& row);
    void recheck(std::size_t row);
    void refresh(std::size_t row);
    void show_tick(Gtk::CheckButton& tick, std::size_t row);
    bool fill_more();

    TransformAssistant& wizard_;
    Gtk::ColumnView* view_ = nullptr;
    Glib::RefPtr<Gtk::StringList> items_;
    Gtk::Switch* preview_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    std::vector<Row> rows_;
    std::map<std::string, std::size_t> row_of_;
    std::vector<std::string> target_names_;
    std::vector<Verdane::Transform::TableShape> source_shapes_;
    std::vector<Verdane::Transform::TableShape> target_shapes_;
    std::map<std::size_t, Gtk::CheckButton*> ticks_; // the tick bound to each shown row
    sigc::connection filling_;
    Gtk::Window* mapping_window_ = nullptr; // owned; one at a time
    FieldMapping* mapping_editor_ = nullptr;
    // Each row is some twenty widgets (GTK 4.8 makes them at the next layout): a busy machine took
    // 60 ms over ten.
    static constexpr std::size_t fill_step = 5;
    bool loading_ = false;
    bool showing_tick_ = false; // a tick set from its row: not the user's
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "Result preview": compares the ticked pairs on a worker, with the rows read so far shown, then
// lists one row per pair with its counts. The user ticks pairs and the changes that go into the
// script (insert and update ticked, delete not); the toggles show only the pairs with that kind
// of change; a selected pair shows its first rows of each side in the two grids below. A failure
// is shown over the wizard and the page compares again when shown again.
class ResultPage : public BasePage {
public:
    explicit ResultPage(TransformAssistant& wizard);
    ~ResultPage() override;

    void initialize() override;
    void closing() override;

    bool is_comparing() const { return comparing_; }
    const std::string& get_last_error() const { return last_error_; }
    Verdane::Transform::UserdataSynchronizer* get_job() const;
    // The pairs the list shows now (indexes into the job's results).
    std::vector<std::size_t> shown_pairs() const;
    // A toggle of the bar: "all", "insert", "update", "delete", "identical".
    Gtk::ToggleButton& get_toggle(const std::string& name) const;
    // What the ticks do.
    void set_pair_selected(std::size_t pair, bool selected);
    void set_keep(std::size_t pair, Verdane::Transform::RowChange change, bool keep);
    bool get_pair_selected(std::size_t pair) const;
    bool get_keep(std::size_t pair, Verdane::Transform::RowChange change) const;
    // Shows the pair's rows in the two grids.
    void show_pair(std::size_t pair);
    Gtk::ColumnView& get_view() const { return *view_; }
    DataGrid::DataGridView& get_source_grid() const { return *source_grid_; }
    DataGrid::DataGridView& get_target_grid() const { return *target_grid_; }
    Gtk::Label& get_status() const { return *status_; }

private:
    void compared(const std::string& error);
    bool passes(std::size_t pair) const;
    void apply_filter();
    bool tick();

    TransformAssistant& wizard_;
    Gtk::ColumnView* view_ = nullptr;
    Glib::RefPtr<Gtk::StringList> items_;
    std::map<std::string, Gtk::ToggleButton*> toggles_;
    DataGrid::DataGridView* source_grid_ = nullptr;
    DataGrid::DataGridView* target_grid_ = nullptr;
    Gtk::Label* status_ = nullptr;
    Gtk::Label* source_heading_ = nullptr;
    Gtk::Label* target_heading_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    sigc::connection timer_;
    bool comparing_ = false;
    std::string last_error_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Transform
